// The window procedure's work on X11: engine set-up at creation, a
// FrameStep per timer tick, input to close requests, and the release of
// everything at the end.
#include "shell/SaverWindow.h"

#include "platform/Surface.h"
#include "rain/RevealCycle.h"
#include "shell/PasswordCheck.h"
#include "shell/SaverInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kMaxWindowSide = 32767;  // the window size is two signed 16-bit values

std::uint32_t MillisecondClock()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

// Where the process's CPU time and the ticks' lateness are written when
// MOSAIRA_TICK_REPORT names a file: for measuring the saver, not for users.
void ReportTicks(const X11Session& session, double wallMs)
{
    const char* path = std::getenv("MOSAIRA_TICK_REPORT");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return;
    }
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(file, "wall_ms %.1f\ncpu_ms %.1f\nticks %llu\nlatest_tick_ms %.2f\n", wallMs,
                 cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6, static_cast<unsigned long long>(session.Ticks()),
                 session.LatestTickMs());
    std::fclose(file);
}

double WallMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

}  // namespace

bool RunSaverWindow(X11Session& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error)
{
    if (!session.MakeWindow(kind, host, kWindowClass, error)) {
        return false;
    }
    const double started = WallMs();
    const auto width = static_cast<std::int16_t>(std::min(session.Width(), kMaxWindowSide));
    const auto height = static_cast<std::int16_t>(std::min(session.Height(), kMaxWindowSide));
    StartRain(engine, engineMode, width, height, MillisecondClock());

    int savedX = 0, savedY = 0;
    if (kind == WindowKind::Saver) {
        session.PointerPosition(savedX, savedY);
        if (!session.GrabInput()) {
            std::fputs("mosaira: the keyboard and the pointer could not both be grabbed\n", stderr);
        }
    }
    SaverInput input(kind != WindowKind::Saver, savedX, savedY);
    bool closing = false;

    // The close request: the preview closes at once, the saver asks first.
    const auto requestClose = [&]() {
        if (kind != WindowKind::Saver || CheckClosePassword() == 0) {
            closing = true;
            return;
        }
        session.MovePointer(input.SavedX(), input.SavedY());
        input.OnCloseRefused();
    };

    session.RunLoop(
        kTimerPeriodMs, [&]() { FrameStep(session.TheSurface(), engine, engineMode, width, height); },
        [&](const InputEvent& event) {
            switch (event.type) {
            case InputEvent::Type::WindowGone:
                closing = true;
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

    ReportTicks(session, WallMs() - started);
    StopRain(engine);
    return true;
}
