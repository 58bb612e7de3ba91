// The running saver window, on any window system: the screens set up at
// creation, a tick of them per timer period, input turned into close
// requests, the password prompt and messages over the rain (PasswordPrompt),
// and how it ended.
#include "shell/SaverWindow.h"

#include "imaging/ColorImage.h"
#include "lock/LockView.h"
#include "lock/PasswordCheck.h"
#include "lock/PasswordPrompt.h"
#include "lock/SaverClose.h"
#include "lock/SystemTexts.h"
#include "platform/Clock.h"
#include "platform/SecretMemory.h"
#include "platform/Surface.h"
#include "platform/TextEncoding.h"
#include "rain/FrameDriver.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"
#include "shell/ModeSwitch.h"
#include "shell/SaverScreens.h"

#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBoxWidth = 432;
constexpr int kBoxHeight = 96;
constexpr int kBoxMargin = 16;
constexpr int kNoticeWidth = 600;
constexpr int kNoticeHeight = 32;
constexpr int kNoticeMargin = 8;

// A box drawn over the running saver: two lines of Shift-JIS text, centred
// on an area of the surface (a monitor), presented after every tick so that
// the rain behind it never covers it.
void DrawBox(Surface* surface, const WindowSession::Area& area, const char* first, const char* second)
{
    ColorImage box;
    const int w = std::min(kBoxWidth, area.width);
    const int h = std::min(kBoxHeight, area.height);
    if (!box.Create(w, h, 24)) {
        return;
    }
    box.FillRect(0, 0, w - 1, h - 1, 20, 160, 20);
    box.FillRect(2, 2, w - 3, h - 3, 8, 8, 8);
    StampText(box, kBoxMargin, kBoxMargin, kCellWidth, kCellHeight, 0, first, 20, 255, 20, kGothicFace);
    if (second[0] != '\0') {
        StampText(box, kBoxMargin, h / 2 + 4, kCellWidth, kCellHeight, 0, second, 20, 255, 20, kGothicFace);
    }
    PresentImage(surface, box, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h);
}

// A line at the foot of the locked saver (of a monitor), over the rain, for
// as long as the saver cannot hold the keyboard and the pointer.
void DrawNotice(Surface* surface, const WindowSession::Area& area, const char* text)
{
    ColorImage line;
    const int w = std::min(kNoticeWidth, area.width);
    const int h = std::min(kNoticeHeight, area.height);
    if (!line.Create(w, h, 24)) {
        return;
    }
    line.FillRect(0, 0, w - 1, h - 1, 8, 8, 8);
    StampText(line, kNoticeMargin, kNoticeMargin, kCellWidth, kCellHeight, 0, text, 255, 200, 20, kGothicFace);
    PresentImage(surface, line, area.x, area.y + area.height - h, w, h);
}

// Where the process's CPU time and the ticks' lateness are written when
// MOSAIRA_TICK_REPORT names a file: for measuring the saver, not for users.
void ReportTicks(const WindowSession& session, double wallMs)
{
    const char* path = std::getenv("MOSAIRA_TICK_REPORT");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "wall_ms %.1f\ncpu_ms %.1f\nticks %llu\nlatest_tick_ms %.2f\n", wallMs, ProcessCpuMs(),
                 static_cast<unsigned long long>(session.Ticks()), session.LatestTickMs());
    std::fclose(file);
}


// The saver while its window is up: its screens and, for the full-screen
// saver, the close request (SaverClose) with, while the password is on, the
// prompt and the messages over the rain. Drawing for the locker, it shows
// what the locker tells it over the rain and tells the locker it is alive.
class RunningSaver final : public PromptWindow {
public:
    RunningSaver(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                 const PasswordSetting& setting, bool locking, int tickMs, LockerLink* locker)
        : session_(session),
          kind_(kind),
          locking_(locking),
          tickMs_(tickMs),
          locker_(locker),
          // The full-screen saver, the root window and the locker's
          // window over the whole screen draw one mosaic a monitor.
          perMonitor_(engineMode == kModeSaver &&
                      (kind == WindowKind::Saver || locker != nullptr ||
                       (kind == WindowKind::Hosted && host == session.Root()))),
          screens_(session, engine, engineMode),
          close_(session, *this, setting, locking)
    {
    }

    // Starts the screens and, for the full-screen saver, takes the input.
    void Start()
    {
        screens_.Start(perMonitor_, MillisecondClock());
        if (kind_ == WindowKind::Saver) {
            close_.Start();
        }
    }

    void Run()
    {
        session_.RunLoop(
            tickMs_, [this]() { return Tick(); }, [this](const InputEvent& event) { OnInput(event); },
            [this]() { return Closing(); });
    }

    void Stop() { screens_.Stop(); }
    bool Closing() const { return closing_ || close_.Closing(); }
    bool WindowLost() const { return windowLost_ || close_.WindowLost(); }

    // The prompt or a message: a loop of its own inside the saver's, the
    // box drawn over the rain after every tick that presented, on the
    // monitor that held the pointer when it opened.
    void ShowBox(const std::function<PromptBox()>& box, const std::function<void(const InputEvent&)>& input,
                 const std::function<bool()>& stop) override
    {
        const WindowSession::Area where = PointerArea();
        session_.RunLoop(
            tickMs_,
            [&]() {
                if (!Tick()) {
                    return false;
                }
                const PromptBox shown = box();
                DrawBox(session_.TheSurface(), where, shown.first.c_str(), shown.second.c_str());
                return true;
            },
            input, stop);
        screens_.PresentWhole();
    }

private:
    // Prompts and messages appear on the monitor that holds the pointer.
    WindowSession::Area PointerArea()
    {
        int x = 0, y = 0;
        return screens_.Count() > 1 && session_.PointerPosition(x, y) ? screens_.AreaAt(x, y)
                                                                       : screens_.WholeWindow();
    }

    // One tick of the saver: the frame, and, while the password is on and
    // another program holds the keyboard or the pointer, a line that says
    // so (the session tries the grabs again about once a second). True
    // when the tick presented, at most once per refresh of the display:
    // then the window is shown the Surface, with whatever is drawn over the
    // rain drawn last.
    bool Tick()
    {
        const double now = SteadyMs();
        if (locker_ != nullptr) {
            return LockerTick(now);
        }
        const bool show = screens_.Tick(now);
        if (!locking_ || !show) {
            return show;
        }
        bool changed = false;
        const bool refused = close_.InputRefused(changed);
        if (changed) {
            screens_.PresentWhole();
        }
        if (refused) {
            DrawNotice(session_.TheSurface(), PointerArea(), kGrabRefusedLine);
        }
        return show;
    }

    // Drawing for the locker: the locker's newest view over the rain, and a
    // sign of life to it. A locker gone ends the drawing.
    bool LockerTick(double now)
    {
        locker_->Beat(now);
        std::string line;
        if (!locker_->Latest(line)) {
            closing_ = true;
            return false;
        }
        LockView latest = view_;
        if (!line.empty()) {
            DecodeLockView(line, latest);
        }
        if (!(latest == view_)) {
            if (latest.box && !view_.box) {
                boxArea_ = PointerArea();
            }
            view_ = latest;
            screens_.PresentWhole();
        }
        // Monitors added or taken away within the same screen: the mosaics
        // are laid out again, one a monitor.
        if (now >= nextMonitorLook_) {
            nextMonitorLook_ = now + kMonitorLookMs;
            std::vector<WindowSession::Area> monitors = session_.Monitors();
            if (monitors != monitors_) {
                const bool first = monitors_.empty();
                monitors_ = std::move(monitors);
                if (!first) {
                    screens_.Start(perMonitor_, MillisecondClock());
                }
            }
        }
        const bool show = screens_.Tick(now);
        if (show && view_.notice) {
            DrawNotice(session_.TheSurface(), PointerArea(), kGrabRefusedLine);
        }
        if (show && view_.box) {
            DrawBox(session_.TheSurface(), boxArea_, view_.first.c_str(), view_.second.c_str());
        }
        return show;
    }

    void OnInput(const InputEvent& event)
    {
        if (event.type == InputEvent::Type::Resized) {
            // The host changed the window's size: every cycle starts again
            // at the new size, so the window is always filled.
            screens_.Start(perMonitor_, MillisecondClock());
            return;
        }
        if (kind_ == WindowKind::Saver) {
            close_.OnInput(event);
            return;
        }
        switch (event.type) {
        case InputEvent::Type::WindowGone:
            closing_ = windowLost_ = true;
            break;
        case InputEvent::Type::CloseRequest:
            // The preview closes at once; the host closes a hosted window.
            closing_ = closing_ || kind_ != WindowKind::Hosted;
            break;
        case InputEvent::Type::Key:
            closing_ = closing_ || (kind_ == WindowKind::Standalone && event.quitKey);
            break;
        default:
            break;
        }
    }

    WindowSession& session_;
    WindowKind kind_;
    bool locking_;
    int tickMs_;
    LockerLink* locker_;
    bool perMonitor_;
    SaverScreens screens_;
    SaverClose close_;
    bool closing_ = false;
    bool windowLost_ = false;
    LockView view_;
    WindowSession::Area boxArea_;
    static constexpr double kMonitorLookMs = 1000;
    double nextMonitorLook_ = 0;
    std::vector<WindowSession::Area> monitors_;
};

}  // namespace

bool RunSaverWindow(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error, int& exitCode, const SaverRun& run)
{
    exitCode = kExitClosed;
    // With the password on, the full-screen saver is a screen lock. The
    // setting is read once, when the screen locks: what the file says
    // later changes nothing until the saver ends.
    const PasswordSetting setting = ReadPasswordSetting();
    const bool locking = kind == WindowKind::Saver && setting.MayAsk();
    std::string why;
    if (locking && !session.CanLockScreen(why)) {
        std::fprintf(stderr,
                     "mosaira: the password is on, but %s; lock it with the desktop's own lock instead "
                     "(its lock-screen shortcut, or loginctl lock-session)\n",
                     why.c_str());
        exitCode = kExitCannotLock;
        return true;
    }
    // On Linux the locker takes over (it reads the setting again as it
    // locks); a lock it cannot give is said, never pretended. On Windows
    // the saver locks in this process: its window kept up and grabbed, the
    // password kept out of core files and debuggers.
    if (locking && !BecomeLocker(run.options, why) && !why.empty()) {
        std::fprintf(stderr, "mosaira: the password is on, but the screen cannot be locked: %s\n", why.c_str());
        exitCode = kExitCannotLock;
        return true;
    }
    if (locking) {
        KeepSecretsOutOfDumps();
        session.SetLocked(true);
    }
    if (!session.MakeWindow(kind, host, kWindowClass, error)) {
        return false;
    }
    const double started = SteadyMs();
    RunningSaver saver(session, engine, kind, engineMode, host, setting, locking, run.tickMs, run.locker);
    saver.Start();
    saver.Run();
    ReportTicks(session, SteadyMs() - started);
    saver.Stop();
    // The preview ends with its host and the hosted modes with their
    // window; the full-screen saver ends only on input, so a window that
    // another program took away is reported.
    if (saver.WindowLost() && kind == WindowKind::Saver) {
        std::fputs(locking ? "mosaira: the saver window was destroyed and could not be made again\n"
                           : "mosaira: another program destroyed the saver window\n",
                   stderr);
        exitCode = kExitWindowLost;
    } else if (locking && !saver.Closing() && WindowSession::SignalledToStop()) {
        std::fputs("mosaira: ended by SIGTERM while the screen was locked; no password was given\n", stderr);
        exitCode = kExitTerminatedWhileLocked;
    }
    return true;
}
