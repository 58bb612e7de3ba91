// The program on a virtual X display of the test's own: an Xvfb server on a
// free display number, the saver started without a shell in a temporary home
// whose settings name a photo folder, xdotool for input, and an Xlib client
// that reads the screen back, makes host windows and tries grabs.
#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace x11test {

using Milliseconds = std::chrono::milliseconds;

// Polls the condition every few milliseconds until it holds or the timeout
// passes; gives its last value.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout);

// A private Xvfb. The display number is the one the server itself picked
// (-displayfd), so parallel test programs never share a display.
class XvfbServer {
public:
    XvfbServer(int width, int height, int depth);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", empty when the server did not come up.
    const std::string& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Depth() const { return depth_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    int width_;
    int height_;
    int depth_;
};

// Xephyr, nested in a display, with heads monitors of the same size side
// by side as Xinerama heads: a desktop of several monitors.
class XephyrServer {
public:
    XephyrServer(const std::string& hostDisplay, int headWidth, int headHeight, int heads);
    ~XephyrServer();
    XephyrServer(const XephyrServer&) = delete;
    XephyrServer& operator=(const XephyrServer&) = delete;

    const std::string& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    int width_;
    int height_;
};

// A temporary folder with the settings file in XDG_CONFIG_HOME/mosaira and a
// photo folder holding the chosen sample photos (or none).
class SaverHome {
public:
    enum class Photos { Empty, Coffee, Astronaut, Both };

    explicit SaverHome(Photos photos);
    SaverHome(const SaverHome&) = delete;
    SaverHome& operator=(const SaverHome&) = delete;

    const std::string& Path() const { return path_; }
    std::string ConfigHome() const { return path_ + "/config"; }
    std::string PhotoFolder() const { return path_ + "/photos/"; }
    // A file in the home for the process's output or a report.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    TempFolder folder_ {"x11"};
    std::string path_ = folder_.Path();
};

// A process started with posix_spawn, stdin from /dev/null, stdout and
// stderr into outputPrefix.out and .err (nowhere for an empty prefix). Killed (SIGKILL) and reaped when still running at the
// end of its scope.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& outputPrefix);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit code once the process has ended within the timeout, a
    // negative signal number when a signal ended it, nothing while it runs.
    std::optional<int> WaitForExit(Milliseconds timeout);
    void Signal(int signal);
    std::string Stderr() const;
    std::string Stdout() const;

private:
    bool Reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outputPrefix_;
};

// Runs xdotool with the arguments on the display and waits for it (at most
// a few seconds); its exit code.
int Xdotool(const std::string& display, const std::vector<std::string>& args);
// Types UTF-8 text with xdotool. A character outside the keymap is typed
// through a keycode xdotool remaps for it; a busy client may read the key
// after the next remap, so such characters go one at a time, with a pause
// after each. Its exit code.
int XdotoolType(const std::string& display, const std::string& text);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    long Area() const { return static_cast<long>(width) * height; }
    bool operator==(const Rect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// A glyph pixel: red and blue equal (within what 5- or 6-bit channels
// round them to), green clearly above them. The faded and the darkest
// glyphs do not count.
bool IsGreenGlyph(const Rgb& pixel);

// The root window's pixels as 8-bit components, whatever the depth.
class Screenshot {
public:
    Screenshot() = default;
    Screenshot(int width, int height, std::vector<Rgb> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels))
    {
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }
    const Rgb& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Green glyph pixels in the part of the area that is on the screen;
    // with an exclusion, those outside it.
    long CountGreen(const Rect& area, const std::optional<Rect>& excluded = std::nullopt) const;
    // Pixels neither black nor green glyph pixels: the photo itself, the
    // root's pattern, faded glyphs.
    long CountOther(const Rect& area) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// What the display says about a window.
struct WindowFacts {
    unsigned long window = 0;
    unsigned long parent = 0;
    Rect onScreen;  // root coordinates
    bool overrideRedirect = false;
    bool viewable = false;
    std::string title;
};

// An Xlib connection of the test's own to the virtual display.
// The WM_CLASS class of a window; empty when it has none (or for 0).
std::string ClassOf(_XDisplay* display, unsigned long window);

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return display_ != nullptr; }
    _XDisplay* Get() const { return display_; }

    // A mapped top-level window, black, at (x, y) (no window manager moves
    // it); its number.
    unsigned long CreateWindow(const Rect& where);
    void DestroyWindow(unsigned long window);
    bool WindowExists(unsigned long window);

    bool WindowOfClassExists(const std::string& className) { return FindWindowOfClass(className) != 0; }
    // The first window of the WM_CLASS class in the tree; 0 when none.
    unsigned long FindWindowOfClass(const std::string& className);
    std::optional<WindowFacts> Describe(unsigned long window);
    // The children of the root that are mapped and viewable.
    std::vector<WindowFacts> ViewableTopLevels();
    Screenshot ReadScreen();

    // Tries to grab the pointer or the keyboard for the root window and lets
    // go at once: the X grab status (GrabSuccess, AlreadyGrabbed, ...).
    int TryGrabPointer();
    int TryGrabKeyboard();

private:
    _XDisplay* display_ = nullptr;
};

// The saver program and its sample photos, as the build names them.
std::string MosairaProgram();
std::string SampleDir();

// The environment of a saver on the display: DISPLAY (left out when
// empty), HOME and XDG_CONFIG_HOME in the home, PATH, and the extras.
std::vector<std::string> SaverEnvironment(const std::string& display, const SaverHome& home,
                                          const std::vector<std::string>& extra = {});

// One Xvfb for every test of a suite (800 x 600 x 24); each test gets its
// own Xlib client and takes care that no saver of its own outlives it.
class XvfbFixture : public ::testing::Test {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static const std::string& DisplayName();
    XClient& Client() { return *client_; }

    // Starts mosaira with the arguments on this suite's display.
    std::unique_ptr<Process> StartSaver(const SaverHome& home, const std::vector<std::string>& args,
                                        const std::vector<std::string>& extraEnvironment = {});
    // Until a window of the class MOSAIRA.gwp exists on the display.
    bool WaitForSaverWindow(Milliseconds timeout = Milliseconds(5000));
    // Until the full-screen saver holds the pointer grab: by then it has
    // taken its start position and shows its window.
    bool WaitForGrab(Milliseconds timeout = Milliseconds(5000));
    int Xdo(const std::vector<std::string>& args) { return Xdotool(DisplayName(), args); }

private:
    static std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XClient> client_;
};

}  // namespace x11test
