// The desktop's password services on Windows, the Windows 95 way:
// "PASSWORD.CPL" with VerifyScreenSavePwd for the close check and "MPR.DLL"
// with PwdChangePasswordA for the change, each loaded with LoadLibraryA for
// one call and unloaded after it. Both ask in dialogs of their own, so the
// saver never sees a password. Today's Windows has neither library: the
// outcomes of their absence then apply (the system's "On resume, display
// logon screen" protects the desktop instead).
#include "platform/PasswordService.h"

#include "platform/win32/Win32Window.h"

#include <windows.h>

namespace {

using VerifyCall = BOOL(WINAPI*)(HWND);
using ChangeCall = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);

template <typename Call>
Call Lookup(HMODULE library, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

std::string RealUserName()
{
    char name[257];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

PasswordOutcome PasswordServiceAvailable()
{
    HMODULE library = LoadLibraryA("PASSWORD.CPL");
    if (library == nullptr) {
        return PasswordOutcome::NoLibrary;
    }
    const bool found = Lookup<VerifyCall>(library, "VerifyScreenSavePwd") != nullptr;
    FreeLibrary(library);
    return found ? PasswordOutcome::Accepted : PasswordOutcome::NoCall;
}

PasswordOutcome AuthenticateUser(const char*, const char*, std::string*)
{
    // The desktop's service takes no password from the system: it asks in
    // its own dialog (DesktopPasswordDialog).
    return PasswordOutcome::Refused;
}

// The check is done at once: the desktop's own service asks in a dialog of
// its own and never reaches a pending check.
struct PendingCheck::State {
    PasswordOutcome outcome = PasswordOutcome::Refused;
    std::string refusal;
};

PendingCheck::PendingCheck(std::unique_ptr<State> state) : state_(std::move(state)) {}

PendingCheck::~PendingCheck() = default;

std::unique_ptr<PendingCheck> PendingCheck::Start(const char* service, const char* password)
{
    auto state = std::make_unique<State>();
    state->outcome = AuthenticateUser(service, password, &state->refusal);
    return std::unique_ptr<PendingCheck>(new PendingCheck(std::move(state)));
}

bool PendingCheck::Done()
{
    return true;
}

PasswordOutcome PendingCheck::Finish(std::string& refusal)
{
    refusal = state_->refusal;
    return state_->outcome;
}

std::function<PasswordOutcome()> DesktopPasswordDialog()
{
    return [] {
        HMODULE library = LoadLibraryA("PASSWORD.CPL");
        if (library == nullptr) {
            return PasswordOutcome::NoLibrary;
        }
        const VerifyCall verify = Lookup<VerifyCall>(library, "VerifyScreenSavePwd");
        if (verify == nullptr) {
            FreeLibrary(library);
            return PasswordOutcome::NoCall;
        }
        const BOOL right = verify(CurrentSaverWindow());
        FreeLibrary(library);
        return right ? PasswordOutcome::Accepted : PasswordOutcome::Refused;
    };
}

PasswordOutcome ChangeUserPassword(const char*, const ServicePromptAnswer&, const ServiceMessage&, std::uint64_t ownerWindow)
{
    HMODULE library = LoadLibraryA("MPR.DLL");
    if (library == nullptr) {
        return PasswordOutcome::NoLibrary;
    }
    const ChangeCall change = Lookup<ChangeCall>(library, "PwdChangePasswordA");
    PasswordOutcome outcome = PasswordOutcome::NoCall;
    if (change != nullptr) {
        HWND owner = ownerWindow != 0 ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(ownerWindow))
                                      : GetForegroundWindow();
        change("SCRSAVE", owner, 0, nullptr);  // its result is not used
        outcome = PasswordOutcome::Accepted;
    }
    FreeLibrary(library);
    return outcome;
}
