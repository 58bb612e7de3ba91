// Xlib behind the saver shell. The window shows its Surface through a
// shared-memory image (MIT-SHM) where the server allows it, else through
// XPutImage; X errors from a shared-memory attach refused by a remote server,
// or from drawing into a host window that has just gone, are trapped rather
// than ending the process.
#include "platform/x11/X11Session.h"

#include "platform/Surface.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

constexpr char kTitle[] = "Screen Saver";
constexpr int kStandaloneWidth = 1024;
constexpr int kStandaloneHeight = 768;
constexpr int kGrabPauseMs = 50;

// Set in the handler and read by the loop, hence the type a signal handler may write. Nothing
// resets it, so after one stop signal a further RunLoop call returns without ticking.
volatile std::sig_atomic_t stopSignal = 0;
// Read end and write end, shared by the whole process and reused by later sessions; -1 means there
// is no pipe.
int wakePipe[2] = {-1, -1};

// The flag alone could be set just after the loop tested it and just before poll sleeps. The byte
// stays in the pipe, so that poll returns at once. The write end does not block, so a full pipe
// cannot hang the handler.
void OnStopSignal(int)
{
    stopSignal = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

// A count that only grows. Code that wants to know whether its requests failed notes the value,
// calls XSync so that pending errors have arrived, and compares.
int trappedErrors = 0;

// Xlib's default handler would end the process on a protocol error. This one counts it and lets
// the failed request have no effect.
int TrapError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

// Uses the monotonic clock, so setting the system time does not shift tick deadlines. 12 s and
// 500,000,000 ns give 12500.0.
double NowMsPrecise()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Accepts two exact layouts, both least significant byte first. Depth alone would not do: a 32-bit
// image with red and blue swapped, or one in big-endian order, must come out as Unusable or its
// pixels would be misread.
PixelFormat FormatOf(const XImage* image)
{
    if (image == nullptr) {
        return PixelFormat::Unusable;
    }
    if (image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
        image->blue_mask == 0xFF && image->byte_order == LSBFirst) {
        return PixelFormat::Xrgb32;
    }
    if (image->bits_per_pixel == 16 && image->red_mask == 0xF800 && image->green_mask == 0x07E0 &&
        image->blue_mask == 0x1F && image->byte_order == LSBFirst) {
        return PixelFormat::Rgb565;
    }
    return PixelFormat::Unusable;
}

}  // namespace

// Owns everything tied to the display connection. Open fills in the display part, MakeWindow the
// window, image and surface, and the destructor copes with any stage in between, because unset
// members keep their null or zero values.
struct X11Session::State {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Window window = 0;
    // False for a host's window, which the destructor must leave alone.
    bool ownWindow = false;
    WindowKind kind = WindowKind::Saver;
    int width = 0;
    int height = 0;
    // Visual and depth start as the screen's defaults. MakeWindow replaces them with the host's
    // for a Hosted window, since an image must match the depth of the window it is put into.
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm {};
    bool usingShm = false;
    std::unique_ptr<Surface> surface;
    Cursor invisible = 0;
    Atom deleteWindow = 0;
    // Set once the server reports the window destroyed. From then on nothing is drawn to it, and
    // the destructor does not destroy it again.
    bool gone = false;
    std::uint64_t ticks = 0;
    // The greatest delay of a tick past its deadline so far, in milliseconds.
    double latest = 0;

    ~State()
    {
        if (display == nullptr) {
            return;
        }
        // The surface may point into the image's pixels, so it goes before they do.
        surface.reset();
        if (image != nullptr) {
            if (usingShm) {
                XShmDetach(display, &shm);
                // Makes sure the server has handled the detach before this side unmaps the
                // segment.
                XSync(display, False);
                shmdt(shm.shmaddr);
                // XDestroyImage frees the data of an ordinary image. These pixels are a mapping
                // that has just been removed, not heap memory, so the pointer is cleared first;
                // the calloc buffer of the other path is left for XDestroyImage to free.
                image->data = nullptr;
            }
            XDestroyImage(image);
        }
        if (gc != nullptr) {
            XFreeGC(display, gc);
        }
        if (invisible != 0) {
            XFreeCursor(display, invisible);
        }
        if (ownWindow && window != 0 && !gone) {
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    // Tries shared memory first and falls through to ordinary memory when any step of that fails,
    // undoing the steps already taken. Needs width, height, visual and depth to be set. On false,
    // image is null.
    bool MakeImage()
    {
        const int ignoredErrors = trappedErrors;
        if (XShmQueryExtension(display)) {
            image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image != nullptr) {
                // The size uses Xlib's own line length, padding included, not width times pixel
                // size.
                shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                                   IPC_CREAT | 0600);
                if (shm.shmid >= 0) {
                    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
                    shm.readOnly = False;
                    // shmat reports failure as -1, not as null.
                    if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
                        XShmAttach(display, &shm);
                        // A refused attach arrives as an asynchronous error. The round trip brings
                        // it in before the count is compared, and also lets the server attach
                        // before the segment is marked for removal.
                        XSync(display, False);
                        // Marked for removal at once: a killed process leaks no segment.
                        shmctl(shm.shmid, IPC_RMID, nullptr);
                        if (trappedErrors == ignoredErrors) {
                            usingShm = true;
                            return true;
                        }
                        shmdt(shm.shmaddr);
                    } else {
                        shmctl(shm.shmid, IPC_RMID, nullptr);
                    }
                }
                // The segment is unmapped or was never mapped here, so the image must not keep a
                // pointer to it when it is destroyed.
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
        }
        // XPutImage: an image in ordinary memory.
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image == nullptr) {
            return false;
        }
        // The line length was worked out by Xlib from the 32-bit padding asked for above: at 16
        // bits per pixel, a width of 1023 needs 2046 bytes and gets 2048. The buffer starts
        // zeroed, and XDestroyImage later frees it along with the image.
        image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), image->height));
        if (image->data == nullptr) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        return true;
    }

    // Copies a rectangle of the image to the same place in the window, so image and window
    // coordinates are one system. An empty rectangle, or a window that has gone, sends nothing.
    void Put(int x, int y, int w, int h)
    {
        if (image == nullptr || gone || w <= 0 || h <= 0) {
            return;
        }
        if (usingShm) {
            XShmPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         False);
            // The server has read the image before the next tick changes it.
            XSync(display, False);
        } else {
            // XPutImage copies the pixels into the request, so the image may change as soon as it
            // returns. A flush is enough here, without the round trip the shared path needs.
            XPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XFlush(display);
        }
    }

    // Depth-first search that tests the start window itself, then its children while depthLeft
    // allows. With depthLeft 0 it tests just the one window. A window that vanishes during the
    // walk makes the queries fail and counts as no match; its X error is trapped.
    bool FindClass(Window start, const char* className, int depthLeft)
    {
        XClassHint hint {};
        if (XGetClassHint(display, start, &hint) != 0) {
            const bool match = hint.res_class != nullptr && std::strcmp(hint.res_class, className) == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (match) {
                return true;
            }
        }
        if (depthLeft == 0) {
            return false;
        }
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, start, &rootReturn, &parent, &children, &count) == 0) {
            return false;
        }
        bool found = false;
        // The loop ends on a match instead of returning, so the child list is still freed.
        for (unsigned i = 0; i < count && !found; ++i) {
            found = FindClass(children[i], className, depthLeft - 1);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
};

X11Session::X11Session(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Session::~X11Session()
{
    // The loop that watched for SIGTERM and SIGINT is gone: they end the
    // process again, also while a dialog runs afterwards.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Connects and installs the error and signal handlers; the window comes later, from MakeWindow.
// Returns null and sets error when the display cannot be opened, before any handler has been
// changed.
std::unique_ptr<X11Session> X11Session::Open(std::string& error)
{
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display ") + (name != nullptr ? name : "(DISPLAY is not set)");
        return nullptr;
    }
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler(TrapError);
    state->screen = DefaultScreen(state->display);
    state->root = RootWindow(state->display, state->screen);
    state->visual = DefaultVisual(state->display, state->screen);
    state->depth = DefaultDepth(state->display, state->screen);
    // Made once and kept for later sessions. If it fails, both ends stay -1, the handler skips its
    // write and the loop polls the X connection alone.
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return std::unique_ptr<X11Session>(new X11Session(std::move(state)));
}

bool X11Session::WindowOfClassExists(const char* className)
{
    // Three levels below the root, because window managers commonly wrap a client's window in
    // frames of their own, so it need not be a direct child of the root.
    return state_->FindClass(state_->root, className, 3);
}

std::uint64_t X11Session::Root()
{
    return state_->root;
}

// Tries the window manager's active window, then the input focus, then falls back to the root, so
// the result is never 0 as long as a root window exists.
std::uint64_t X11Session::ForegroundWindow()
{
    Display* display = state_->display;
    // True means the atom is looked up but not created. If no client has ever named it, the
    // property cannot be set and the focus is asked instead.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, state_->root, active, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib hands out items of format 32 as C longs, also where a long has 64 bits, so
            // reading one as a Window is right. A missing or oddly typed property fails the test
            // and gives 0.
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
    // None and PointerRoot are special focus values, not windows.
    if (focus != None && focus != PointerRoot) {
        return focus;
    }
    return state_->root;
}

// A bad window id yields a zero status and a trapped error, so asking about a window that has
// already gone is harmless.
bool X11Session::WindowExists(std::uint64_t window)
{
    XWindowAttributes attributes {};
    const int before = trappedErrors;
    const Status status = XGetWindowAttributes(state_->display, static_cast<Window>(window), &attributes);
    XSync(state_->display, False);
    return status != 0 && trappedErrors == before;
}

// Asks the server for the root window's present size, so a resolution change since connecting is
// seen.
void X11Session::ScreenSize(int& width, int& height)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes(state_->display, state_->root, &attributes);
    width = attributes.width;
    height = attributes.height;
}

int X11Session::Depth() const
{
    return state_->depth;
}

// Works out parent, size and event mask for the kind, creates the window or adopts the host's,
// then builds the image and the surface over it. Host matters for Preview and Hosted alone. On
// false, error is set and there is no surface; what was already made is released with the session.
bool X11Session::MakeWindow(WindowKind kind, std::uint64_t host, const char* className, std::string& error)
{
    State& s = *state_;
    Display* display = s.display;
    s.kind = kind;
    const int before = trappedErrors;
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(display, s.screen);
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    unsigned long mask = CWBackPixel | CWEventMask;
    Window parent = s.root;

    switch (kind) {
    case WindowKind::Saver: {
        int width = 0, height = 0;
        ScreenSize(width, height);
        s.width = width;
        s.height = height;
        // The window manager leaves such a window alone: no frame, no placement, so it covers the
        // root from 0, 0 at the full size.
        attributes.override_redirect = True;
        attributes.event_mask |= KeyPressMask | ButtonPressMask | PointerMotionMask;
        mask |= CWOverrideRedirect;
        break;
    }
    case WindowKind::Preview: {
        XWindowAttributes hostAttributes {};
        if (XGetWindowAttributes(display, static_cast<Window>(host), &hostAttributes) == 0) {
            error = "the host window does not exist";
            return false;
        }
        // The preview becomes a child of the host and fills it at the size the host has now.
        parent = static_cast<Window>(host);
        s.width = hostAttributes.width;
        s.height = hostAttributes.height;
        break;
    }
    case WindowKind::Hosted: {
        XWindowAttributes hostAttributes {};
        if (XGetWindowAttributes(display, static_cast<Window>(host), &hostAttributes) == 0) {
            error = "the window to draw into does not exist";
            return false;
        }
        s.window = static_cast<Window>(host);
        s.width = hostAttributes.width;
        s.height = hostAttributes.height;
        // Taken from the host since it may differ from the screen's defaults; an image of another
        // depth would be refused when drawn.
        s.visual = hostAttributes.visual;
        s.depth = hostAttributes.depth;
        // Expose and destruction only: the host owns the window's input.
        XSelectInput(display, s.window, ExposureMask | StructureNotifyMask);
        break;
    }
    case WindowKind::Standalone: {
        int width = 0, height = 0;
        ScreenSize(width, height);
        // Never larger than the screen: 1920 x 1080 gives 1024 x 768, while 800 x 600 gives 800 x
        // 600.
        s.width = std::min(kStandaloneWidth, width);
        s.height = std::min(kStandaloneHeight, height);
        attributes.event_mask |= KeyPressMask;
        break;
    }
    }

    if (kind != WindowKind::Hosted) {
        s.window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                                 0, CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
        s.ownWindow = true;
        XClassHint hint {};
        hint.res_name = const_cast<char*>("mosaira");
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(display, s.window, &hint);
        XStoreName(display, s.window, kTitle);
        if (kind == WindowKind::Standalone) {
            // Asks the window manager to send a message when the user closes the window, rather
            // than cutting the connection. Other kinds leave deleteWindow at 0, which the loop
            // takes as no close requests.
            s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(display, s.window, &s.deleteWindow, 1);
        }
        if (kind == WindowKind::Saver) {
            // An invisible cursor: a 1 x 1 pixmap with an empty mask.
            const char none = 0;
            XColor black {};
            const Pixmap blank = XCreateBitmapFromData(display, s.window, &none, 1, 1);
            s.invisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
            // The pixmap may go at once; the server keeps what the cursor needs.
            XFreePixmap(display, blank);
            XDefineCursor(display, s.window, s.invisible);
            XMapRaised(display, s.window);
        } else {
            XMapWindow(display, s.window);
        }
    }
    // Creation errors arrive late, so a round trip is needed before the count says anything. A
    // host that disappeared after its attributes were read is caught here too.
    XSync(display, False);
    if (trappedErrors != before || s.window == 0 || s.width < 1 || s.height < 1) {
        error = "the window could not be created";
        return false;
    }
    s.gc = XCreateGC(display, s.window, 0, nullptr);
    if (!s.MakeImage()) {
        error = "no memory for the window's pixels";
        return false;
    }
    const PixelFormat format = FormatOf(s.image);
    if (format == PixelFormat::Unusable) {
        // The surface gets no pointer to the image in this case, so it does not write pixels in a
        // layout it cannot express.
        s.surface = std::make_unique<Surface>(s.width, s.height, PixelFormat::Unusable);
    } else {
        // The surface draws straight into the image's memory, with no copy in between, and must
        // use the image's line length, which can exceed width times pixel size.
        s.surface = std::make_unique<Surface>(s.width, s.height, format, reinterpret_cast<std::uint8_t*>(s.image->data),
                                              s.image->bytes_per_line);
    }
    return true;
}

int X11Session::Width() const
{
    return state_->width;
}

int X11Session::Height() const
{
    return state_->height;
}

// Null until MakeWindow has succeeded. The session keeps ownership, so the pointer must not
// outlive it.
Surface* X11Session::TheSurface()
{
    return state_->surface.get();
}

// Sends just the rectangle the surface reports as damaged. RunLoop calls it after each tick;
// before MakeWindow it does nothing.
void X11Session::ShowSurface()
{
    if (!state_->surface) {
        return;
    }
    const Surface::Rect damage = state_->surface->TakeDamage();
    state_->Put(damage.x, damage.y, damage.width, damage.height);
}

// Another client may hold a grab for a moment, or the window may not be viewable yet, so failures
// are retried. A grab once obtained is not asked for again. With 3 attempts there are at most two
// pauses, 100 ms in all, as none follows the last attempt. True needs both grabs.
bool X11Session::GrabInput(int attempts)
{
    State& s = *state_;
    bool keyboard = false;
    bool pointer = false;
    for (int attempt = 0; attempt < attempts && !(keyboard && pointer); ++attempt) {
        if (!keyboard) {
            keyboard = XGrabKeyboard(s.display, s.window, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                       GrabSuccess;
        }
        if (!pointer) {
            pointer = XGrabPointer(s.display, s.window, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                   GrabModeAsync, None, s.invisible, CurrentTime) == GrabSuccess;
        }
        if (!(keyboard && pointer) && attempt + 1 < attempts) {
            usleep(kGrabPauseMs * 1000);
        }
    }
    return keyboard && pointer;
}

// Gives root coordinates, the same system as MovePointer and the motion events from RunLoop. False
// means the pointer is on another screen.
bool X11Session::PointerPosition(int& x, int& y)
{
    Window rootReturn = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned buttons = 0;
    return XQueryPointer(state_->display, state_->root, &rootReturn, &child, &x, &y, &windowX, &windowY, &buttons) !=
           0;
}

void X11Session::MovePointer(int x, int y)
{
    XWarpPointer(state_->display, None, state_->root, 0, 0, 0, 0, x, y);
    // No reply is awaited, so without the flush the request could sit in Xlib's buffer.
    XFlush(state_->display);
}

bool X11Session::SignalledToStop()
{
    return stopSignal != 0;
}

std::uint64_t X11Session::Ticks() const
{
    return state_->ticks;
}

// Covers all RunLoop calls of this session and leaves out the very first tick, so start-up delay
// does not count.
double X11Session::LatestTickMs() const
{
    return state_->latest;
}

// Each round handles all waiting X events, then either runs one tick that is due or sleeps until
// the deadline, an event or a stop signal. The first tick comes one period after the start. Ends
// when stop returns true, a stop signal arrives or the window is destroyed. The callbacks run on
// the calling thread, so a slow one delays the rest.
void X11Session::RunLoop(int periodMs, const std::function<void()>& tick,
                         const std::function<void(const InputEvent&)>& input, const std::function<bool()>& stop)
{
    State& s = *state_;
    Display* display = s.display;
    const int fd = ConnectionNumber(display);
    double deadline = NowMsPrecise() + periodMs;
    while (!stop() && stopSignal == 0 && !s.gone) {
        // Xlib may already have read events from the socket into its own queue, where poll cannot
        // see them. The queue has to be emptied before sleeping.
        while (XPending(display) > 0 && !s.gone) {
            XEvent event {};
            XNextEvent(display, &event);
            InputEvent out {InputEvent::Type::Key};
            bool deliver = true;
            switch (event.type) {
            case KeyPress: {
                char latin1[8] = {};
                KeySym symbol = NoSymbol;
                const int length = XLookupString(&event.xkey, latin1, sizeof latin1 - 1, &symbol, nullptr);
                out.type = InputEvent::Type::Key;
                // The quit test uses the key's unshifted symbol, so q counts with Shift or Caps
                // Lock too. The key and text below follow the modifiers.
                const KeySym base = XLookupKeysym(&event.xkey, 0);
                out.quitKey = base == XK_q || base == XK_Q || base == XK_Escape;
                out.key = symbol == XK_Return || symbol == XK_KP_Enter ? InputEvent::Key::Enter
                          : symbol == XK_Escape                        ? InputEvent::Key::Escape
                          : symbol == XK_BackSpace                     ? InputEvent::Key::Backspace
                                                                       : InputEvent::Key::Other;
                // One printable Latin-1 character, in UTF-8.
                if (out.key == InputEvent::Key::Other && length == 1) {
                    const auto c = static_cast<unsigned char>(latin1[0]);
                    // Control characters, such as Tab or those typed with Ctrl, give no text.
                    if (c >= 0x20 && c != 0x7F && c < 0x80) {
                        out.text[0] = static_cast<char>(c);
                    } else if (c >= 0xA0) {
                        // Two-byte UTF-8: 0xE9 becomes 0xC3 (0xC0 with the top two bits, 3) and
                        // 0xA9 (0x80 with the low six bits, 0x29).
                        out.text[0] = static_cast<char>(0xC0 | c >> 6);
                        out.text[1] = static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
                // Wipes the typed character from the stack; unlike memset, this call is not
                // optimised away.
                explicit_bzero(latin1, sizeof latin1);
                break;
            }
            case ButtonPress:
                out.type = event.xbutton.button == Button1   ? InputEvent::Type::LeftButton
                           : event.xbutton.button == Button3 ? InputEvent::Type::RightButton
                                                             : InputEvent::Type::OtherButton;
                break;
            case MotionNotify:
                out.type = InputEvent::Type::Motion;
                // Root coordinates, so they compare directly with PointerPosition.
                out.x = event.xmotion.x_root;
                out.y = event.xmotion.y_root;
                break;
            case ClientMessage:
                // The second test keeps a message whose first value is 0 from passing as a close
                // request in windows that never set deleteWindow.
                deliver = static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow && s.deleteWindow != 0;
                out.type = InputEvent::Type::CloseRequest;
                break;
            case DestroyNotify:
                deliver = event.xdestroywindow.window == s.window;
                if (deliver) {
                    // Set before the callback runs, so anything it shows is already kept from the
                    // destroyed window.
                    s.gone = true;
                    out.type = InputEvent::Type::WindowGone;
                }
                break;
            case Expose:
                deliver = false;
                // Exposures come in series, and count says how many follow. Waiting for the last
                // one repaints once, from the pixels already in the image, without a tick.
                if (event.xexpose.count == 0 && s.surface) {
                    s.Put(0, 0, s.width, s.height);
                }
                break;
            default:
                deliver = false;
                break;
            }
            if (deliver) {
                input(out);
                // Asked after each delivered event, so events still queued are not delivered once
                // the caller wants to stop.
                if (stop()) {
                    return;
                }
            }
        }
        if (s.gone || stop()) {
            break;
        }
        const double now = NowMsPrecise();
        if (now >= deadline) {
            if (s.ticks > 0) {
                s.latest = std::max(s.latest, now - deadline);
            }
            tick();
            ++s.ticks;
            ShowSurface();
            // One tick at a time: a slow tick is followed by one more at
            // once, never by a backlog.
            deadline += periodMs;
            // With a period of 20, a tick due at 1000 and done at 1012 leaves the next at 1020, so
            // the rhythm does not drift. Done at 1050, the deadline moves from 1020 to 1050 and
            // the next tick follows at once, with the missed ones dropped.
            const double after = NowMsPrecise();
            if (deadline < after) {
                deadline = after;
            }
            // Back to the top instead of polling, so events and stop are looked at between ticks
            // even when ticks run late.
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        // Rounded up: 3.4 ms left waits 4, and 0.4 waits 1. Truncating alone would give 0 and spin
        // until the deadline.
        const int timeout = static_cast<int>(deadline - now) + 1;
        // Without a pipe just the first entry is polled, and the second keeps its zero revents.
        if (poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[16];
            // The pipe does not block, so the read fails once it is empty and ends the loop. Left
            // undrained, it would wake every later poll at once.
            while (read(wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
}
