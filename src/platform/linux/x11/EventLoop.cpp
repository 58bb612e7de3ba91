// The session's one event loop: the display's events first, then the guard
// of a locked window, then the tick when it is due; between them it sleeps
// in poll() on the display's connection and the signal pipe until the next
// of those is due.
#include "platform/linux/x11/SessionState.h"

#include "platform/Clock.h"
#include "platform/linux/x11/Signals.h"

#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <poll.h>

// The window has a new size: a Surface of that size (the cover has none),
// and the caller told; without memory for it the window counts as gone.
void WindowSession::State::Resize(int newWidth, int newHeight, InputEvent& out)
{
    width = newWidth;
    height = newHeight;
    if (cover || MakeSurface()) {
        out.type = InputEvent::Type::Resized;
    } else {
        gone = true;
        out.type = InputEvent::Type::WindowGone;
    }
}

bool WindowSession::State::Dispatch(XEvent& event, InputEvent& out)
{
    if (x11::TranslateInput(event, inputMethod, out)) {
        return true;
    }
    if (cover && shape && event.type == shapeEvent + ShapeNotify) {
        // A window of the lock was given a shape: whole again at once (the
        // overlay keeps the input shape a compositor gives it).
        const auto& notice = reinterpret_cast<const XShapeEvent&>(event);
        const Window shaped = notice.window;
        if (notice.shaped && (shaped == window || shaped == drawing || (overlay != 0 && shaped == overlay))) {
            RestoreShape(shaped, shaped == overlay);
            XFlush(display);
        }
        return false;
    }
    switch (event.type) {
    case ClientMessage:
        out.type = InputEvent::Type::CloseRequest;
        return static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow && deleteWindow != 0;
    case DestroyNotify:
        if (overlay != 0 && event.xdestroywindow.window == overlay) {
            overlay = 0;  // the window inside went with it: made again in the root
            guardSoon = true;
            return false;
        }
        if (cover && event.xdestroywindow.window == drawing && drawing != 0) {
            // Another client destroyed the drawing window: the guard makes
            // a new one (the drawing process is started again in it).
            drawing = 0;
            guardSoon = true;
            return false;
        }
        if (event.xdestroywindow.window != window) {
            return false;
        }
        if (locked && kind == WindowKind::Saver && Recreate()) {
            return false;
        }
        gone = true;
        out.type = InputEvent::Type::WindowGone;
        return true;
    case ConfigureNotify: {
        // A new size is asked of the window itself: a queued event may be of
        // a size already gone. The root has a new size: the full-screen
        // window covers it again at once. A host resized the window it gave
        // (the daemon's preview pane does), or its user resized a window of
        // its own: the Surface follows.
        XWindowAttributes now {};
        const bool rootResized = event.xconfigure.window == root && kind == WindowKind::Saver;
        const bool windowResized = event.xconfigure.window == window &&
                                   (kind == WindowKind::Hosted || kind == WindowKind::Standalone);
        if ((rootResized || windowResized) && XGetWindowAttributes(display, event.xconfigure.window, &now) != 0 &&
            now.width > 0 && now.height > 0 && (now.width != width || now.height != height)) {
            if (rootResized) {
                XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(now.width),
                                  static_cast<unsigned>(now.height));
                if (drawing != 0) {
                    XResizeWindow(display, drawing, static_cast<unsigned>(now.width),
                                  static_cast<unsigned>(now.height));
                }
                XRaiseWindow(display, window);
            }
            Resize(now.width, now.height, out);
            return true;
        }
        if (rootResized) {
            return false;
        }
        [[fallthrough]];
    }
    case MapNotify:
        if (cover && composite && overlay == 0 && event.xmap.event == root) {
            LookForOverlay(event.xmap.window);
        }
        [[fallthrough]];
    case UnmapNotify:
        // The locked window unmapped: mapped again with the very next
        // request, before the guard looks at anything else.
        if (locked && kind == WindowKind::Saver && event.xunmap.window == window && window != 0) {
            XMapRaised(display, window);
            XFlush(display);
        }
        [[fallthrough]];
    case ReparentNotify:
    case VisibilityNotify:
        // Anything another client does to the windows on the screen makes
        // the locked window look at its place again.
        if (locked && kind == WindowKind::Saver && !IsOwnRestack(event)) {
            guardSoon = true;
        }
        return false;
    case Expose:
        if (event.xexpose.count == 0 && surface) {
            Put(0, 0, width, height);
        }
        return false;
    default:
        return false;
    }
}

void WindowSession::RunLoop(int periodMs, const std::function<bool()>& tick,
                            const std::function<void(const InputEvent&)>& input, const std::function<bool()>& stop)
{
    State& s = *state_;
    Display* display = s.display;
    const int fd = ConnectionNumber(display);
    double deadline = SteadyMs() + periodMs;
    while (!stop() && !x11::StopSignalled() && !s.gone) {
        // Every queued event first. Keys that are part of a compose
        // sequence or go to an input method come back as the text they
        // make; every copy of a key's text is wiped once handled.
        while (XPending(display) > 0 && !s.gone) {
            XEvent event {};
            XNextEvent(display, &event);
            // Another client may send any event it likes (XSendEvent): a
            // locked window believes only the server's own, so that typed
            // keys and a destroyed or moved window cannot be faked.
            const bool faked = event.xany.send_event != 0 && s.locked && s.kind == WindowKind::Saver;
            // A locked window's grabs report keys on the root: the input
            // method listens on the window itself.
            if (s.locked && event.type == KeyPress && event.xkey.window == s.root && s.window != 0) {
                event.xkey.window = s.window;
            }
            if (faked || x11::InputMethod::Filter(event)) {
                explicit_bzero(&event, sizeof event);
                continue;
            }
            InputEvent out {InputEvent::Type::Key};
            const bool deliver = s.Dispatch(event, out);
            explicit_bzero(&event, sizeof event);
            if (deliver) {
                input(out);
                explicit_bzero(out.text, sizeof out.text);
                if (stop()) {
                    return;
                }
            }
        }
        if (s.gone || stop()) {
            break;
        }

        // The locked window's place, at once when another client moved
        // something (a window raised over it shows for no longer than
        // that takes), and when the periodic check is due.
        double now = SteadyMs();
        if (s.locked && s.kind == WindowKind::Saver && s.window != 0) {
            const bool full = now >= s.nextFullGuard;
            if (full || s.guardSoon) {
                s.Guard(now, full);
                now = SteadyMs();
            }
        }

        // The tick, when due; a locked window's input method is opened after
        // the first one.
        if (now >= deadline) {
            if (s.ticks > 0) {
                s.latest = std::max(s.latest, now - deadline);
            }
            const bool show = tick();
            ++s.ticks;
            if (show) {
                ShowSurface();
            }
            if (s.locked && s.kind == WindowKind::Saver && !s.imWanted && s.window != 0) {
                s.imWanted = true;
                s.inputMethod.Open(display, s.window, s.SaverEvents());
            }
            // One tick at a time: a slow tick is followed by one more at
            // once, never by a backlog.
            deadline += periodMs;
            const double after = SteadyMs();
            if (deadline < after) {
                deadline = after;
            }
            continue;
        }

        // Events the guard's round trips read into Xlib's queue are handled
        // before any sleep: the socket says nothing of them.
        if (XQLength(display) > 0) {
            continue;
        }

        // Asleep until the next tick, an event, or a signal.
        pollfd fds[2] = {{fd, POLLIN, 0}, {x11::WakeFd(), POLLIN, 0}};
        const int timeout = std::max(0, static_cast<int>(deadline - now)) + 1;
        if (poll(fds, x11::WakeFd() >= 0 ? 2 : 1, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
            x11::DrainWake();
        }
    }
}
