// The window procedure's work on X11: engine set-up at creation, a
// FrameStep per timer tick, input to close requests, and the release of
// everything at the end.
#include "shell/SaverWindow.h"

#include "imaging/ColorImage.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/SecretMemory.h"
#include "platform/Surface.h"
#include "platform/TextEncoding.h"
#include "rain/FrameDriver.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"
#include "shell/ModeSwitch.h"
#include "shell/PasswordCheck.h"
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
constexpr int kMaxBullets = 32;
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

// The password setting asks for locked input: on, or unreadable.
bool PasswordMayBeAsked()
{
    std::uint32_t value = 0;
    const DesktopRead read = ReadDesktopValue("ScreenSaveUsePassword", value);
    return read == DesktopRead::Unreadable || (read == DesktopRead::Value && value != 0);
}

// The number of UTF-8 characters in the first length bytes.
int CharacterCount(const char* text, std::size_t length)
{
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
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


}  // namespace

bool RunSaverWindow(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error, int& exitCode, int tickMs)
{
    exitCode = kExitClosed;
    // With the password on, the full-screen saver is a screen lock: the
    // session keeps its window up and grabbed, and the process keeps the
    // password out of core files and debuggers.
    const bool locking = kind == WindowKind::Saver && PasswordMayBeAsked();
    if (locking) {
        KeepSecretsOutOfDumps();
        session.SetLocked(true);
    }
    if (!session.MakeWindow(kind, host, kWindowClass, error)) {
        return false;
    }
    const double started = SteadyMs();
    // The full-screen saver and the root window draw one mosaic a monitor.
    const bool perMonitor =
        engineMode == kModeSaver &&
        (kind == WindowKind::Saver || (kind == WindowKind::Hosted && host == session.Root()));
    SaverScreens screens(session, engine, engineMode);
    screens.Start(perMonitor, MillisecondClock());

    int savedX = 0, savedY = 0;
    bool grabbed = true;
    if (kind == WindowKind::Saver) {
        session.PointerPosition(savedX, savedY);
        grabbed = session.GrabInput();
        if (!grabbed) {
            std::fputs(locking ? "mosaira: the keyboard and the pointer could not be grabbed: input is not locked; "
                                 "still trying\n"
                               : "mosaira: the keyboard and the pointer could not both be grabbed\n",
                       stderr);
        }
    }
    SaverInput input(kind != WindowKind::Saver, savedX, savedY);
    // Prompts and messages appear on the monitor that holds the pointer.
    const auto PointerArea = [&]() {
        int x = 0, y = 0;
        return screens.Count() > 1 && session.PointerPosition(x, y) ? screens.AreaAt(x, y) : screens.WholeWindow();
    };
    bool closing = false;
    bool windowLost = false;

    // One tick of the saver: the frame, and, while the password is on and
    // another program holds the keyboard or the pointer, a line that says
    // so (the session tries the grabs again about once a second). True when
    // the tick presented, at most once per refresh of the display: then the
    // window is shown the Surface, with whatever is drawn over the rain
    // drawn last.
    const auto tick = [&]() {
        const bool show = screens.Tick(SteadyMs());
        if (!locking || !show) {
            return show;
        }
        const bool now = session.InputLocked();
        if (now != grabbed) {
            std::fputs(now ? "mosaira: input is locked now\n"
                           : "mosaira: another program took the keyboard or the pointer; trying again\n",
                       stderr);
            grabbed = now;
            screens.PresentWhole();
        }
        if (!grabbed) {
            DrawNotice(session.TheSurface(), PointerArea(), kGrabRefusedLine);
        }
        return show;
    };

    std::function<void()> requestClose;

    // The prompt and the messages run a loop of their own inside the
    // saver's: the rain goes on behind them.
    SaverDialogs dialogs;
    dialogs.askPassword = [&](char* password, std::size_t capacity) {
        const WindowSession::Area where = PointerArea();
        std::size_t length = 0;
        bool done = false;
        bool accepted = false;
        session.RunLoop(
            tickMs,
            [&]() {
                if (!tick()) {
                    return false;
                }
                std::string bullets;
                for (int i = 0; i < std::min(CharacterCount(password, length), kMaxBullets); ++i) {
                    bullets += kPasswordBullet;
                }
                DrawBox(session.TheSurface(), where, kPasswordLabel, bullets.c_str());
                return true;
            },
            [&](const InputEvent& event) {
                if (event.type == InputEvent::Type::WindowGone) {
                    closing = done = windowLost = true;
                } else if (event.type == InputEvent::Type::CloseRequest) {
                    requestClose();  // refused while this check is under way
                } else if (event.type == InputEvent::Type::Key) {
                    if (event.key == InputEvent::Key::Enter) {
                        accepted = done = true;
                    } else if (event.key == InputEvent::Key::Escape) {
                        done = true;
                    } else if (event.key == InputEvent::Key::Backspace) {
                        while (length > 0 && (static_cast<unsigned char>(password[--length]) & 0xC0) == 0x80) {
                        }
                        WipeBytes(password + length, capacity - length);
                    } else {
                        const std::size_t add = std::strlen(event.text);
                        if (add > 0 && length + add < capacity) {
                            std::memcpy(password + length, event.text, add);
                            length += add;
                        }
                    }
                }
            },
            [&]() { return done || closing; });
        password[length] = '\0';
        screens.PresentWhole();
        return accepted && !closing;
    };
    dialogs.showMessage = [&](const char* text, const char* caption) {
        std::string utf8;
        if (SjisToUtf8(text, utf8)) {
            std::fprintf(stderr, "mosaira: %s\n", utf8.c_str());
        }
        bool done = false;
        const WindowSession::Area where = PointerArea();
        session.RunLoop(
            tickMs,
            [&]() {
                if (!tick()) {
                    return false;
                }
                DrawBox(session.TheSurface(), where, caption, text);
                return true;
            },
            [&](const InputEvent& event) {
                done = event.type == InputEvent::Type::WindowGone ||
                       (event.type == InputEvent::Type::Key && event.key == InputEvent::Key::Enter) ||
                       event.type == InputEvent::Type::LeftButton || event.type == InputEvent::Type::RightButton;
                if (event.type == InputEvent::Type::WindowGone) {
                    closing = windowLost = true;
                }
            },
            [&]() { return done || closing; });
        screens.PresentWhole();
    };

    // The close request: the preview closes at once, the saver asks first.
    requestClose = [&]() {
        if (kind != WindowKind::Saver || CheckClosePassword(dialogs) == 0) {
            closing = true;
            return;
        }
        session.MovePointer(input.SavedX(), input.SavedY());
        input.OnCloseRefused();
    };

    session.RunLoop(
        tickMs, tick,
        [&](const InputEvent& event) {
            switch (event.type) {
            case InputEvent::Type::WindowGone:
                closing = windowLost = true;
                break;
            case InputEvent::Type::Resized:
                // The host changed the window's size: every cycle starts
                // again at the new size, so the window is always filled.
                screens.Start(perMonitor, MillisecondClock());
                break;
            case InputEvent::Type::CloseRequest:
                if (kind != WindowKind::Hosted) {
                    requestClose();
                }
                break;
            case InputEvent::Type::Key:
                if (kind == WindowKind::Standalone) {
                    closing = closing || event.quitKey;
                } else if (kind == WindowKind::Saver && input.OnKeyOrButton()) {
                    requestClose();
                }
                break;
            case InputEvent::Type::LeftButton:
            case InputEvent::Type::RightButton:
                if (kind == WindowKind::Saver && input.OnKeyOrButton()) {
                    requestClose();
                }
                break;
            case InputEvent::Type::Motion:
                if (kind == WindowKind::Saver && input.OnMotion(event.x, event.y)) {
                    requestClose();
                }
                break;
            case InputEvent::Type::OtherButton:
                break;
            }
        },
        [&]() { return closing; });

    ReportTicks(session, SteadyMs() - started);
    screens.Stop();
    // The preview ends with its host and the hosted modes with their
    // window; the full-screen saver ends only on input, so a window that
    // another program took away is reported.
    if (windowLost && kind == WindowKind::Saver) {
        std::fputs(locking ? "mosaira: the saver window was destroyed and could not be made again\n"
                           : "mosaira: another program destroyed the saver window\n",
                   stderr);
        exitCode = kExitWindowLost;
    } else if (locking && !closing && WindowSession::SignalledToStop()) {
        std::fputs("mosaira: ended by SIGTERM while the screen was locked; no password was given\n", stderr);
        exitCode = kExitTerminatedWhileLocked;
    }
    return true;
}
