// The close request of the full-screen saver and the password that decides
// it, checked in a helper process while the saver goes on.
#include "lock/SaverClose.h"

#include "lock/SystemTexts.h"
#include "platform/PasswordService.h"

#include <cstdio>
#include <memory>

SaverClose::SaverClose(WindowSession& session, PromptWindow& window, const PasswordSetting& setting, bool locking)
    : session_(session), window_(window), setting_(setting), locking_(locking), input_(false, 0, 0)
{
    // This lambda and the one for authenticate capture this, so the object must stay where it was
    // built; the header deletes copying.
    closing_.requestClose = [this]() { RequestClose(); };
    dialogs_ = PromptDialogs(window_, closing_);
    // Only authenticate is replaced; available and ownDialog keep the defaults of PasswordService.
    service_.authenticate = [this](const char* password, std::string& refusal) {
        return CheckBesideTheLoop(password, refusal);
    };
}

void SaverClose::Start()
{
    int savedX = 0, savedY = 0;
    session_.PointerPosition(savedX, savedY);
    // Replaces the 0, 0 of the constructor with the real starting point, from which OnMotion
    // measures distance and to which a refused close returns the pointer. The count of moves
    // starts at zero too.
    input_ = SaverInput(false, savedX, savedY);
    grabbed_ = session_.GrabInput();
    if (!grabbed_) {
        std::fputs(locking_ ? "mosaira: the keyboard and the pointer could not be grabbed: input is not locked; "
                              "still trying\n"
                            : "mosaira: the keyboard and the pointer could not both be grabbed\n",
                   stderr);
    }
}

bool SaverClose::InputRefused(bool& changed)
{
    changed = false;
    if (!locking_) {
        return false;
    }
    const bool now = session_.InputLocked();
    // Compares with the last known state, so a caller that polls on every tick gets one line per
    // change. After a failed grab in Start(), the first successful poll prints "input is locked
    // now", sets changed and returns false.
    if (now != grabbed_) {
        std::fputs(now ? "mosaira: input is locked now\n"
                       : "mosaira: another program took the keyboard or the pointer; trying again\n",
                   stderr);
        grabbed_ = now;
        changed = true;
    }
    return !grabbed_;
}

// The password checked in a helper process while the saver goes on: the
// window is guarded and drawn meanwhile, the prompt saying that the check
// is under way. A window gone meanwhile ends the check.
PasswordOutcome SaverClose::CheckBesideTheLoop(const char* password, std::string& refusal)
{
    const std::unique_ptr<PendingCheck> check = PendingCheck::Start(kPasswordService, password);
    // Without a helper process the password is checked right here, and the loop stands still until
    // AuthenticateUser returns.
    if (!check) {
        return AuthenticateUser(kPasswordService, password, &refusal);
    }
    window_.ShowBox([]() { return PromptBox {kPasswordLabel, kPasswordChecking}; },
                    [this](const InputEvent& event) {
                        // Keys and clicks are ignored while the check runs; the prompt's own
                        // ShowBox has already returned.
                        if (event.type == InputEvent::Type::WindowGone) {
                            closing_.closing = closing_.windowLost = true;
                        } else if (event.type == InputEvent::Type::CloseRequest) {
                            RequestClose();  // refused while this check is under way
                        }
                    },
                    [&]() { return check->Done() || closing_.closing; });
    const PasswordOutcome outcome = check->Finish(refusal);
    // A window lost during the check overrides even an accepted password, so the result is Refused
    // and closing_ alone ends the saver.
    return closing_.closing ? PasswordOutcome::Refused : outcome;
}

void SaverClose::RequestClose()
{
    // Returns only when the whole check is over: the prompt and messages run their own loops
    // inside this call, and their handlers get the events instead of OnInput.
    if (CheckClosePassword(dialogs_, service_, &setting_) == 0) {
        closing_.closing = true;
        return;
    }
    // Also reached when the window vanished during the check; closing_ is left as it is, so the
    // saver still ends. Otherwise the pointer returns to its starting point and the next six
    // movements are ignored again.
    session_.MovePointer(input_.SavedX(), input_.SavedY());
    input_.OnCloseRefused();
}

void SaverClose::OnInput(const InputEvent& event)
{
    switch (event.type) {
    case InputEvent::Type::WindowGone:
        closing_.closing = closing_.windowLost = true;
        break;
    case InputEvent::Type::CloseRequest:
        RequestClose();
        break;
    case InputEvent::Type::Key:
    case InputEvent::Type::LeftButton:
    case InputEvent::Type::RightButton:
        // The key or click that opens the prompt is used up here and is not typed into it.
        if (input_.OnKeyOrButton()) {
            RequestClose();
        }
        break;
    case InputEvent::Type::Motion:
        // With the pointer saved at 100, 100, a seventh movement to 104, 104 asks to close, but
        // one to 150, 102 does not, as it is only 2 away vertically.
        if (input_.OnMotion(event.x, event.y)) {
            RequestClose();
        }
        break;
    case InputEvent::Type::OtherButton:
    case InputEvent::Type::Resized:
        break;
    }
}
