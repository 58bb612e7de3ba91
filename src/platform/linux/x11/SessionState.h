// What an X11 window session holds, shared by the files that make up the
// backend of WindowSession: the display, the window and its stacking
// (Window.cpp), the image it is shown from (WindowSurface.cpp,
// ScreenImage.cpp), the grabs and the guard of a locked window (Grabs.cpp),
// input with the input method (InputEvents.cpp), the monitors
// (Monitors.cpp) and the event loop (EventLoop.cpp).
#pragma once

#include "platform/Surface.h"
#include "platform/SurfaceParts.h"
#include "platform/WindowSession.h"
#include "platform/linux/x11/InputEvents.h"
#include "platform/linux/x11/ScreenImage.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace x11 {

// The events of the full-screen saver's window.
inline constexpr long kSaverEvents = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                                     PointerMotionMask | VisibilityChangeMask;

}  // namespace x11

struct WindowSession::State {
    // The display.
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;

    // The window: made by the session, or the host's own (Hosted).
    Window window = 0;
    bool ownWindow = false;
    WindowKind kind = WindowKind::Saver;
    std::string className;
    int width = 0;
    int height = 0;
    GC gc = nullptr;
    Cursor invisible = 0;
    // The locker's cover: the full-screen window with no pixels of its own,
    // black, and inside it the window another process draws into.
    bool cover = false;
    Window drawing = 0;
    // The Composite overlay window, above every child of the root: once
    // another client maps it, the cover moves into it (Overlay.cpp).
    bool composite = false;
    Window overlay = 0;
    bool overlayWanted = false;
    // The Shape extension, by which another client could cut the cover away.
    bool shape = false;
    int shapeEvent = 0;
    Atom deleteWindow = 0;
    bool gone = false;

    // What the window shows: the image, the Surface over its pixels, and
    // parts of that Surface (one a monitor).
    x11::ScreenImage image;
    std::unique_ptr<Surface> surface;
    SurfaceParts parts;

    // The timer loop's record.
    std::uint64_t ticks = 0;
    double latest = 0;

    // The lock: grabs held, and when the window next checks its place.
    bool locked = false;
    bool grabbed = false;
    bool guardSoon = false;
    double nextFullGuard = 0;

    // The input method that turns the password's keys into text: only a
    // locked window has one (every other kind closes on any key). Opening it
    // reads the locale's compose table (tens of milliseconds), so it is
    // opened after the first tick; keys before that are turned into text
    // from their symbols.
    x11::InputMethod inputMethod;
    bool imWanted = false;

    ~State();

    // Window.cpp: the full-screen saver's window, its names, and the
    // search for a window class.
    bool CreateSaverWindow();
    long SaverEvents() const;
    void CreateDrawingWindow();
    void WatchShape(Window watched);
    void RestoreShape(Window shaped, bool keepInput);
    void Name();
    bool FindClass(Window start, const char* name, int depthLeft);

    // Grabs.cpp: the grabs, the locked window's check of its place, and a
    // new window in place of a destroyed one.
    bool OnTop();
    bool Recreate();
    bool Grab();
    void Guard(double now, bool full);
    bool IsOwnRestack(const XEvent& event) const;
    void GuardDrawingWindow();

    // Overlay.cpp: the parent the cover belongs in, the overlay window seen
    // and taken, and kept mapped.
    Window Parent() const { return overlay != 0 ? overlay : root; }
    void LookForOverlay(Window mapped);
    void GuardOverlay();
    bool CompositorRunning() const;
    void TakeOverlayAtOnce();
    bool FindClassInOverlay(const char* name);

    // WindowSurface.cpp: the image and Surface at the window's size, and
    // sending parts of it to the window.
    bool MakeSurface();
    void Put(int x, int y, int w, int h);
    void Send(int x, int y, int w, int h);
    void Finish();

    // EventLoop.cpp: what an event does; true when out is to be handed to
    // the caller.
    bool Dispatch(XEvent& event, InputEvent& out);
    void Resize(int newWidth, int newHeight, InputEvent& out);
};
