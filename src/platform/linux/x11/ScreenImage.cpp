// The window's image in shared memory, or in ordinary memory where the
// server is remote or refuses the attach.
#include "platform/linux/x11/ScreenImage.h"

#include "platform/linux/x11/XErrors.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace x11 {

// Owns the pixel buffer a window is painted from and sends parts of it to the X server. Make drops
// the previous image, tries MakeShared and falls back to ordinary memory; usingShm_ records the
// outcome and decides how Send, Finish and Free behave. Drawing goes straight into the buffer,
// then come the Send calls and one Finish. Pixels and Stride need an image, so Make must have
// succeeded first.
bool ScreenImage::Make(Display* display, Visual* visual, int depth, int width, int height)
{
    Free();
    display_ = display;
    if (MakeShared(visual, depth, width, height)) {
        return true;
    }
    // XPutImage: an image in ordinary memory.
    image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) {
        return false;
    }
    // The row size is known only now, since XCreateImage worked it out from the 0 passed to it.
    // The memory must come from the malloc family because XDestroyImage frees it.
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), image_->height));
    if (image_->data == nullptr) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    return true;
}

// On failure image_ is null again, so Make can build the fallback in its place.
bool ScreenImage::MakeShared(Visual* visual, int depth, int width, int height)
{
    if (!XShmQueryExtension(display_)) {
        return false;
    }
    // A refused attach arrives later as an X error, not as a return value, so the error count is
    // compared after the XSync below.
    const int ignoredErrors = TrappedErrors();
    image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) {
        return false;
    }
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    if (shm_.shmid >= 0) {
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        // shmat reports failure as -1, not null.
        if (shm_.shmaddr != reinterpret_cast<char*>(-1)) {
            XShmAttach(display_, &shm_);
            // Also ensures that the server has handled the attach before the segment is marked for
            // removal.
            XSync(display_, False);
            // Marked for removal at once: a killed process leaks no segment.
            shmctl(shm_.shmid, IPC_RMID, nullptr);
            if (TrappedErrors() == ignoredErrors) {
                usingShm_ = true;
                return true;
            }
            shmdt(shm_.shmaddr);
        } else {
            shmctl(shm_.shmid, IPC_RMID, nullptr);
        }
    }
    // XDestroyImage would pass data to free, and this pointer never came from malloc.
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
}

void ScreenImage::Free()
{
    if (image_ == nullptr) {
        return;
    }
    // The server detaches first, then this process; clearing data keeps XDestroyImage from freeing
    // shared memory.
    if (usingShm_) {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
        usingShm_ = false;
    }
    XDestroyImage(image_);
    image_ = nullptr;
}

PixelFormat ScreenImage::Format() const
{
    if (image_ == nullptr) {
        return PixelFormat::Unusable;
    }
    // Depth alone is not enough: masks and byte order must match too. The 16-bit masks below stand
    // for 5, 6 and 5 bits.
    if (image_->bits_per_pixel == 32 && image_->red_mask == 0xFF0000 && image_->green_mask == 0xFF00 &&
        image_->blue_mask == 0xFF && image_->byte_order == LSBFirst) {
        return PixelFormat::Xrgb32;
    }
    if (image_->bits_per_pixel == 16 && image_->red_mask == 0xF800 && image_->green_mask == 0x07E0 &&
        image_->blue_mask == 0x1F && image_->byte_order == LSBFirst) {
        return PixelFormat::Rgb565;
    }
    return PixelFormat::Unusable;
}

void ScreenImage::Send(Window window, GC gc, int x, int y, int width, int height)
{
    if (image_ == nullptr || width <= 0 || height <= 0) {
        return;
    }
    if (usingShm_) {
        // False asks for no completion event, so Finish has to wait with XSync instead.
        XShmPutImage(display_, window, gc, image_, x, y, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
    } else {
        XPutImage(display_, window, gc, image_, x, y, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
}

void ScreenImage::Finish()
{
    if (image_ == nullptr) {
        return;
    }
    if (usingShm_) {
        // The server has read the image before the next tick changes it.
        XSync(display_, False);
    } else {
        // XPutImage has already copied the pixels into its requests, so flushing them is enough.
        XFlush(display_);
    }
}

}  // namespace x11
