// Xlib behind the saver shell: opening the display, closing everything at
// the end, and the session's small questions (the root, the pointer, the
// foreground window). A locked saver window defends itself against the
// other clients of the display, as screen lockers do (Grabs.cpp): nothing
// they do to it uncovers the screen.
#include "platform/WindowSession.h"

#include "platform/linux/x11/SessionState.h"
#include "platform/linux/x11/Signals.h"
#include "platform/linux/x11/XErrors.h"

#include <X11/Xatom.h>

#include <clocale>
#include <cstdlib>

WindowSession::State::~State()
{
    // Open() drops a State whose display never opened, and nothing below can run without a
    // connection.
    if (display == nullptr) {
        return;
    }
    // The surface can lie directly over the image's pixels and the parts are split from the
    // surface, so they go first and the image last.
    parts.Clear();
    surface.reset();
    image.Free();
    if (gc != nullptr) {
        XFreeGC(display, gc);
    }
    if (invisible != 0) {
        XFreeCursor(display, invisible);
    }
    inputMethod.Close();
    // A window adopted from a host has no ownWindow set and is left to the host; one already gone
    // is not destroyed twice. Destroying the cover takes its drawing window with it.
    if (ownWindow && window != 0 && !gone) {
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

WindowSession::WindowSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

// This body runs before state_ is destroyed, so the signal actions are back before the display
// closes.
WindowSession::~WindowSession()
{
    // The loop that watched for signals is gone: they do what they did
    // before, also while a dialog runs afterwards.
    x11::RestoreSignalActions();
}

std::unique_ptr<WindowSession> WindowSession::Open(std::string& error)
{
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display ") + (name != nullptr ? name : "(DISPLAY is not set)");
        return nullptr;
    }
    // Xlib's default handler ends the process at the first X error, so this comes before the
    // session's requests.
    x11::InstallErrorHandlers();
    // The input method works in the user's character set.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        // setlocale() returns null when the environment names a locale that is not installed.
        std::setlocale(LC_CTYPE, "C");
    }
    state->screen = DefaultScreen(state->display);
    state->root = RootWindow(state->display, state->screen);
    state->visual = DefaultVisual(state->display, state->screen);
    state->depth = DefaultDepth(state->display, state->screen);
    x11::OpenWakePipe();
    x11::SetSignalActions(false);
    return std::unique_ptr<WindowSession>(new WindowSession(std::move(state)));
}

bool WindowSession::WindowOfClassExists(const char* className)
{
    // Depth 3 covers the root and three levels below it, enough to reach client windows that a
    // window manager has put inside frames. The overlay is searched only when that finds nothing.
    return state_->FindClass(state_->root, className, 3) || state_->FindClassInOverlay(className);
}

std::uint64_t WindowSession::Root()
{
    return state_->root;
}

std::uint64_t WindowSession::ForegroundWindow()
{
    Display* display = state_->display;
    // True asks for the atom only if it exists already; None means that no client has ever named
    // this property, so the input focus decides.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, state_->root, active, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib hands 32-bit items over as C longs, so the data is read as a Window even where
            // that is 8 bytes. An empty property or another format counts as no window.
            const Window window = items == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : 0;
            XFree(data);
            if (window != 0) {
                return window;
            }
        }
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot (0 and 1) are focus states, not windows; for them the root is returned.
    if (focus != None && focus != PointerRoot) {
        return focus;
    }
    return state_->root;
}

bool WindowSession::WindowExists(std::uint64_t window)
{
    XWindowAttributes attributes {};
    const int before = x11::TrappedErrors();
    const Status status = XGetWindowAttributes(state_->display, static_cast<Window>(window), &attributes);
    // The sync brings in errors still on their way: with 4 trapped before, a destroyed window
    // makes it 5 and the answer is false.
    XSync(state_->display, False);
    return status != 0 && x11::TrappedErrors() == before;
}

void WindowSession::ScreenSize(int& width, int& height)
{
    // Asked of the server each time, because the size Xlib keeps from connecting can be out of
    // date after a resize.
    XWindowAttributes attributes {};
    XGetWindowAttributes(state_->display, state_->root, &attributes);
    width = attributes.width;
    height = attributes.height;
}

int WindowSession::Depth() const
{
    // The screen's default depth, until MakeWindow() adopts a host's window and takes over its
    // depth.
    return state_->depth;
}

int WindowSession::Width() const
{
    return state_->width;
}

int WindowSession::Height() const
{
    return state_->height;
}

bool WindowSession::WindowLost() const
{
    return state_->gone;
}

bool WindowSession::PointerPosition(int& x, int& y)
{
    Window rootReturn = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned buttons = 0;
    // False means that the pointer is on another screen; x and y then refer to that screen's root.
    return XQueryPointer(state_->display, state_->root, &rootReturn, &child, &x, &y, &windowX, &windowY, &buttons) !=
           0;
}

void WindowSession::MovePointer(int x, int y)
{
    XWarpPointer(state_->display, None, state_->root, 0, 0, 0, 0, x, y);
    // Without the flush the move would wait in Xlib's buffer until a later call sent it.
    XFlush(state_->display);
}

bool WindowSession::SignalledToStop()
{
    return x11::StopSignalled();
}

std::uint64_t WindowSession::Ticks() const
{
    return state_->ticks;
}

double WindowSession::LatestTickMs() const
{
    return state_->latest;
}

bool WindowSession::CanLockScreen(std::string& why)
{
    int opcode = 0, event = 0, error = 0;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either sign is enough, and an empty WAYLAND_DISPLAY counts as unset.
    if ((wayland != nullptr && wayland[0] != '\0') ||
        XQueryExtension(state_->display, "XWAYLAND", &opcode, &event, &error) != 0) {
        why = "this is a Wayland session: its X server (XWayland) keeps only X programs out, so an X program "
              "cannot lock the screen";
        return false;
    }
    return true;
}
