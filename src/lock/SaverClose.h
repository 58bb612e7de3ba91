// How the full-screen saver is asked to close and whether it may: a key, a
// click or a real movement asks; with the password on, the prompt in the
// saver's PromptWindow and the password service decide. Shared by the
// saver's own window and the locker.
#pragma once

#include "lock/PasswordCheck.h"
#include "lock/PasswordPrompt.h"
#include "lock/SaverInput.h"
#include "platform/WindowSession.h"

#include <string>

class SaverClose {
public:
    // locking: the password is on; setting is the one read when the saver
    // locked the screen.
    SaverClose(WindowSession& session, PromptWindow& window, const PasswordSetting& setting, bool locking);
    SaverClose(const SaverClose&) = delete;
    SaverClose& operator=(const SaverClose&) = delete;

    // Remembers where the pointer is and takes the keyboard and the
    // pointer, saying on stderr when it cannot.
    void Start();
    // An event of the full-screen window: input asks to close, a window
    // gone closes.
    void OnInput(const InputEvent& event);
    // Closes at once without the password; asks for it otherwise (the
    // pointer put back where it was when that is refused).
    void RequestClose();
    // Whether another program holds the keyboard or the pointer, so that
    // the locked saver says so; changed when that just changed (with a
    // word on stderr).
    bool InputRefused(bool& changed);

    bool Closing() const { return closing_.closing; }
    bool WindowLost() const { return closing_.windowLost; }

private:
    PasswordOutcome CheckBesideTheLoop(const char* password, std::string& refusal);

    WindowSession& session_;
    PromptWindow& window_;
    PasswordSetting setting_;
    bool locking_;
    SaverInput input_;
    bool grabbed_ = true;
    SaverClosing closing_;
    SaverDialogs dialogs_;
    PasswordService service_;
};
