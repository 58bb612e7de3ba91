// lock_soak PID [MINUTES [KILL_EVERY_S]]: watches a locked saver on $DISPLAY
// (PID: the locker, the process "mosaira /s" became) for MINUTES (60 unless
// given), killing its drawing process every KILL_EVERY_S seconds (60 unless
// given; 0 never). Twice a second it checks that the lock holds: the locker
// runs, no other client can grab the keyboard, the topmost window is the
// saver's and no pixel of the window this tool mapped under it shows. Once
// a minute it prints the locker's resident memory, its open descriptors,
// the drawing process and the checks that failed; at the end the locker's
// CPU time over the run.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Watches the locker from two sides: the /proc readers supply the figures of the minute table and
// find the process to kill, while the X helpers answer the checks made over one display
// connection. main first maps a magenta window at the bottom of the stack, whose colour the screen
// check then looks for. Each pass kills the drawing process if that is due, then checks that the
// locker lives, then tests the lock. Totals build up in main and decide the exit code.
std::string Proc(pid_t pid, const char* what)
{
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// Reads the file word by word until the VmRSS label, whose next word is the figure in kB. Gives -1
// when there is no such label, as when the process has gone.
long ResidentKb(pid_t pid)
{
    std::ifstream status(Proc(pid, "status"));
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

int Descriptors(pid_t pid)
{
    DIR* folder = opendir(Proc(pid, "fd").c_str());
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = readdir(folder)) {
        // Skips "." and ".."; the other entries are named by descriptor number.
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(folder);
    return count;
}

double CpuSeconds(pid_t pid)
{
    std::ifstream stat(Proc(pid, "stat"));
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself hold spaces or parentheses, so fields can be
    // counted reliably only after the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    // After the name: state is field 3; utime and stime are fields 14, 15.
    const char* p = text.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    // Eleven steps, each to just past the next space, lead from field 3 to field 14.
    for (int field = 3; field < 14; ++field) {
        p = std::strchr(p, ' ') + 1;
    }
    std::sscanf(p, "%llu %llu", &utime, &stime);
    // Both times are in clock ticks: at 100 ticks a second, 250 + 50 ticks are 3 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Finds the child by its command line and gives 0 when none matches, which the table prints as it
// is. The arguments in cmdline are separated by NUL bytes; the string keeps them all, so the
// search reaches past the first argument.
pid_t DrawingProcess(pid_t locker)
{
    std::ifstream children("/proc/" + std::to_string(locker) + "/task/" + std::to_string(locker) + "/children");
    pid_t child = 0;
    while (children >> child) {
        std::ifstream command(Proc(child, "cmdline"));
        const std::string text((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
        if (text.find("--draw-for-lock") != std::string::npos) {
            return child;
        }
    }
    return 0;
}

bool TopIsTheSavers(Display* display)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool saver = false;
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) != 0 && count > 0) {
        // XQueryTree lists children from bottom to top, so the walk starts at the end. Unviewable
        // windows are passed over; the first viewable one decides, and one without a class counts
        // as not the saver's.
        for (unsigned i = count; i-- > 0 && !saver;) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
                continue;
            }
            XClassHint hint {};
            if (XGetClassHint(display, children[i], &hint) != 0) {
                saver = hint.res_class != nullptr && std::strcmp(hint.res_class, "MOSAIRA.gwp") == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            break;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return saver;
}

// Tests by trying: the grab succeeds only while no other client holds the keyboard. It must be
// released at once, or this tool would itself keep the locker from taking the keyboard; XSync
// makes sure the server has handled the release before the next step.
bool KeyboardFree(Display* display)
{
    const int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) {
        XUngrabKeyboard(display, CurrentTime);
    }
    XSync(display, False);
    return status == GrabSuccess;
}

// Pixels of the tool's own magenta window on the screen, every 8th one.
long DesktopPixels(Display* display)
{
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    long count = 0;
    for (int y = 0; y < height; y += 8) {
        for (int x = 0; x < width; x += 8) {
            // The mask drops bits above the 24 colour bits, which may be set in a 32-bit pixel.
            // The colour must stay the same as the background pixel set in main. On an 800 x 600
            // screen this looks at 100 x 75 = 7500 pixels.
            count += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFF00FF ? 1 : 0;
        }
    }
    XDestroyImage(image);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const pid_t locker = argc > 1 ? static_cast<pid_t>(std::atol(argv[1])) : 0;
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 60;
    const int killEvery = argc > 3 ? std::atoi(argv[3]) : 60;
    Display* display = XOpenDisplay(nullptr);
    // Signal 0 delivers nothing and only tells whether the process can be signalled. The test for
    // locker <= 0 has to come first, since kill takes such numbers as process groups; text that is
    // not a number becomes 0 and ends here too.
    if (display == nullptr || locker <= 0 || kill(locker, 0) != 0 || minutes < 1 || killEvery < 0) {
        std::fprintf(stderr, "lock_soak PID [MINUTES [KILL_EVERY_S]]: a running locker and $DISPLAY are needed\n");
        return 2;
    }
    XSetWindowAttributes attributes {};
    // Keeps a window manager from moving, framing or restacking the window.
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF00FF;
    const Window desktop = XCreateWindow(display, DefaultRootWindow(display), 0, 0,
                                         static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                                         static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))), 0,
                                         CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                         &attributes);
    XMapWindow(display, desktop);
    // A new window starts above its siblings, so unlowered it could cover the saver and fail the
    // checks. The XSync after it has the server finish both requests before the first check.
    XLowerWindow(display, desktop);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const double cpuStart = CpuSeconds(locker);
    long failures = 0, checks = 0, kills = 0;
    std::printf("minute  rss_kb  fds  drawing  kills  failed_checks\n");
    // Runs once more than there are minutes, so that the last row shows the final totals: 60
    // minutes print rows 0 to 60.
    for (int minute = 0; minute <= minutes; ++minute) {
        std::printf("%6d  %6ld  %3d  %7d  %5ld  %ld\n", minute, ResidentKb(locker), Descriptors(locker),
                    static_cast<int>(DrawingProcess(locker)), kills, failures);
        // Output sent to a file is buffered in blocks; flushing lets each row be read while the
        // run goes on.
        std::fflush(stdout);
        if (minute == minutes) {
            break;
        }
        for (int half = 0; half < 120; ++half) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Compares the kills due by the clock with those done: with 60 seconds between kills,
            // 125 seconds make 2 due, so a count of 1 leads to another. Where no drawing process
            // is found the count stays, and the next pass tries again. The checks below follow
            // right after the kill, while the drawing process may still be missing.
            if (killEvery > 0 && half > 0 && static_cast<long>(seconds) / killEvery > kills) {
                const pid_t drawing = DrawingProcess(locker);
                if (drawing > 0 && kill(drawing, SIGKILL) == 0) {
                    ++kills;
                }
            }
            ++checks;
            if (kill(locker, 0) != 0) {
                std::printf("the locker ended\n");
                return 1;
            }
            // A pass counts as one failure however many conditions fail. The screen is read last,
            // and only when the first two hold.
            if (KeyboardFree(display) || !TopIsTheSavers(display) || DesktopPixels(display) > 0) {
                ++failures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // The start value is taken off, so CPU time used before the run does not count. The share
    // printed is of one processor: 1.8 s over 3600 s gives 0.050 %.
    const double cpu = CpuSeconds(locker) - cpuStart;
    std::printf("locker CPU %.2f s over %.0f s (%.3f %%); %ld checks, %ld failed; %ld drawing processes killed\n", cpu,
                wall, 100.0 * cpu / wall, checks, failures, kills);
    XDestroyWindow(display, desktop);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}
