// restack_time [RAISES]: how soon a locked saver on $DISPLAY is back on top
// after another client raises a window over it. Maps a window of its own,
// raises it RAISES times (200 unless given), and after each waits until the
// root's topmost child is no longer its window; prints the median and the
// 95th percentile of those times, and how many raises were never answered
// within a second. Start the saver (mosaira /s, with the password on)
// first.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Window TopChild(Display* display)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window top = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) != 0) {
        top = count > 0 ? children[count - 1] : 0;
        XFree(children);
    }
    return top;
}

}  // namespace

int main(int argc, char** argv)
{
    const int raises = argc > 1 ? std::atoi(argv[1]) : 200;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || raises < 1) {
        std::fprintf(stderr, "restack_time: cannot open the display (DISPLAY), or a bad count\n");
        return 1;
    }
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF00FF;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    std::vector<double> times;
    int unanswered = 0;
    for (int i = 0; i < raises; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XRaiseWindow(display, window);
        XSync(display, False);
        const Clock::time_point raised = Clock::now();
        bool answered = false;
        while (Clock::now() - raised < std::chrono::seconds(1)) {
            if (TopChild(display) != window) {
                answered = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (answered) {
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - raised).count());
        } else {
            ++unanswered;
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    if (times.empty()) {
        std::printf("no raise was answered within a second (%d raises)\n", raises);
        return 1;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    std::printf("back on top after a raise: median %.2f ms, 95th percentile %.2f ms (%zu raises; %d unanswered)\n",
                median, p95, times.size(), unanswered);
    return 0;
}
