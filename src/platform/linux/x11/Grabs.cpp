// The grabs of the full-screen saver, and the guard of a locked one: the
// window checks that it is mapped, where it belongs, above every other
// window and holding both grabs, after anything another client did to the
// windows on the screen (at once) and about once a second in
// any case; a locked window that another client destroys is made again.
#include "platform/linux/x11/SessionState.h"

#include "platform/linux/x11/Signals.h"
#include "platform/linux/x11/XErrors.h"

#include <unistd.h>

namespace {

constexpr int kGrabPauseMs = 50;
constexpr double kGuardPeriodMs = 1000;

}  // namespace

// Whether the window is the topmost child of the root.
bool WindowSession::State::OnTop()
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, Parent(), &rootReturn, &parent, &children, &count) == 0) {
        return false;
    }
    const bool top = count > 0 && children[count - 1] == window;
    if (children != nullptr) {
        XFree(children);
    }
    return top;
}

// Another client destroyed the locked window: a new one takes its place at
// once, over the same pixels.
bool WindowSession::State::Recreate()
{
    window = 0;
    if (overlay != 0) {
        GuardOverlay();  // it may have gone with the window inside it
    }
    if (!CreateSaverWindow()) {
        return false;
    }
    XSync(display, False);
    Grab();
    return true;
}

// A locked window grabs on the root window, which no client can unmap or
// destroy: a grab on the saver's own window ends the moment another client
// unmaps it, and that client's next request could take the keyboard. Every
// key and button then comes with the root as its window.
bool WindowSession::State::Grab()
{
    const Window on = locked ? root : window;
    const Bool ownerEvents = locked ? False : True;
    const bool keyboard =
        XGrabKeyboard(display, on, ownerEvents, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(display, on, ownerEvents, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                      GrabModeAsync, None, invisible, CurrentTime) == GrabSuccess;
    grabbed = keyboard && pointer;
    return grabbed;
}

void WindowSession::State::Guard(double now, bool full)
{
    guardSoon = false;
    if (full) {
        nextFullGuard = now + kGuardPeriodMs;
    }
    if (cover) {
        GuardOverlay();
    }
    XWindowAttributes attributes {};
    const int before = x11::TrappedErrors();
    if (XGetWindowAttributes(display, window, &attributes) == 0 || x11::TrappedErrors() != before) {
        return;  // being destroyed: DestroyNotify makes it again
    }
    bool moved = false;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) != 0) {
        if (children != nullptr) {
            XFree(children);
        }
        if (parent != Parent()) {
            XReparentWindow(display, window, Parent(), 0, 0);
            moved = true;
        }
    }
    if (!attributes.override_redirect) {
        // Another client took override-redirect away (so that a window
        // manager of its own would hold the window's maps): back at once.
        XSetWindowAttributes again {};
        again.override_redirect = True;
        XChangeWindowAttributes(display, window, CWOverrideRedirect, &again);
        moved = true;
    }
    if (attributes.x != 0 || attributes.y != 0 || attributes.width != width || attributes.height != height) {
        XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        moved = true;
    }
    if (attributes.map_state != IsViewable || moved) {
        XMapRaised(display, window);
    } else if (!OnTop()) {
        XRaiseWindow(display, window);
    }
    if (cover) {
        GuardDrawingWindow();
    }
    if (full || !grabbed || attributes.map_state != IsViewable) {
        XSync(display, False);
        Grab();
    }
}

// The cover's drawing window: there, inside the cover, over all of it and
// mapped; made again when another client destroyed it.
void WindowSession::State::GuardDrawingWindow()
{
    if (drawing == 0) {
        CreateDrawingWindow();
        return;
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const int before = x11::TrappedErrors();
    if (XQueryTree(display, drawing, &rootReturn, &parent, &children, &count) == 0 ||
        x11::TrappedErrors() != before) {
        return;  // being destroyed: DestroyNotify makes it again
    }
    if (children != nullptr) {
        XFree(children);
    }
    if (parent != window) {
        XReparentWindow(display, drawing, window, 0, 0);
    }
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, drawing, &attributes) != 0 && !attributes.override_redirect) {
        XSetWindowAttributes again {};
        again.override_redirect = True;
        XChangeWindowAttributes(display, drawing, CWOverrideRedirect, &again);
    }
    XMoveResizeWindow(display, drawing, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XMapRaised(display, drawing);
}

// The events the locked window's own mapping and raising cause.
bool WindowSession::State::IsOwnRestack(const XEvent& event) const
{
    switch (event.type) {
    case MapNotify:
        return event.xmap.window == window || (drawing != 0 && event.xmap.window == drawing);
    case ConfigureNotify:
        return (event.xconfigure.window == window || (drawing != 0 && event.xconfigure.window == drawing)) &&
               event.xconfigure.x == 0 && event.xconfigure.y == 0 &&
               event.xconfigure.width == width && event.xconfigure.height == height;
    case VisibilityNotify:
        return event.xvisibility.state == VisibilityUnobscured;
    default:
        return false;
    }
}

bool WindowSession::GrabInput(int attempts)
{
    State& s = *state_;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (s.Grab()) {
            return true;
        }
        if (attempt + 1 < attempts) {
            usleep(kGrabPauseMs * 1000);
        }
    }
    return false;
}

bool WindowSession::InputLocked() const
{
    return state_->grabbed;
}

void WindowSession::SetLocked(bool locked)
{
    state_->locked = locked;
    x11::SetSignalActions(locked);
}
