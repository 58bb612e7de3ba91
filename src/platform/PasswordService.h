// The password service of the desktop: checking the user's password and
// changing it. On Linux it is PAM (linux/PamService.cpp), loaded at run time
// so that the program runs (and says so) where it is missing, and so that a
// preloaded pam_wrapper stands in for it under test; on Windows the
// desktop's password libraries (win32/PasswordServices.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class PasswordOutcome {
    Accepted,   // the password was right (or the change went through)
    Expired,    // the password was right, but it must be changed now
    Refused,    // wrong password, cancelled, or the service said no
    NoLibrary,  // the service's library cannot be loaded (libpam.so.0)
    NoCall,     // it lacks a call the check needs
};

// The name of the process's real user, or empty.
std::string RealUserName();

// Accepted when the library loads and has the calls a check needs;
// NoLibrary or NoCall otherwise.
PasswordOutcome PasswordServiceAvailable();

// Checks the real user's password with the service (pam_authenticate, then
// pam_acct_mgmt). The password is handed to the service's prompts and not
// kept: copies made for the service are wiped before they are freed. When
// the password was right but the account check refused, refusal gets the
// service's own words (its messages, else its text for the refusal), in
// UTF-8; it stays empty otherwise.
PasswordOutcome AuthenticateUser(const char* service, const char* password, std::string* refusal = nullptr);

// A password check running beside the caller's loop, so that a slow or
// stuck service never holds it up: on Linux the check runs in a process of
// its own, forked for it, which answers through a pipe and is killed when it
// takes longer than kCheckLimitMs; on Windows the check is done at once.
class PendingCheck {
public:
    static constexpr double kCheckLimitMs = 30000;
    // Null when the helper cannot be started (the caller checks itself).
    static std::unique_ptr<PendingCheck> Start(const char* service, const char* password);
    ~PendingCheck();
    PendingCheck(const PendingCheck&) = delete;
    PendingCheck& operator=(const PendingCheck&) = delete;

    // Whether the answer is in, or the helper ended or gave up; never
    // waits.
    bool Done();
    // The answer as AuthenticateUser gives it; Refused when the helper
    // died, was killed or gave no answer. Ends the helper if it still runs.
    PasswordOutcome Finish(std::string& refusal);

    struct State;

private:
    explicit PendingCheck(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One prompt of the service during a password change: the text, whether the
// answer may be shown as typed, and the buffer for the answer. False cancels.
struct ServicePrompt {
    const char* text;
    bool echo;
};
using ServicePromptAnswer = std::function<bool(const ServicePrompt& prompt, char* answer, std::size_t capacity)>;
// Informational and error messages of the service.
using ServiceMessage = std::function<void(const char* text, bool error)>;

// Changes the real user's password (pam_chauthtok), asking the prompts
// through answer. ownerWindow is the window the desktop's own change dialog
// belongs to where the desktop shows one (Windows); 0 for the foreground
// window.
PasswordOutcome ChangeUserPassword(const char* service, const ServicePromptAnswer& answer, const ServiceMessage& message,
                              std::uint64_t ownerWindow = 0);

// The desktop's password service that asks in a dialog of its own and
// answers only right or wrong (Windows: PASSWORD.CPL's VerifyScreenSavePwd,
// loaded for the one call): Accepted, Refused, NoLibrary or NoCall. Empty
// where the system asks for the password itself (Linux, PAM).
std::function<PasswordOutcome()> DesktopPasswordDialog();
