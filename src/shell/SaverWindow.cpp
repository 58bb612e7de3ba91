// The running saver window, on any window system: the screens set up at
// creation, a tick of them per timer period, input turned into close
// requests, the password prompt and messages over the rain (PasswordPrompt),
// and how it ended.
#include "shell/SaverWindow.h"

#include "imaging/ColorImage.h"
#include "platform/Clock.h"
#include "platform/SecretMemory.h"
#include "platform/Surface.h"
#include "platform/TextEncoding.h"
#include "rain/FrameDriver.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"
#include "shell/ModeSwitch.h"
#include "shell/PasswordCheck.h"
#include "shell/PasswordPrompt.h"
#include "shell/SaverInput.h"
#include "shell/SaverScreens.h"
#include "shell/SystemTexts.h"

#include <cstring>
#include <string>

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


// The saver while its window is up: its screens, the close request and,
// while the password is on, the prompt and the messages over the rain.
class RunningSaver final : public PromptWindow {
public:
    RunningSaver(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                 const PasswordSetting& setting, bool locking, int tickMs)
        : session_(session),
          kind_(kind),
          setting_(setting),
          locking_(locking),
          tickMs_(tickMs),
          // The full-screen saver and the root window draw one mosaic a
          // monitor.
          perMonitor_(engineMode == kModeSaver &&
                      (kind == WindowKind::Saver || (kind == WindowKind::Hosted && host == session.Root()))),
          screens_(session, engine, engineMode),
          input_(kind != WindowKind::Saver, 0, 0)
    {
        closing_.requestClose = [this]() { RequestClose(); };
        dialogs_ = PromptDialogs(*this, closing_);
        service_.authenticate = [this](const char* password, std::string& refusal) {
            return CheckBesideTheLoop(password, refusal);
        };
    }

    // Starts the screens and, for the full-screen saver, takes the input.
    void Start()
    {
        screens_.Start(perMonitor_, MillisecondClock());
        if (kind_ != WindowKind::Saver) {
            return;
        }
        int savedX = 0, savedY = 0;
        session_.PointerPosition(savedX, savedY);
        input_ = SaverInput(false, savedX, savedY);
        grabbed_ = session_.GrabInput();
        if (!grabbed_) {
            std::fputs(locking_ ? "mosaira: the keyboard and the pointer could not be grabbed: input is not locked; "
                                  "still trying\n"
                                : "mosaira: the keyboard and the pointer could not both be grabbed\n",
                       stderr);
        }
    }

    void Run()
    {
        session_.RunLoop(
            tickMs_, [this]() { return Tick(); }, [this](const InputEvent& event) { OnInput(event); },
            [this]() { return closing_.closing; });
    }

    void Stop() { screens_.Stop(); }
    bool Closing() const { return closing_.closing; }
    bool WindowLost() const { return closing_.windowLost; }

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
        const bool show = screens_.Tick(SteadyMs());
        if (!locking_ || !show) {
            return show;
        }
        const bool now = session_.InputLocked();
        if (now != grabbed_) {
            std::fputs(now ? "mosaira: input is locked now\n"
                           : "mosaira: another program took the keyboard or the pointer; trying again\n",
                       stderr);
            grabbed_ = now;
            screens_.PresentWhole();
        }
        if (!grabbed_) {
            DrawNotice(session_.TheSurface(), PointerArea(), kGrabRefusedLine);
        }
        return show;
    }

    // The password checked in a helper process while the saver goes on: the
    // window is guarded and the rain drawn meanwhile, the prompt saying that
    // the check is under way. A window gone meanwhile ends the check.
    PasswordOutcome CheckBesideTheLoop(const char* password, std::string& refusal)
    {
        const std::unique_ptr<PendingCheck> check = PendingCheck::Start(kPasswordService, password);
        if (!check) {
            return AuthenticateUser(kPasswordService, password, &refusal);
        }
        ShowBox([]() { return PromptBox {kPasswordLabel, kPasswordChecking}; },
                [this](const InputEvent& event) {
                    if (event.type == InputEvent::Type::WindowGone) {
                        closing_.closing = closing_.windowLost = true;
                    } else if (event.type == InputEvent::Type::CloseRequest) {
                        RequestClose();  // refused while this check is under way
                    }
                },
                [&]() { return check->Done() || closing_.closing; });
        const PasswordOutcome outcome = check->Finish(refusal);
        return closing_.closing ? PasswordOutcome::Refused : outcome;
    }

    // The close request: the preview closes at once, the saver asks first.
    void RequestClose()
    {
        if (kind_ != WindowKind::Saver || CheckClosePassword(dialogs_, service_, &setting_) == 0) {
            closing_.closing = true;
            return;
        }
        session_.MovePointer(input_.SavedX(), input_.SavedY());
        input_.OnCloseRefused();
    }

    void OnInput(const InputEvent& event)
    {
        switch (event.type) {
        case InputEvent::Type::WindowGone:
            closing_.closing = closing_.windowLost = true;
            break;
        case InputEvent::Type::Resized:
            // The host changed the window's size: every cycle starts again
            // at the new size, so the window is always filled.
            screens_.Start(perMonitor_, MillisecondClock());
            break;
        case InputEvent::Type::CloseRequest:
            if (kind_ != WindowKind::Hosted) {
                RequestClose();
            }
            break;
        case InputEvent::Type::Key:
            if (kind_ == WindowKind::Standalone) {
                closing_.closing = closing_.closing || event.quitKey;
            } else if (kind_ == WindowKind::Saver && input_.OnKeyOrButton()) {
                RequestClose();
            }
            break;
        case InputEvent::Type::LeftButton:
        case InputEvent::Type::RightButton:
            if (kind_ == WindowKind::Saver && input_.OnKeyOrButton()) {
                RequestClose();
            }
            break;
        case InputEvent::Type::Motion:
            if (kind_ == WindowKind::Saver && input_.OnMotion(event.x, event.y)) {
                RequestClose();
            }
            break;
        case InputEvent::Type::OtherButton:
            break;
        }
    }

    WindowSession& session_;
    WindowKind kind_;
    PasswordSetting setting_;
    bool locking_;
    int tickMs_;
    bool perMonitor_;
    SaverScreens screens_;
    SaverInput input_;
    bool grabbed_ = true;
    SaverClosing closing_;
    SaverDialogs dialogs_;
    PasswordService service_;
};

}  // namespace

bool RunSaverWindow(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error, int& exitCode, int tickMs)
{
    exitCode = kExitClosed;
    // With the password on, the full-screen saver is a screen lock: the
    // session keeps its window up and grabbed, and the process keeps the
    // password out of core files and debuggers.
    // The setting is read once, here: what the file says later changes
    // nothing until the saver ends.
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
    if (locking) {
        KeepSecretsOutOfDumps();
        session.SetLocked(true);
    }
    if (!session.MakeWindow(kind, host, kWindowClass, error)) {
        return false;
    }
    const double started = SteadyMs();
    RunningSaver saver(session, engine, kind, engineMode, host, setting, locking, tickMs);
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
