// The session's window: made for each kind (the full-screen saver over the
// whole root, the preview inside its host, the host's own window adopted,
// an ordinary top-level window), named, and searched for by class.
#include "platform/linux/x11/SessionState.h"

#include "platform/linux/x11/XErrors.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kTitle[] = "Screen Saver";
constexpr int kStandaloneWidth = 1024;
constexpr int kStandaloneHeight = 768;

}  // namespace

// The full-screen saver's window: override-redirect over the whole root,
// the pointer invisible in it, mapped on top of everything.
bool WindowSession::State::CreateSaverWindow()
{
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = SaverEvents();
    attributes.override_redirect = True;
    window = XCreateWindow(display, Parent(), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                           &attributes);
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
    if (cover) {
        WatchShape(window);
        CreateDrawingWindow();
    }
    if (imWanted) {
        inputMethod.Open(display, window, SaverEvents());
    }
    XMapRaised(display, window);
    return true;
}

// The cover also hears of its drawing window being unmapped or destroyed.
long WindowSession::State::SaverEvents() const
{
    return x11::kSaverEvents | (cover ? SubstructureNotifyMask : 0);
}

// The window inside the cover that the drawing process draws into: the
// cover's size, black until it draws, taking no input (the grabs send
// every key and button to the cover).
void WindowSession::State::CreateDrawingWindow()
{
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel(display, screen);
    // Override-redirect, so that no client holding the cover's maps keeps
    // the drawing window from being mapped.
    attributes.override_redirect = True;
    drawing = XCreateWindow(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect,
                            &attributes);
    if (drawing != 0) {
        XDefineCursor(display, drawing, invisible);
        WatchShape(drawing);
        XMapWindow(display, drawing);
    }
}

void WindowSession::State::Name()
{
    XClassHint hint {};
    hint.res_name = const_cast<char*>("mosaira");
    hint.res_class = const_cast<char*>(className.c_str());
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, kTitle);
}

bool WindowSession::State::FindClass(Window start, const char* name, int depthLeft)
{
    XClassHint hint {};
    if (XGetClassHint(display, start, &hint) != 0) {
        const bool match = hint.res_class != nullptr && std::strcmp(hint.res_class, name) == 0;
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
        found = FindClass(children[i], name, depthLeft - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool WindowSession::MakeWindow(WindowKind kind, std::uint64_t host, const char* className, std::string& error)
{
    State& s = *state_;
    Display* display = s.display;
    s.kind = kind;
    s.className = className;
    const int before = x11::TrappedErrors();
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
        // The root's own size changes (a screen resized, a monitor added
        // beside the others) make the window follow; when locked, other
        // clients' windows that appear or restack are seen at once too.
        XSelectInput(display, s.root, StructureNotifyMask | (s.locked ? SubstructureNotifyMask : 0));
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
    if (x11::TrappedErrors() != before || s.window == 0 || s.width < 1 || s.height < 1) {
        error = "the window could not be created";
        return false;
    }
    s.gc = XCreateGC(display, s.window, 0, nullptr);
    if (!s.cover && !s.MakeSurface()) {
        error = "no memory for the window's pixels";
        return false;
    }
    return true;
}

bool WindowSession::MakeCover(const char* className, std::string& error)
{
    State& s = *state_;
    s.cover = true;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int shapeError = 0;
    s.shape = XShapeQueryExtension(s.display, &s.shapeEvent, &shapeError) != 0;
    s.composite = XCompositeQueryExtension(s.display, &eventBase, &errorBase) != 0 &&
                  XCompositeQueryVersion(s.display, &major, &minor) != 0 && (major > 0 || minor >= 3);
    if (s.composite && s.CompositorRunning()) {
        s.TakeOverlayAtOnce();
    }
    if (!MakeWindow(WindowKind::Saver, 0, className, error)) {
        return false;
    }
    if (s.drawing == 0) {
        error = "the window to draw in could not be created";
        return false;
    }
    return true;
}

std::uint64_t WindowSession::DrawingWindow() const
{
    return state_->drawing;
}

// Another client may cut a window of the lock away with an empty shape:
// the cover, its drawing window and the overlay hear of it and are made
// whole again (EventLoop.cpp).
void WindowSession::State::WatchShape(Window watched)
{
    if (shape && watched != 0) {
        XShapeSelectInput(display, watched, ShapeNotifyMask);
    }
}

void WindowSession::State::RestoreShape(Window shaped, bool keepInput)
{
    XShapeCombineMask(display, shaped, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(display, shaped, ShapeClip, 0, 0, None, ShapeSet);
    if (!keepInput) {
        XShapeCombineMask(display, shaped, ShapeInput, 0, 0, None, ShapeSet);
    }
}
