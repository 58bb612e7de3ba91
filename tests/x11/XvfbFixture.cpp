// The virtual display and the processes around the saver under test. Every
// wait polls with a bound, so a saver that hangs fails a test instead of
// stalling the run, and every process started here is reaped here.
#include "XvfbFixture.h"

#include "FileContent.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to a server that SpawnServer starts with an empty environment list, so that it inherits
// the test run's own variables.
extern char** environ;

namespace x11test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds the null-terminated pointer array that the spawn calls take for argv and envp. The
// pointers lead into the strings of texts, so that vector must outlive the spawn call and must not
// grow or change in between.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Windows vanish while the tree is walked and savers destroy host windows
// under the test's feet: such errors are expected, not fatal.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores this value. Returning at all is what matters: the default handler would end the
    // test process, while this way the failed call reports the failure to its caller.
    return 0;
}

// A component under a TrueColor mask, scaled to 0..255.
int Component(unsigned long pixel, unsigned long mask)
{
    // An empty mask has no lowest set bit to shift to and would make top zero, a division by zero
    // below.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // With the mask 0xF800 the shift is 11, bits is 5 and top is 31, so a full component gives 31
    // * 255 / 31 = 255 and a component of 16 gives 131.
    const unsigned long top = (1UL << bits) - 1;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

// Searches depth first, testing the window itself before its children, and returns the first match
// or 0. The class part of WM_CLASS is compared, not the instance name.
Window FindClass(Display* display, Window window, const std::string& className, int depthLeft)
{
    XClassHint hint {};
    if (XGetClassHint(display, window, &hint) != 0) {
        const bool match = hint.res_class != nullptr && className == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match) {
            return window;
        }
    }
    // At zero the window itself has been tested but its children are left out.
    if (depthLeft == 0) {
        return 0;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The window may have gone since its parent listed it. The 0 lets the caller carry on with the
    // next sibling.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    // A match ends the loop through found rather than by a return, so that the child list is still
    // freed.
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = FindClass(display, children[i], className, depthLeft - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// false means that its last test failed. A condition may have side effects, as the ones that reap
// a process do; it is not called again after it has returned true.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(20));
    }
}

// ---------------------------------------------------------------- XvfbServer

namespace {

// Starts an X server that tells its display number through -displayfd; the
// number (":N"), empty when it did not come up.
std::string SpawnServer(std::vector<std::string> args, const std::vector<std::string>& environment, pid_t& pid)
{
    // Set before anything can fail, so that StopServer does nothing after an early return.
    pid = -1;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::string();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec: the server gets exactly this one end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // The options go right behind the program name, so args must not be empty. The insertion moves
    // the strings and therefore has to come before Pointers takes their addresses.
    args.insert(args.begin() + 1, {"-displayfd", "3"});
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    if (!env.empty()) {
        envp = Pointers(env);
    }
    const int result =
        posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the write end closed here the server holds the last one. If it dies early, read reports
    // end of file at once instead of the loop running to its deadline.
    close(fds[1]);
    // The spawn functions return the error number themselves, and pid has no defined value after a
    // failure.
    if (result != 0) {
        pid = -1;
        close(fds[0]);
        return std::string();
    }
    // The server writes its number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + Milliseconds(15000);
    // Each poll lasts at most 100 ms, so the deadline is looked at again even when nothing
    // arrives. A timeout and an interrupted poll both simply go round once more.
    while (Clock::now() < deadline) {
        pollfd fd {fds[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        // End of file or an error: the server closed its end, usually by exiting, and no more
        // digits will come.
        if (got <= 0) {
            break;
        }
        // The number may arrive in pieces; only the newline tells that it is complete.
        number.append(buffer, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) {
            break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) {
        number.pop_back();
    }
    // The text "99\n" has become "99" and is returned as ":99". When the result is empty although
    // the spawn worked, pid stays set, so the owner's destructor still stops the process.
    return number.empty() ? std::string() : ":" + number;
}

// Asks with SIGTERM first and gives the server up to five seconds to end in its own way, then
// kills it. Either path collects the child, so no zombie is left.
void StopServer(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    // The waitpid that returns pid also reaps the child. After that the number may be reused, so
    // the kill below must happen only when this wait failed.
    const bool ended = WaitUntil([&]() { return waitpid(pid, &status, WNOHANG) == pid; }, Milliseconds(5000));
    if (!ended) {
        kill(pid, SIGKILL);
        // May block without a bound on time, because SIGKILL cannot be caught or ignored.
        waitpid(pid, &status, 0);
    }
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, int depth) : width_(width), height_(height), depth_(depth)
{
    // A size of 800 by 600 at depth 24 becomes "800x600x24". The -noreset option keeps the server
    // from resetting when its last client leaves, which happens whenever a test closes its only
    // connection. A failed start shows as an empty name, not as an exception.
    name_ = SpawnServer({"Xvfb", "-screen", "0",
                         std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
                         "-nolisten", "tcp", "-noreset"},
                        {}, pid_);
}

XvfbServer::~XvfbServer()
{
    StopServer(pid_);
}

// ------------------------------------------------------------- XephyrServer

XephyrServer::XephyrServer(const std::string& hostDisplay, int headWidth, int headHeight, int heads)
    : width_(headWidth * heads), height_(headHeight)
{
    std::vector<std::string> args = {"Xephyr"};
    // One -screen option for each head, which +xinerama joins into one screen. Two heads of
    // 800x600 give the width_ 1600 and the height_ 600 set above.
    for (int i = 0; i < heads; ++i) {
        args.insert(args.end(), {"-screen", std::to_string(headWidth) + "x" + std::to_string(headHeight)});
    }
    args.insert(args.end(), {"+xinerama", "-nolisten", "tcp", "-noreset"});
    const char* path = std::getenv("PATH");
    // DISPLAY names the host server on which Xephyr opens its own window, so that server must be
    // up before this one starts. The list is not empty, so nothing else is inherited.
    name_ = SpawnServer(args, {"DISPLAY=" + hostDisplay, std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")},
                        pid_);
}

XephyrServer::~XephyrServer()
{
    StopServer(pid_);
}

// ----------------------------------------------------------------- SaverHome

SaverHome::SaverHome(Photos photos)
{
    fs::create_directories(ConfigHome() + "/mosaira");
    fs::create_directories(PhotoFolder());
    std::vector<std::string> names;
    if (photos == Photos::Coffee || photos == Photos::Both) {
        names.push_back("coffee.png");
    }
    if (photos == Photos::Astronaut || photos == Photos::Both) {
        names.push_back("astronaut.png");
    }
    for (const std::string& name : names) {
        // The name is appended without a slash, which relies on PhotoFolder ending in one. A
        // missing sample or an existing target makes copy_file throw. With neither photo chosen
        // the folder stays empty, but the settings still name it.
        fs::copy_file(SampleDir() + "/" + name, PhotoFolder() + name);
    }
    // The settings line: the folder with its closing separator, then CR LF.
    std::ofstream settings(ConfigHome() + "/mosaira/mosaira.T2I", std::ios::binary);
    settings << PhotoFolder() << "\r\n";
}

// ------------------------------------------------------------------- Process

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::string& outputPrefix)
    : outputPrefix_(outputPrefix)
{
    // No prefix: the output is not wanted.
    const std::string out = outputPrefix.empty() ? "/dev/null" : outputPrefix + ".out";
    const std::string err = outputPrefix.empty() ? "/dev/null" : outputPrefix + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // An existing file is truncated, so two processes that share a prefix would overwrite each
    // other's output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argvTexts = {program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    // This is the whole environment of the child; nothing is inherited from the test run. Both
    // text vectors are locals that live until the spawn call has returned, as their pointer arrays
    // need.
    std::vector<std::string> envTexts = environment;
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<char*> envp = Pointers(envTexts);
    // A bare name is looked up in PATH; a path is run as it is.
    const int result = program.find('/') == std::string::npos
                           ? posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                           : posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The mark of a process that never started. The other methods test for it, because kill and
    // waitpid take -1 to mean a whole set of processes.
    if (result != 0) {
        pid_ = -1;
    }
}

// A process still running at the end of its scope is killed and then waited for without a time
// limit. Once status_ is set the pid has been reaped and may belong to another process, so it must
// not be signalled.
Process::~Process()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
}

// Collects the exit status once and keeps it, since waitpid can deliver it only one time. With
// WNOHANG it returns at once, with 0 it blocks until the process ends. Callers must make sure that
// pid_ is positive: waitpid with -1 would collect some other child.
bool Process::Reap(int options)
{
    if (status_) {
        return true;
    }
    int status = 0;
    pid_t got = 0;
    do {
        got = waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    // Zero means that the process is still running under WNOHANG, and -1 that waitpid failed.
    // Neither leaves a status behind.
    if (got != pid_) {
        return false;
    }
    // An exit with code 3 is kept as 3 and a death by SIGKILL as -9, so a negative value always
    // means a signal.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
}

// Asking also reaps a process that has just ended, which is why this is not const and why status_
// may be set afterwards.
bool Process::Running()
{
    return pid_ > 0 && !Reap(WNOHANG);
}

// Gives the exit code or the negative signal number, and nothing when the process never started or
// is still running at the timeout. A timeout does not end the process; it can be waited for again
// or signalled.
std::optional<int> Process::WaitForExit(Milliseconds timeout)
{
    if (pid_ <= 0) {
        return std::nullopt;
    }
    WaitUntil([&]() { return Reap(WNOHANG); }, timeout);
    return status_;
}

void Process::Signal(int signal)
{
    if (pid_ > 0 && !status_) {
        kill(pid_, signal);
    }
}

// Reads the file as it stands, so the text may be incomplete while the process still runs. Without
// a prefix the output went to /dev/null and the result is empty.
std::string Process::Stderr() const
{
    return outputPrefix_.empty() ? std::string() : ReadText(outputPrefix_ + ".err");
}

std::string Process::Stdout() const
{
    return outputPrefix_.empty() ? std::string() : ReadText(outputPrefix_ + ".out");
}

int Xdotool(const std::string& display, const std::vector<std::string>& args)
{
    const char* path = std::getenv("PATH");
    Process xdotool("xdotool", args,
                    {"DISPLAY=" + display, std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")},
                    "");
    if (!xdotool.Started()) {
        // -1000 stands for a failed start and -1001 below for a timeout. Both lie well outside the
        // exit codes and negated signal numbers that WaitForExit returns. After a timeout the
        // destructor kills xdotool.
        return -1000;
    }
    const std::optional<int> code = xdotool.WaitForExit(Milliseconds(5000));
    return code.value_or(-1001);
}

namespace {

// xdotool maps a character outside the keymap onto a spare keycode for its
// key press and maps the keycode back afterwards; a slow client (the
// sanitizer build) that reads the press after that sees another key or
// none. A longer delay around such a key gives it time to read the press
// first.
constexpr const char* kRemappedKeyDelay = "120";

// xdotool reads its text in the locale's encoding: UTF-8, so that any
// character can be typed.
int XdotoolTypeRun(const std::string& display, const std::string& text, const char* delay = "4")
{
    // XdotoolType passes an empty run when the text starts with a non-ASCII character or has two
    // in a row; that counts as success without starting a process.
    if (text.empty()) {
        return 0;
    }
    const char* path = std::getenv("PATH");
    Process xdotool("xdotool", {"type", "--delay", delay, text},
                    {"DISPLAY=" + display, "LANG=C.UTF-8",
                     std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")},
                    "");
    return xdotool.Started() ? xdotool.WaitForExit(Milliseconds(5000)).value_or(-1001) : -1000;
}

}  // namespace

// Types runs of ASCII at the short delay and every other character alone at the long one. The text
// "aéb" becomes three xdotool calls: "a", "é" and "b". The first status other than 0 ends the
// typing and is returned, with the earlier parts already typed.
int XdotoolType(const std::string& display, const std::string& text)
{
    std::string ascii;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 character gives its length: 0xC3 starts two bytes, 0xE2 three
        // and 0xF0 four. The text must be well-formed, as the bytes that follow are not checked.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1) {
            ascii += text[i++];
            continue;
        }
        // The collected ASCII has to be typed before the special character, or the order of the
        // text would change.
        if (const int status = XdotoolTypeRun(display, ascii); status != 0) {
            return status;
        }
        ascii.clear();
        if (const int status = XdotoolTypeRun(display, text.substr(i, length), kRemappedKeyDelay); status != 0) {
            return status;
        }
        // Gives the client time to deal with the remapped key before the next run types anything.
        std::this_thread::sleep_for(Milliseconds(250));
        i += length;
    }
    return XdotoolTypeRun(display, ascii);
}

// ---------------------------------------------------------------- Screenshot

bool IsGreenGlyph(const Rgb& pixel)
{
    // Green must lead red by more than 30 while red and blue stay within 8 of each other. So (100,
    // 131, 108) passes, (100, 130, 100) just fails, and cyan (0, 255, 255) fails because of its
    // blue.
    return pixel.g > pixel.r + 30 && std::abs(pixel.r - pixel.b) <= 8;
}

long Screenshot::CountGreen(const Rect& area, const std::optional<Rect>& excluded) const
{
    long count = 0;
    // The area is clipped to the picture, with right and bottom exclusive: x = -10 with a width of
    // 30 covers columns 0 to 19. An area wholly outside leaves the loops empty and the count 0.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width_);
    const int bottom = std::min(area.y + area.height, height_);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (excluded && excluded->Contains(x, y)) {
                continue;
            }
            count += IsGreenGlyph(At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Counts what is neither pure black nor glyph green. Only exact black is left out, so (1, 1, 1)
// counts, and so does a dim green such as (0, 20, 0) that misses the glyph threshold.
long Screenshot::CountOther(const Rect& area) const
{
    long count = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, height_); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, width_); ++x) {
            const Rgb& p = At(x, y);
            const bool black = p.r == 0 && p.g == 0 && p.b == 0;
            count += !black && !IsGreenGlyph(p) ? 1 : 0;
        }
    }
    return count;
}

// ------------------------------------------------------------------- XClient

XClient::XClient(const std::string& display)
{
    // The handler applies to the whole process, not to one connection, and the methods below
    // depend on it: a request for a vanished window then returns a failure instead of ending the
    // test.
    XSetErrorHandler(IgnoreXError);
    // Null when the connection fails. The other methods use display_ unchecked, so callers must
    // confirm the connection first.
    display_ = XOpenDisplay(display.c_str());
}

XClient::~XClient()
{
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

unsigned long XClient::CreateWindow(const Rect& where)
{
    const int screen = DefaultScreen(display_);
    const Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), where.x, where.y,
                                              static_cast<unsigned>(where.width), static_cast<unsigned>(where.height),
                                              0, BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window);
    // Waits until the server has handled the requests. Without it they could still sit in Xlib's
    // buffer when another client is given the window's id.
    XSync(display_, False);
    return window;
}

void XClient::DestroyWindow(unsigned long window)
{
    XDestroyWindow(display_, window);
    // Besides sending the request, this makes an error for an already destroyed window arrive
    // here, where the handler drops it.
    XSync(display_, False);
}

bool XClient::WindowExists(unsigned long window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

unsigned long XClient::FindWindowOfClass(const std::string& className)
{
    // Looks at the root window and up to four levels below it.
    return FindClass(display_, DefaultRootWindow(display_), className, 4);
}

// Gathers the facts through several requests, and the window may vanish between them. Only a
// failure of the first gives an empty result; a later one leaves its field at the starting value.
std::optional<WindowFacts> XClient::Describe(unsigned long window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return std::nullopt;
    }
    WindowFacts facts;
    facts.window = window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0) {
        facts.parent = parent;
        if (children != nullptr) {
            XFree(children);
        }
    }
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root to get the place on screen.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    facts.onScreen = {x, y, attributes.width, attributes.height};
    facts.overrideRedirect = attributes.override_redirect != 0;
    facts.viewable = attributes.map_state == IsViewable;
    char* name = nullptr;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
        facts.title = name;
        XFree(name);
    }
    return facts;
}

// Takes only direct children of the root, in the order XQueryTree gives them, from the bottom of
// the stack to the top. Windows that are unmapped or vanish during the walk are skipped.
std::vector<WindowFacts> XClient::ViewableTopLevels()
{
    std::vector<WindowFacts> result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return result;
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::optional<WindowFacts> facts = Describe(children[i]);
        if (facts && facts->viewable) {
            result.push_back(*facts);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

Screenshot XClient::ReadScreen()
{
    const int screen = DefaultScreen(display_);
    const int width = DisplayWidth(display_, screen);
    const int height = DisplayHeight(display_, screen);
    // Reading from the root includes the visible parts of the windows on it, so the picture shows
    // what the screen shows.
    XImage* image = XGetImage(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    Visual* visual = DefaultVisual(display_, screen);
    const bool trueColor = visual->c_class == TrueColor || visual->c_class == DirectColor;
    // Colour-mapped displays: each pixel value looked up once.
    std::map<unsigned long, Rgb> mapped;
    std::vector<Rgb> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Pixels are stored row by row: at a width of 800 the pixel (5, 2) has the index 1605.
            Rgb& out = pixels[static_cast<std::size_t>(y) * width + x];
            if (trueColor) {
                out = {Component(pixel, visual->red_mask), Component(pixel, visual->green_mask),
                       Component(pixel, visual->blue_mask)};
                continue;
            }
            // XQueryColor is a round trip to the server, far too slow to make for each pixel of a
            // screen.
            auto found = mapped.find(pixel);
            if (found == mapped.end()) {
                XColor colour {};
                colour.pixel = pixel;
                XQueryColor(display_, DefaultColormap(display_, screen), &colour);
                // X colours have 16 bits per component; the upper eight give 0..255, so 65535
                // becomes 255.
                found = mapped.emplace(pixel, Rgb {colour.red >> 8, colour.green >> 8, colour.blue >> 8}).first;
            }
            out = found->second;
        }
    }
    XDestroyImage(image);
    return Screenshot(width, height, std::move(pixels));
}

std::string ClassOf(Display* display, unsigned long window)
{
    XClassHint hint {};
    // Window 0 is turned away before any request is made. It gives the same empty text as a window
    // without a class.
    if (window == 0 || XGetClassHint(display, window, &hint) == 0) {
        return "";
    }
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

// Probes whether another client holds the pointer: AlreadyGrabbed says so. A grab that succeeds is
// given back at once, and the XSync makes sure the release has reached the server, since the saver
// under test could not take the pointer before that.
int XClient::TryGrabPointer()
{
    const int status = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) {
        XUngrabPointer(display_, CurrentTime);
    }
    XSync(display_, False);
    return status;
}

// The same probe for the keyboard, which X grabs separately from the pointer.
int XClient::TryGrabKeyboard()
{
    const int status =
        XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) {
        XUngrabKeyboard(display_, CurrentTime);
    }
    XSync(display_, False);
    return status;
}

// ------------------------------------------------------------------ fixture

std::string MosairaProgram()
{
    return MOSAIRA_PROGRAM;
}

std::string SampleDir()
{
    return MOSAIRA_SAMPLE_DIR;
}

std::vector<std::string> SaverEnvironment(const std::string& display, const SaverHome& home,
                                          const std::vector<std::string>& extra)
{
    // Built from scratch, so the saver sees the home of the test and not that of the user. An
    // empty display leaves DISPLAY out altogether, which is different from setting it to an empty
    // value.
    std::vector<std::string> environment = {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.ConfigHome(),
                                            "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    if (!display.empty()) {
        environment.push_back("DISPLAY=" + display);
    }
    // A sanitizer build's program keeps the test run's sanitizer settings
    // (leak suppressions for the toolkit among them).
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    // Extra entries are appended, not merged: one that repeats a name from above becomes a second
    // entry beside it.
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

std::unique_ptr<XvfbServer> XvfbFixture::server_;

void XvfbFixture::SetUpTestSuite()
{
    // GoogleTest calls this once for the suite, so its tests share one server. A failed start is
    // not reported here but by the assertion in SetUp.
    server_ = std::make_unique<XvfbServer>(kWidth, kHeight, 24);
}

void XvfbFixture::TearDownTestSuite()
{
    server_.reset();
}

const std::string& XvfbFixture::DisplayName()
{
    // Valid only between SetUpTestSuite and TearDownTestSuite, as server_ is not checked.
    return server_->Name();
}

void XvfbFixture::SetUp()
{
    ASSERT_TRUE(server_ != nullptr && !server_->Name().empty()) << "Xvfb did not start";
    // A failed assertion above returns before this line and leaves client_ null. GoogleTest still
    // runs TearDown then, which is why TearDown tests the pointer.
    client_ = std::make_unique<XClient>(DisplayName());
    ASSERT_TRUE(client_->Connected()) << "cannot connect to " << DisplayName();
    // Each test starts with the pointer at the centre, where it wants it.
    ASSERT_EQ(Xdo({"mousemove", std::to_string(kWidth / 2), std::to_string(kHeight / 2)}), 0);
}

void XvfbFixture::TearDown()
{
    // The savers of the test are gone by now (their scope has ended); the
    // next test's saver must not find their windows and take itself for a
    // second start.
    if (client_ && client_->Connected()) {
        EXPECT_TRUE(WaitUntil([&]() { return !client_->WindowOfClassExists("MOSAIRA.gwp"); }, Milliseconds(5000)))
            << "a saver window outlived its process";
    }
    client_.reset();
}

std::unique_ptr<Process> XvfbFixture::StartSaver(const SaverHome& home, const std::vector<std::string>& args,
                                                 const std::vector<std::string>& extraEnvironment)
{
    // Counts over the whole test process, so savers sharing one home write to separate files, such
    // as saver1.err and saver2.err.
    static int serial = 0;
    auto process = std::make_unique<Process>(MosairaProgram(), args,
                                             SaverEnvironment(DisplayName(), home, extraEnvironment),
                                             home.File("saver" + std::to_string(++serial)));
    // A failure is recorded but the object is still returned; its methods cope with a process that
    // never started.
    EXPECT_TRUE(process->Started()) << "cannot start " << MosairaProgram();
    return process;
}

bool XvfbFixture::WaitForSaverWindow(Milliseconds timeout)
{
    return WaitUntil([&]() { return Client().WindowOfClassExists("MOSAIRA.gwp"); }, timeout);
}

bool XvfbFixture::WaitForGrab(Milliseconds timeout)
{
    // The pointer is awaited first, and the keyboard only if that succeeded. Each wait has the
    // full timeout, so the call can take about twice that long.
    return WaitUntil([&]() { return Client().TryGrabPointer() == AlreadyGrabbed; }, timeout) &&
           WaitUntil([&]() { return Client().TryGrabKeyboard() == AlreadyGrabbed; }, timeout);
}

}  // namespace x11test
