// The password change over PAM. A service that cannot be loaded is
// reported; one that lacks the change call ends silently.
#include "shell/PasswordChange.h"

#include "lock/PasswordCheck.h"
#include "lock/SystemTexts.h"
#include "platform/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/PasswordService.h"
#include "platform/TextEncoding.h"
#include "shell/ModeSwitch.h"

#include <cstdio>
#include <string>

void ChangePassword()
{
    // The host window after the switch, for a desktop whose change dialog
    // belongs to it.
    ModeSwitch mode;
    ParseModeSwitch(ArgumentText().c_str(), mode);
    const PasswordOutcome outcome = ChangeUserPassword(
        kPasswordService,
        [](const ServicePrompt& prompt, char* answer, std::size_t capacity) {
            return AskInDialog(prompt.text, prompt.echo, answer, capacity);
        },
        [](const char* text, bool error) { ShowServiceMessage(text, error); }, mode.hostWindow);
    if (outcome == PasswordOutcome::NoLibrary) {
        std::string text;
        SjisToUtf8(kPasswordChangeMissing, text);
        std::fprintf(stderr, "mosaira: %s\n", text.c_str());
        ShowMessageBox(kPasswordChangeMissing, kPasswordChangeMissingCaption);
    }
}
