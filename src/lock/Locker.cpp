// The locker's loop: the session's guard of the cover runs on every event,
// and a tick ten times a second looks after the drawing process and the
// view it shows. The prompt's state lives here; the drawing process only
// draws what it is told.
#include "lock/Locker.h"

#include "lock/LockView.h"
#include "lock/PasswordCheck.h"
#include "lock/PasswordPrompt.h"
#include "lock/SaverClose.h"
#include "lock/SaverExit.h"
#include "lock/SystemTexts.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/LockerProcesses.h"
#include "platform/SecretMemory.h"
#include "platform/WindowSession.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLockerTickMs = 100;

class Locker final : public PromptWindow {
public:
    Locker(WindowSession& session, const PasswordSetting& setting, DrawingProcess& drawing)
        : session_(session), drawing_(drawing), close_(session, *this, setting, setting.MayAsk())
    {
    }

    void Start()
    {
        close_.Start();
        Tick();
    }

    void Run()
    {
        session_.RunLoop(
            kLockerTickMs, [this]() { return Tick(); }, [this](const InputEvent& event) { close_.OnInput(event); },
            [this]() { return close_.Closing(); });
    }

    bool Closing() const { return close_.Closing(); }
    bool WindowLost() const { return close_.WindowLost(); }

    // The box is drawn by the drawing process: the locker keeps it up to
    // date after every event and every tick.
    void ShowBox(const std::function<PromptBox()>& box, const std::function<void(const InputEvent&)>& input,
                 const std::function<bool()>& stop) override
    {
        const auto refresh = [&]() {
            const PromptBox shown = box();
            view_.box = true;
            view_.first = shown.first;
            view_.second = shown.second;
            Publish();
        };
        refresh();
        session_.RunLoop(
            kLockerTickMs,
            [&]() {
                refresh();
                return Tick();
            },
            [&](const InputEvent& event) {
                input(event);
                if (!stop()) {
                    refresh();
                }
            },
            stop);
        view_.box = false;
        view_.first.clear();
        view_.second.clear();
        Publish();
    }

private:
    // Never presents: the cover has no pixels of its own.
    bool Tick()
    {
        bool changed = false;
        view_.notice = close_.InputRefused(changed);
        Publish();
        drawing_.Supervise(SteadyMs(), session_.DrawingWindow());
        return false;
    }

    void Publish()
    {
        if (!(view_ == told_)) {
            drawing_.Tell(EncodeLockView(view_));
            told_ = view_;
        }
    }

    WindowSession& session_;
    DrawingProcess& drawing_;
    SaverClose close_;
    LockView view_;
    LockView told_ {true, "-", "-", true};  // told nothing yet
};

}  // namespace

int RunLocker(int argc, char** argv)
{
    OpenStandardStreams();
    if (argc < 2) {
        std::fputs("mosaira-locker: started by \"mosaira /s\" when the password is on, not by hand\n", stderr);
        return 2;
    }
    std::string error;
    std::unique_ptr<WindowSession> session = WindowSession::Open(error);
    if (!session) {
        std::fprintf(stderr, "mosaira: %s\n", error.c_str());
        return kExitWindowLost;
    }
    // The setting is read once, here: what the file says later changes
    // nothing until the saver ends.
    const PasswordSetting setting = ReadPasswordSetting();
    KeepSecretsOutOfDumps();
    session->SetLocked(true);
    if (!session->MakeCover(kWindowClass, error)) {
        std::fprintf(stderr, "mosaira: the screen cannot be covered: %s\n", error.c_str());
        return kExitWindowLost;
    }
    DrawingProcess drawing(std::vector<std::string>(argv + 1, argv + argc));
    Locker locker(*session, setting, drawing);
    locker.Start();
    locker.Run();
    if (locker.WindowLost()) {
        std::fputs("mosaira: the saver window was destroyed and could not be made again\n", stderr);
        return kExitWindowLost;
    }
    if (!locker.Closing() && WindowSession::SignalledToStop()) {
        std::fputs("mosaira: ended by SIGTERM while the screen was locked; no password was given\n", stderr);
        return kExitTerminatedWhileLocked;
    }
    return kExitClosed;
}
