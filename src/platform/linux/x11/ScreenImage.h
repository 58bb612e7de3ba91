// The image a window is shown from: a shared-memory image (MIT-SHM) where
// the server allows it, else one in ordinary memory sent with XPutImage.
// The window's Surface is drawn straight into its pixels.
#pragma once

#include "platform/Surface.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

namespace x11 {

class ScreenImage {
public:
    ScreenImage() = default;
    ~ScreenImage() { Free(); }
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    // An image of the size in the visual's format; false when no memory.
    bool Make(Display* display, Visual* visual, int depth, int width, int height);
    void Free();

    // The pixel format the system can draw in, or Unusable (a palette
    // display, an odd byte order).
    PixelFormat Format() const;
    std::uint8_t* Pixels() const { return reinterpret_cast<std::uint8_t*>(image_->data); }
    int Stride() const { return image_->bytes_per_line; }
    bool Ready() const { return image_ != nullptr; }

    // One part of the image to the window at the same place; Finish after
    // the last one.
    void Send(Window window, GC gc, int x, int y, int width, int height);
    void Finish();

private:
    bool MakeShared(Visual* visual, int depth, int width, int height);

    Display* display_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_ {};
    bool usingShm_ = false;
};

}  // namespace x11
