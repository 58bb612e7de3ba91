// Xlib behind the saver shell. The window shows its Surface through a
// shared-memory image (MIT-SHM) where the server allows it, else through
// XPutImage; X errors from a shared-memory attach refused by a remote server,
// or from drawing into a host window that has just gone, are trapped rather
// than ending the process. A locked saver window defends itself against the
// other clients of the display, as screen lockers do: nothing they do to it
// uncovers the screen.
#include "platform/WindowSession.h"

#include "platform/Surface.h"
#include "platform/linux/x11/KeysymText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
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
// How often a locked window checks that it is still mapped, on top and
// grabbed, and how soon after another client's move it may act again.
constexpr double kGuardPeriodMs = 1000;
constexpr double kGuardPauseMs = 50;
constexpr int kConnectionLostExit = 1;
constexpr long kSaverEvents = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                              PointerMotionMask | VisibilityChangeMask;

volatile std::sig_atomic_t stopSignal = 0;
int wakePipe[2] = {-1, -1};

void OnStopSignal(int)
{
    stopSignal = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

// The signals the session changes, and what they did before it opened.
constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGTSTP};
struct sigaction savedActions[std::size(kHandledSignals)];
bool actionsSaved = false;

void SetSignalActions(bool locked)
{
    if (!actionsSaved) {
        for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
            sigaction(kHandledSignals[i], nullptr, &savedActions[i]);
        }
        actionsSaved = true;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
        const int signal = kHandledSignals[i];
        if (signal == SIGTERM || (signal == SIGINT && !locked)) {
            sigaction(signal, &stop, nullptr);
        } else if (locked) {
            sigaction(signal, &ignore, nullptr);
        } else {
            sigaction(signal, &savedActions[i], nullptr);
        }
    }
}

void RestoreSignalActions()
{
    if (!actionsSaved) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
        sigaction(kHandledSignals[i], &savedActions[i], nullptr);
    }
}

// Another client killed the connection, or the server went away: the saver
// cannot go on, and whoever started it must know that it did not close.
int OnConnectionLost(Display*)
{
    static const char message[] = "mosaira: the connection to the X display was lost\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(kConnectionLostExit);
}

int trappedErrors = 0;

int TrapError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

double NowMsPrecise()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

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

struct WindowSession::State {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Window window = 0;
    bool ownWindow = false;
    WindowKind kind = WindowKind::Saver;
    int width = 0;
    int height = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm {};
    bool usingShm = false;
    std::unique_ptr<Surface> surface;
    // Parts of the surface, and where they lie in it.
    std::vector<std::unique_ptr<Surface>> parts;
    std::vector<WindowSession::Area> partAreas;
    Cursor invisible = 0;
    Atom deleteWindow = 0;
    bool gone = false;
    std::uint64_t ticks = 0;
    double latest = 0;
    std::string className;
    // The lock: grabs held, and when the window next checks its place.
    bool locked = false;
    bool grabbed = false;
    bool guardSoon = false;
    double lastGuard = 0;
    double nextFullGuard = 0;
    // The input method that turns key presses into text. Opening it reads
    // the locale's compose table (tens of milliseconds), so it is opened
    // once the first frame is on the screen; keys before that are turned
    // into text from their symbols.
    XIM im = nullptr;
    XIC ic = nullptr;
    bool imWanted = false;

    ~State()
    {
        if (display == nullptr) {
            return;
        }
        parts.clear();
        surface.reset();
        FreeImage();
        if (gc != nullptr) {
            XFreeGC(display, gc);
        }
        if (invisible != 0) {
            XFreeCursor(display, invisible);
        }
        if (ic != nullptr) {
            XDestroyIC(ic);
        }
        if (im != nullptr) {
            XCloseIM(im);
        }
        if (ownWindow && window != 0 && !gone) {
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    // The full-screen saver's window: override-redirect over the whole
    // root, the pointer invisible in it, mapped on top of everything.
    bool CreateSaverWindow()
    {
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel(display, screen);
        attributes.event_mask = kSaverEvents;
        attributes.override_redirect = True;
        window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
        if (window == 0) {
            return false;
        }
        ownWindow = true;
        Name();
        if (invisible == 0) {
            // A 1 x 1 pixmap with an empty mask.
            const char none = 0;
            XColor black {};
            const Pixmap blank = XCreateBitmapFromData(display, window, &none, 1, 1);
            invisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
            XFreePixmap(display, blank);
        }
        XDefineCursor(display, window, invisible);
        if (imWanted) {
            OpenInputContext();
        }
        XMapRaised(display, window);
        return true;
    }

    void Name()
    {
        XClassHint hint {};
        hint.res_name = const_cast<char*>("mosaira");
        hint.res_class = const_cast<char*>(className.c_str());
        XSetClassHint(display, window, &hint);
        XStoreName(display, window, kTitle);
    }

    // Key presses become text through the input method, so that whatever
    // the keyboard layout or a compose sequence produces reaches the
    // password prompt. Without one, the key's symbol is turned into text.
    void OpenInputContext()
    {
        if (ic != nullptr) {
            XDestroyIC(ic);
            ic = nullptr;
        }
        if (im == nullptr) {
            if (XSupportsLocale()) {
                XSetLocaleModifiers("");
                im = XOpenIM(display, nullptr, nullptr, nullptr);
                if (im == nullptr) {
                    // The input method the environment names is not running.
                    XSetLocaleModifiers("@im=none");
                    im = XOpenIM(display, nullptr, nullptr, nullptr);
                }
            }
            if (im == nullptr) {
                return;
            }
        }
        ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                       XNFocusWindow, window, nullptr);
        if (ic == nullptr) {
            return;
        }
        long filterEvents = 0;
        if (XGetICValues(ic, XNFilterEvents, &filterEvents, nullptr) == nullptr) {
            XSelectInput(display, window, kSaverEvents | filterEvents);
        }
        XSetICFocus(ic);
    }

    bool Grab()
    {
        const bool keyboard =
            XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        const bool pointer = XGrabPointer(display, window, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                          GrabModeAsync, None, invisible, CurrentTime) == GrabSuccess;
        grabbed = keyboard && pointer;
        return grabbed;
    }

    // The locked window's check of its place: mapped, where it belongs,
    // above every other window, holding both grabs.
    void Guard(double now, bool full)
    {
        lastGuard = now;
        guardSoon = false;
        if (full) {
            nextFullGuard = now + kGuardPeriodMs;
        }
        XWindowAttributes attributes {};
        const int before = trappedErrors;
        if (XGetWindowAttributes(display, window, &attributes) == 0 || trappedErrors != before) {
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
            if (parent != root) {
                XReparentWindow(display, window, root, 0, 0);
                moved = true;
            }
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
        if (full || !grabbed || attributes.map_state != IsViewable) {
            XSync(display, False);
            Grab();
        }
    }

    // Whether the window is the topmost child of the root.
    bool OnTop()
    {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
            return false;
        }
        const bool top = count > 0 && children[count - 1] == window;
        if (children != nullptr) {
            XFree(children);
        }
        return top;
    }

    void KeyText(XKeyEvent& key, KeySym& symbol, char* text, std::size_t capacity);
    bool IsOwnRestack(const XEvent& event) const;

    // Another client destroyed the locked window: a new one takes its
    // place at once, over the same pixels.
    bool Recreate()
    {
        window = 0;
        if (!CreateSaverWindow()) {
            return false;
        }
        XSync(display, False);
        Grab();
        return true;
    }

    void FreeImage()
    {
        if (image == nullptr) {
            return;
        }
        if (usingShm) {
            XShmDetach(display, &shm);
            XSync(display, False);
            shmdt(shm.shmaddr);
            image->data = nullptr;
            usingShm = false;
        }
        XDestroyImage(image);
        image = nullptr;
    }

    // The image the window is shown from and the Surface over it, at the
    // window's size.
    bool MakeSurface()
    {
        parts.clear();
        partAreas.clear();
        surface.reset();
        FreeImage();
        if (!MakeImage()) {
            return false;
        }
        const PixelFormat format = FormatOf(image);
        if (format == PixelFormat::Unusable) {
            surface = std::make_unique<Surface>(width, height, PixelFormat::Unusable);
        } else {
            surface = std::make_unique<Surface>(width, height, format, reinterpret_cast<std::uint8_t*>(image->data),
                                                image->bytes_per_line);
        }
        return true;
    }

    bool MakeImage()
    {
        const int ignoredErrors = trappedErrors;
        if (XShmQueryExtension(display)) {
            image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image != nullptr) {
                shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                                   IPC_CREAT | 0600);
                if (shm.shmid >= 0) {
                    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
                    shm.readOnly = False;
                    if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
                        XShmAttach(display, &shm);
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
        image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), image->height));
        if (image->data == nullptr) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        return true;
    }

    void Put(int x, int y, int w, int h)
    {
        Send(x, y, w, h);
        Finish();
    }

    // One part of the image to the window; Finish after the last one.
    void Send(int x, int y, int w, int h)
    {
        if (image == nullptr || gone || w <= 0 || h <= 0) {
            return;
        }
        if (usingShm) {
            XShmPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         False);
        } else {
            XPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
    }

    void Finish()
    {
        if (image == nullptr || gone) {
            return;
        }
        if (usingShm) {
            // The server has read the image before the next tick changes it.
            XSync(display, False);
        } else {
            XFlush(display);
        }
    }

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
        for (unsigned i = 0; i < count && !found; ++i) {
            found = FindClass(children[i], className, depthLeft - 1);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
};

WindowSession::WindowSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

WindowSession::~WindowSession()
{
    // The loop that watched for signals is gone: they do what they did
    // before, also while a dialog runs afterwards.
    RestoreSignalActions();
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
    XSetErrorHandler(TrapError);
    XSetIOErrorHandler(OnConnectionLost);
    // The input method works in the user's character set.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        std::setlocale(LC_CTYPE, "C");
    }
    state->screen = DefaultScreen(state->display);
    state->root = RootWindow(state->display, state->screen);
    state->visual = DefaultVisual(state->display, state->screen);
    state->depth = DefaultDepth(state->display, state->screen);
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    SetSignalActions(false);
    return std::unique_ptr<WindowSession>(new WindowSession(std::move(state)));
}

bool WindowSession::WindowOfClassExists(const char* className)
{
    return state_->FindClass(state_->root, className, 3);
}

std::uint64_t WindowSession::Root()
{
    return state_->root;
}

std::uint64_t WindowSession::ForegroundWindow()
{
    Display* display = state_->display;
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, state_->root, active, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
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
    if (focus != None && focus != PointerRoot) {
        return focus;
    }
    return state_->root;
}

bool WindowSession::WindowExists(std::uint64_t window)
{
    XWindowAttributes attributes {};
    const int before = trappedErrors;
    const Status status = XGetWindowAttributes(state_->display, static_cast<Window>(window), &attributes);
    XSync(state_->display, False);
    return status != 0 && trappedErrors == before;
}

void WindowSession::ScreenSize(int& width, int& height)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes(state_->display, state_->root, &attributes);
    width = attributes.width;
    height = attributes.height;
}

int WindowSession::Depth() const
{
    return state_->depth;
}

bool WindowSession::MakeWindow(WindowKind kind, std::uint64_t host, const char* className, std::string& error)
{
    State& s = *state_;
    Display* display = s.display;
    s.kind = kind;
    s.className = className;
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
        break;
    }
    case WindowKind::Preview: {
        XWindowAttributes hostAttributes {};
        if (XGetWindowAttributes(display, static_cast<Window>(host), &hostAttributes) == 0) {
            error = "the host window does not exist";
            return false;
        }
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
        s.visual = hostAttributes.visual;
        s.depth = hostAttributes.depth;
        // Expose and destruction only: the host owns the window's input.
        XSelectInput(display, s.window, ExposureMask | StructureNotifyMask);
        break;
    }
    case WindowKind::Standalone: {
        int width = 0, height = 0;
        ScreenSize(width, height);
        s.width = std::min(kStandaloneWidth, width);
        s.height = std::min(kStandaloneHeight, height);
        attributes.event_mask |= KeyPressMask;
        break;
    }
    }

    if (kind == WindowKind::Saver) {
        s.CreateSaverWindow();
        if (s.locked) {
            // Other clients' windows that appear or restack are seen at once.
            XSelectInput(display, s.root, SubstructureNotifyMask);
        }
    } else if (kind != WindowKind::Hosted) {
        s.window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                                 0, CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
        s.ownWindow = true;
        s.Name();
        if (kind == WindowKind::Standalone) {
            s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(display, s.window, &s.deleteWindow, 1);
        }
        XMapWindow(display, s.window);
    }
    XSync(display, False);
    if (trappedErrors != before || s.window == 0 || s.width < 1 || s.height < 1) {
        error = "the window could not be created";
        return false;
    }
    s.gc = XCreateGC(display, s.window, 0, nullptr);
    if (!s.MakeSurface()) {
        error = "no memory for the window's pixels";
        return false;
    }
    return true;
}

int WindowSession::Width() const
{
    return state_->width;
}

int WindowSession::Height() const
{
    return state_->height;
}

Surface* WindowSession::TheSurface()
{
    return state_->surface.get();
}

std::vector<Surface*> WindowSession::SplitSurface(const std::vector<Area>& areas)
{
    State& s = *state_;
    s.parts.clear();
    s.partAreas.clear();
    std::vector<Surface*> result;
    if (!s.surface) {
        return result;
    }
    for (const Area& area : areas) {
        Surface::Rect part;
        std::unique_ptr<Surface> view = s.surface->Part(area.x, area.y, area.width, area.height, part);
        if (view) {
            s.parts.push_back(std::move(view));
            s.partAreas.push_back(Area {part.x, part.y, part.width, part.height});
            result.push_back(s.parts.back().get());
        }
    }
    return result;
}

void WindowSession::ShowSurface()
{
    State& s = *state_;
    if (!s.surface) {
        return;
    }
    // The changed parts one by one, not their bounding box: the server
    // copies only what changed.
    for (const Surface::Rect& part : s.surface->TakeDamageRects()) {
        s.Send(part.x, part.y, part.width, part.height);
    }
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        for (const Surface::Rect& part : s.parts[i]->TakeDamageRects()) {
            s.Send(s.partAreas[i].x + part.x, s.partAreas[i].y + part.y, part.width, part.height);
        }
    }
    s.Finish();
}

std::vector<WindowSession::Area> WindowSession::Monitors()
{
    State& s = *state_;
    const Area whole {0, 0, s.width > 0 ? s.width : DisplayWidth(s.display, s.screen),
                      s.height > 0 ? s.height : DisplayHeight(s.display, s.screen)};
    int rootWidth = 0, rootHeight = 0;
    ScreenSize(rootWidth, rootHeight);
    const auto add = [](std::vector<Area>& list, const Area& area) {
        if (area.width > 0 && area.height > 0 && std::find(list.begin(), list.end(), area) == list.end()) {
            list.push_back(area);
        }
    };
    const auto covers = [&](const std::vector<Area>& list) {
        int left = rootWidth, top = rootHeight, right = 0, bottom = 0;
        for (const Area& a : list) {
            left = std::min(left, a.x);
            top = std::min(top, a.y);
            right = std::max(right, a.x + a.width);
            bottom = std::max(bottom, a.y + a.height);
        }
        return !list.empty() && left <= 0 && top <= 0 && right >= rootWidth && bottom >= rootHeight;
    };
    std::vector<Area> randr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(s.display, &eventBase, &errorBase) && XRRQueryVersion(s.display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(s.display, s.root, True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            add(randr, Area {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
        }
        if (monitors != nullptr) {
            XRRFreeMonitors(monitors);
        }
    }
    if (covers(randr)) {
        return randr.size() > 1 ? randr : std::vector<Area> {whole};
    }
    std::vector<Area> heads;
    if (XineramaQueryExtension(s.display, &eventBase, &errorBase) && XineramaIsActive(s.display)) {
        int count = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(s.display, &count);
        for (int i = 0; screens != nullptr && i < count; ++i) {
            add(heads, Area {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
        }
        if (screens != nullptr) {
            XFree(screens);
        }
    }
    if (heads.size() > 1) {
        return heads;
    }
    return {whole};
}

double WindowSession::RefreshRate()
{
    State& s = *state_;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(s.display, &eventBase, &errorBase)) {
        return 0;
    }
    XRRScreenConfiguration* config = XRRGetScreenInfo(s.display, s.root);
    if (config == nullptr) {
        return 0;
    }
    const short rate = XRRConfigCurrentRate(config);
    XRRFreeScreenConfigInfo(config);
    return rate > 0 ? rate : 0;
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
    SetSignalActions(locked);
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
    return XQueryPointer(state_->display, state_->root, &rootReturn, &child, &x, &y, &windowX, &windowY, &buttons) !=
           0;
}

void WindowSession::MovePointer(int x, int y)
{
    XWarpPointer(state_->display, None, state_->root, 0, 0, 0, 0, x, y);
    XFlush(state_->display);
}

bool WindowSession::SignalledToStop()
{
    return stopSignal != 0;
}

std::uint64_t WindowSession::Ticks() const
{
    return state_->ticks;
}

double WindowSession::LatestTickMs() const
{
    return state_->latest;
}

// The text a key press types, in UTF-8: through the input context where
// there is one, else from the key's symbol. Control characters are no
// text. symbol gets the key's symbol (NoSymbol for committed text).
void WindowSession::State::KeyText(XKeyEvent& key, KeySym& symbol, char* text, std::size_t capacity)
{
    State& s = *this;
    char buffer[64] = {};
    int length = 0;
    if (s.ic != nullptr) {
        Status status = 0;
        length = Xutf8LookupString(s.ic, &key, buffer, sizeof buffer - 1, &symbol, &status);
        if (status != XLookupChars && status != XLookupBoth) {
            length = 0;
        }
        if (status != XLookupKeySym && status != XLookupBoth) {
            symbol = NoSymbol;
        }
    } else {
        length = XLookupString(&key, buffer, sizeof buffer - 1, &symbol, nullptr);
        const bool control = length == 1 && (static_cast<unsigned char>(buffer[0]) < 0x20 || buffer[0] == 0x7F);
        length = control ? 0 : static_cast<int>(KeysymToUtf8(static_cast<std::uint32_t>(symbol), buffer, sizeof buffer));
    }
    bool printable = length > 0 && static_cast<std::size_t>(length) < capacity;
    for (int i = 0; i < length && printable; ++i) {
        const auto c = static_cast<unsigned char>(buffer[i]);
        printable = c >= 0x20 && c != 0x7F;
    }
    if (printable) {
        std::memcpy(text, buffer, static_cast<std::size_t>(length));
        text[length] = '\0';
    }
    explicit_bzero(buffer, sizeof buffer);
}

// The events the locked window's own mapping and raising cause.
bool WindowSession::State::IsOwnRestack(const XEvent& event) const
{
    const State& s = *this;
    switch (event.type) {
    case MapNotify:
        return event.xmap.window == s.window;
    case ConfigureNotify:
        return event.xconfigure.window == s.window && event.xconfigure.x == 0 && event.xconfigure.y == 0 &&
               event.xconfigure.width == s.width && event.xconfigure.height == s.height;
    case VisibilityNotify:
        return event.xvisibility.state == VisibilityUnobscured;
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
    double deadline = NowMsPrecise() + periodMs;
    while (!stop() && stopSignal == 0 && !s.gone) {
        while (XPending(display) > 0 && !s.gone) {
            XEvent event {};
            XNextEvent(display, &event);
            // Keys that are part of a compose sequence or go to an input
            // method come back as the text they make.
            if (XFilterEvent(&event, None)) {
                explicit_bzero(&event, sizeof event);
                continue;
            }
            InputEvent out {InputEvent::Type::Key};
            bool deliver = true;
            switch (event.type) {
            case KeyPress: {
                KeySym symbol = NoSymbol;
                s.KeyText(event.xkey, symbol, out.text, sizeof out.text);
                out.type = InputEvent::Type::Key;
                const KeySym base = XLookupKeysym(&event.xkey, 0);
                out.quitKey = base == XK_q || base == XK_Q || base == XK_Escape;
                out.key = symbol == XK_Return || symbol == XK_KP_Enter ? InputEvent::Key::Enter
                          : symbol == XK_Escape                        ? InputEvent::Key::Escape
                          : symbol == XK_BackSpace                     ? InputEvent::Key::Backspace
                                                                       : InputEvent::Key::Other;
                if (out.key != InputEvent::Key::Other) {
                    explicit_bzero(out.text, sizeof out.text);
                }
                break;
            }
            case ButtonPress:
                out.type = event.xbutton.button == Button1   ? InputEvent::Type::LeftButton
                           : event.xbutton.button == Button3 ? InputEvent::Type::RightButton
                                                             : InputEvent::Type::OtherButton;
                break;
            case MotionNotify:
                out.type = InputEvent::Type::Motion;
                out.x = event.xmotion.x_root;
                out.y = event.xmotion.y_root;
                break;
            case ClientMessage:
                deliver = static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow && s.deleteWindow != 0;
                out.type = InputEvent::Type::CloseRequest;
                break;
            case DestroyNotify:
                deliver = event.xdestroywindow.window == s.window;
                if (deliver && s.locked && s.kind == WindowKind::Saver && s.Recreate()) {
                    deliver = false;
                } else if (deliver) {
                    s.gone = true;
                    out.type = InputEvent::Type::WindowGone;
                }
                break;
            case ConfigureNotify: {
                // A host that resizes the window it gave (the daemon's
                // preview pane does), or a window resized by its user: the
                // Surface follows, and the window is told.
                // The size is asked again: events of a size already gone
                // may still be queued.
                XWindowAttributes now {};
                if (event.xconfigure.window == s.window &&
                    (s.kind == WindowKind::Hosted || s.kind == WindowKind::Standalone) &&
                    XGetWindowAttributes(display, s.window, &now) != 0 && now.width > 0 && now.height > 0 &&
                    (now.width != s.width || now.height != s.height)) {
                    s.width = now.width;
                    s.height = now.height;
                    if (s.MakeSurface()) {
                        out.type = InputEvent::Type::Resized;
                    } else {
                        s.gone = true;
                        out.type = InputEvent::Type::WindowGone;
                    }
                    break;
                }
                [[fallthrough]];
            }
            case UnmapNotify:
            case MapNotify:
            case ReparentNotify:
            case VisibilityNotify:
                // Anything another client does to the windows on the
                // screen makes the locked window look at its place again.
                deliver = false;
                if (s.locked && s.kind == WindowKind::Saver && !s.IsOwnRestack(event)) {
                    s.guardSoon = true;
                }
                break;
            case Expose:
                deliver = false;
                if (event.xexpose.count == 0 && s.surface) {
                    s.Put(0, 0, s.width, s.height);
                }
                break;
            default:
                deliver = false;
                break;
            }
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
        double now = NowMsPrecise();
        if (s.locked && s.kind == WindowKind::Saver && s.window != 0) {
            const bool full = now >= s.nextFullGuard;
            if (full || (s.guardSoon && now >= s.lastGuard + kGuardPauseMs)) {
                s.Guard(now, full);
                now = NowMsPrecise();
            }
        }
        if (now >= deadline) {
            if (s.ticks > 0) {
                s.latest = std::max(s.latest, now - deadline);
            }
            const bool show = tick();
            ++s.ticks;
            if (show) {
                ShowSurface();
                if (s.kind == WindowKind::Saver && !s.imWanted && s.window != 0) {
                    s.imWanted = true;
                    s.OpenInputContext();
                }
            }
            // One tick at a time: a slow tick is followed by one more at
            // once, never by a backlog.
            deadline += periodMs;
            const double after = NowMsPrecise();
            if (deadline < after) {
                deadline = after;
            }
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        double wake = deadline;
        if (s.guardSoon) {
            wake = std::min(wake, s.lastGuard + kGuardPauseMs);
        }
        const int timeout = std::max(0, static_cast<int>(wake - now)) + 1;
        if (poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[16];
            while (read(wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
}
