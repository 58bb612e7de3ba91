// The password check's outcomes: setting unreadable, service missing, or a
// wrong or cancelled password keep the saver; no setting, a setting of 0,
// or the right password let it close. The typed password lives in one
// fixed buffer that is wiped on every way out.
#include "lock/PasswordCheck.h"

#include "lock/SystemTexts.h"
#include "platform/DesktopSettings.h"
#include "platform/PasswordService.h"
#include "platform/SecretMemory.h"
#include "platform/TextEncoding.h"

#include <cstdio>
#include <string>

namespace {

constexpr char kPasswordSetting[] = "ScreenSaveUsePassword";
constexpr int kStay = 1;
constexpr int kClose = 0;
constexpr std::size_t kRefusalBytes = 512;

int reentryCount = 0;

// Every outcome returns the count to where it was.
class Entry {
public:
    Entry() { ++reentryCount; }
    ~Entry() { --reentryCount; }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
};

// The password buffer, kept out of swap while it lives and wiped when the
// check ends however it ends.
class PasswordBuffer {
public:
    PasswordBuffer() { LockSecretMemory(bytes_, sizeof bytes_); }
    ~PasswordBuffer() { WipeSecretMemory(bytes_, sizeof bytes_); }
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;
    char* Data() { return bytes_; }
    static constexpr std::size_t Size() { return kPasswordBytes; }

private:
    char bytes_[kPasswordBytes] = {};
};

}  // namespace

PasswordSetting ReadPasswordSetting()
{
    PasswordSetting setting;
    setting.read = ReadDesktopValue(kPasswordSetting, setting.value);
    return setting;
}

int CheckClosePassword(const SaverDialogs& dialogs, const PasswordService& service, const PasswordSetting* setting)
{
    const Entry entry;
    if (reentryCount != 1) {
        return kStay;
    }
    const PasswordSetting now = setting != nullptr ? *setting : ReadPasswordSetting();
    const std::uint32_t usePassword = now.value;
    switch (now.read) {
    case DesktopRead::Unreadable:
        dialogs.showMessage(kPasswordUncheckable, kPasswordUncheckableCaption);
        return kStay;
    case DesktopRead::Missing:
        return kClose;
    case DesktopRead::Value:
        break;
    }
    if (usePassword == 0) {
        return kClose;
    }
    if (service.ownDialog) {
        switch (service.ownDialog()) {
        case PasswordOutcome::Accepted:
            return kClose;
        case PasswordOutcome::NoLibrary:
        case PasswordOutcome::NoCall:
            dialogs.showMessage(kPasswordUncheckable, kPasswordUncheckableCaption);
            return kStay;
        default:
            return kStay;
        }
    }
    // The service must be there before anybody is asked for a password.
    const PasswordOutcome available = service.available();
    if (available != PasswordOutcome::Accepted) {
        dialogs.showMessage(kPasswordUncheckable, kPasswordUncheckableCaption);
        return kStay;
    }
    PasswordBuffer password;
    if (!dialogs.askPassword(password.Data(), PasswordBuffer::Size())) {
        return kStay;
    }
    password.Data()[PasswordBuffer::Size() - 1] = '\0';
    std::string refusal;
    switch (service.authenticate(password.Data(), refusal)) {
    case PasswordOutcome::Accepted:
        return kClose;
    case PasswordOutcome::Expired:
        // The user proved the password: a lock that could never open
        // would cost them their work.
        std::fputs("mosaira: your password has expired; change it (mosaira /a, or passwd)\n", stderr);
        return kClose;
    default:
        break;
    }
    if (!refusal.empty()) {
        std::fprintf(stderr, "mosaira: %s\n", refusal.c_str());
        std::string sjis;
        if (!Utf8ToSjis(refusal.c_str(), sjis) || sjis.size() >= kRefusalBytes) {
            sjis = kAccountRefused;
        }
        dialogs.showMessage(sjis.c_str(), kPasswordLabel);
    }
    return kStay;
}
