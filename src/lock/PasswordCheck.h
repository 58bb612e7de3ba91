// Whether the full-screen saver may close: asked on every close request.
// When the desktop setting "ScreenSaveUsePassword" is on, the real user's
// password must be given to the password service (PAM, service "mosaira").
#pragma once

#include "platform/DesktopSettings.h"
#include "platform/PasswordService.h"

#include <cstddef>
#include <functional>
#include <string>

// What the check needs from the running saver: the prompt drawn in its
// window, and its messages.
struct SaverDialogs {
    // Asks for the password; false when cancelled. The answer goes into
    // password (capacity bytes, terminator included).
    std::function<bool(char* password, std::size_t capacity)> askPassword;
    // Shows a Shift-JIS text with its caption until the user dismisses it.
    std::function<void(const char* text, const char* caption)> showMessage;
};

inline constexpr char kPasswordService[] = "mosaira";
inline constexpr std::size_t kPasswordBytes = 256;

// The password service the check asks: PAM, unless a caller supplies
// another (a service that is missing, say).
struct PasswordService {
    std::function<PasswordOutcome()> available = PasswordServiceAvailable;
    // refusal: the service's words when it refused the account after the
    // right password.
    std::function<PasswordOutcome(const char* password, std::string& refusal)> authenticate =
        [](const char* password, std::string& refusal) {
            return AuthenticateUser(kPasswordService, password, &refusal);
        };
    // Set where the desktop's service asks in a dialog of its own (Windows):
    // it replaces the check of available, the prompt and authenticate, and
    // NoLibrary or NoCall from it show the message and keep the saver.
    std::function<PasswordOutcome()> ownDialog = DesktopPasswordDialog();
};

// The desktop's "ScreenSaveUsePassword" as read at one moment.
struct PasswordSetting {
    DesktopRead read = DesktopRead::Missing;
    std::uint32_t value = 0;
    // On, or unreadable: the saver must ask (or say that it cannot).
    bool MayAsk() const { return read == DesktopRead::Unreadable || (read == DesktopRead::Value && value != 0); }
};
PasswordSetting ReadPasswordSetting();

// 1 when the saver must stay, 0 when it may close. A check already under
// way (its prompt open) refuses a second one at once. The right password
// of an account whose password must be changed closes the saver, with a
// word on stderr; an account refused after the right password keeps it,
// with the service's words shown.
// setting is the one read when the saver locked the screen, so that a
// settings file changed or removed meanwhile opens nothing; null reads it
// now.
int CheckClosePassword(const SaverDialogs& dialogs, const PasswordService& service = PasswordService(),
                       const PasswordSetting* setting = nullptr);
