// The windowing system as the saver shell uses it: the window of each
// running kind with its Surface, input, the pointer, the monitors, and the
// timer loop. Each platform's backend implements it (x11/ on Linux); no type
// of a windowing system crosses this header, and windows are numbers, as on
// the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Surface;

enum class WindowKind {
    Saver,       // override-redirect over the whole root window, input grabbed
    Preview,     // a child filling the host window
    Hosted,      // the host's own window (an X11 screen-saver daemon's), drawn into
    Standalone,  // an ordinary top-level window of its own
};

struct InputEvent {
    enum class Type {
        Key,           // any key press
        LeftButton,
        RightButton,
        OtherButton,   // middle button, wheel
        Motion,        // x, y: root coordinates
        CloseRequest,  // the window manager's close
        WindowGone,    // the window or its host was destroyed
        Resized,       // the window has a new size, and a new Surface of it
    };
    enum class Key { Other, Enter, Escape, Backspace };
    Type type;
    int x = 0;
    int y = 0;
    bool quitKey = false;  // q or Esc
    Key key = Key::Other;
    char text[64] = {};    // the typed text in UTF-8, if any: one character,
                           // or what an input method committed at once
};

class WindowSession {
public:
    // Opens the display named by DISPLAY; nullptr (error set) when none.
    static std::unique_ptr<WindowSession> Open(std::string& error);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Whether a window of this WM_CLASS class exists anywhere on the display.
    bool WindowOfClassExists(const char* className);
    // The window the user works in: _NET_ACTIVE_WINDOW, else the input
    // focus, else the root window.
    std::uint64_t ForegroundWindow();
    std::uint64_t Root();
    bool WindowExists(std::uint64_t window);
    // Size of the root window (all monitors).
    void ScreenSize(int& width, int& height);
    int Depth() const;

    // The monitors, in root coordinates: RandR 1.5's monitors when they
    // cover the root window, else Xinerama's heads, else the root itself.
    // Mirrored monitors count once.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Area&) const = default;
    };
    std::vector<Area> Monitors();
    // The refresh rate of the display in Hz (RandR); 0 when unknown.
    double RefreshRate();

    // Creates (or, hosted, adopts) the window and its Surface. The window's
    // WM_CLASS class is className and its title "Screen Saver".
    bool MakeWindow(WindowKind kind, std::uint64_t host, const char* className, std::string& error);
    // The locker's window instead (Linux): the full-screen saver's, locked
    // (SetLocked first), black and with no Surface, and inside it a window
    // over all of it, DrawingWindow, for another process to draw into. A
    // drawing window that another client destroys is made again (a new
    // number); keys become text through Xlib's own input method only.
    bool MakeCover(const char* className, std::string& error);
    std::uint64_t DrawingWindow() const;
    int Width() const;
    int Height() const;
    Surface* TheSurface();
    // Surfaces over parts of the window's Surface (one a monitor), sharing
    // its pixels; each area is clipped to the window. They live until the
    // next call or a new size of the window.
    std::vector<Surface*> SplitSurface(const std::vector<Area>& areas);
    // Sends the parts of the Surface, and of its split surfaces, that
    // changed since the last call.
    void ShowSurface();

    // Grabs keyboard and pointer, trying attempts times 50 ms apart (about
    // a second by default); false when either could not be had.
    bool GrabInput(int attempts = 20);
    // Whether the saver window holds both grabs.
    bool InputLocked() const;

    // A locked saver window (the password is on) stays up, on top and
    // grabbed whatever other clients do: unmapped, moved, covered or
    // reparented it is put back and raised; destroyed, it is made again
    // with the same Surface; grabs that are lost or refused are tried again
    // about once a second; events that other clients send are not
    // believed. SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGPIPE, SIGUSR1 and the
    // like are ignored and SIGTERM ends the loop. Set before MakeWindow.
    void SetLocked(bool locked);
    // Whether holding the keyboard and the pointer keeps every program of
    // the desktop out, so that a locked saver locks anything; false (why
    // set) where it does not: an X server of a Wayland session (XWayland)
    // grabs only for its X clients.
    bool CanLockScreen(std::string& why);
    // The window was destroyed and could not be made again.
    bool WindowLost() const;
    bool PointerPosition(int& x, int& y);
    void MovePointer(int x, int y);

    // Runs until stop returns true: a tick every periodMs (never queued up
    // behind a slow one), after which the window is shown the Surface's
    // changes when the tick returns true; input handed over as it comes. SIGTERM ends the
    // loop, and so does SIGINT unless the session is locked.
    void RunLoop(int periodMs, const std::function<bool()>& tick, const std::function<void(const InputEvent&)>& input,
                 const std::function<bool()>& stop);
    // Whether a signal that ends the loop arrived.
    static bool SignalledToStop();

    // Ticks run and the largest lateness of a tick behind its deadline, in
    // milliseconds, the first tick left out.
    std::uint64_t Ticks() const;
    double LatestTickMs() const;

private:
    struct State;
    explicit WindowSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
