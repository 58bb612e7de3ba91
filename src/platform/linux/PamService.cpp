// PAM through dlopen. The library is opened with RTLD_GLOBAL and its calls
// looked up globally, so a preloaded pam_wrapper wins over the real one.
// The conversation answers only the messages that expect an answer and
// never writes through a null response pointer.
#include "platform/PasswordService.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <security/pam_appl.h>

namespace {

// The size includes the terminating zero, so the longest answer a prompt can take is 511 bytes.
constexpr std::size_t kAnswerBytes = 512;

using StartFn = int (*)(const char*, const char*, const pam_conv*, pam_handle_t**);
using EndFn = int (*)(pam_handle_t*, int);
using AuthenticateFn = int (*)(pam_handle_t*, int);
using AccountFn = int (*)(pam_handle_t*, int);
using ChangeFn = int (*)(pam_handle_t*, int);
using StrerrorFn = const char* (*)(pam_handle_t*, int);

// Holds the library open for as long as the object lives. The function pointers are used only
// while it exists, so each caller declares it before the PAM handle and ends the session before
// returning.
struct PamLibrary {
    void* handle = nullptr;
    StartFn start = nullptr;
    EndFn end = nullptr;
    AuthenticateFn authenticate = nullptr;
    AccountFn account = nullptr;
    ChangeFn change = nullptr;
    StrerrorFn strerror = nullptr;

    // Accepted means only that the library opened. A symbol that was not found leaves its pointer
    // null, so callers must test the pointers they need before calling through them.
    PasswordOutcome Load()
    {
        handle = dlopen("libpam.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr) {
            return PasswordOutcome::NoLibrary;
        }
        start = reinterpret_cast<StartFn>(dlsym(RTLD_DEFAULT, "pam_start"));
        end = reinterpret_cast<EndFn>(dlsym(RTLD_DEFAULT, "pam_end"));
        authenticate = reinterpret_cast<AuthenticateFn>(dlsym(RTLD_DEFAULT, "pam_authenticate"));
        account = reinterpret_cast<AccountFn>(dlsym(RTLD_DEFAULT, "pam_acct_mgmt"));
        change = reinterpret_cast<ChangeFn>(dlsym(RTLD_DEFAULT, "pam_chauthtok"));
        strerror = reinterpret_cast<StrerrorFn>(dlsym(RTLD_DEFAULT, "pam_strerror"));
        return PasswordOutcome::Accepted;
    }

    ~PamLibrary()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

// Frees responses made so far after wiping their texts.
void FreeResponses(pam_response* responses, int count)
{
    // Entries that were never answered must hold a null resp, which the calloc in Converse
    // guarantees. The array may therefore be passed at its full count even when the conversation
    // fails halfway.
    if (responses == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp != nullptr) {
            // strdup allocated just the text and its zero, so wiping strlen bytes clears the whole
            // copy before free gives the memory back.
            explicit_bzero(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// Carries the caller's two handlers through PAM's untyped data pointer. Both must be set before
// pam_start, and the object must outlive pam_end, because Converse calls them without a check.
struct Conversation {
    // Gives the answer to a prompt into answer (capacity bytes); false fails.
    std::function<bool(const pam_message& message, char* answer, std::size_t capacity)> reply;
    std::function<void(const pam_message& message)> note;
};

// PAM calls this back from inside pam_authenticate, pam_acct_mgmt or pam_chauthtok. On success the
// array and its texts pass to the PAM side, which releases them with free, hence calloc and strdup
// here rather than new.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    if (count <= 0 || messages == nullptr) {
        return PAM_CONV_ERR;
    }
    auto* conversation = static_cast<Conversation*>(data);
    bool needsReply = false;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        needsReply = needsReply || style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON;
    }
    // With nowhere to put answers, a batch of pure notices can still succeed, but one prompt among
    // them fails the whole batch before any notice is delivered.
    if (responses == nullptr) {
        if (needsReply) {
            return PAM_CONV_ERR;
        }
        for (int i = 0; i < count; ++i) {
            conversation->note(*messages[i]);
        }
        return PAM_SUCCESS;
    }
    auto* out = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (out == nullptr) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        // Every style other than the two prompts is passed on as a notice, and its slot keeps the
        // null resp from calloc.
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) {
            conversation->note(*messages[i]);
            continue;
        }
        char answer[kAnswerBytes] = {};
        const bool answered = conversation->reply(*messages[i], answer, sizeof answer);
        if (answered) {
            out[i].resp = strdup(answer);
        }
        // The stack copy is wiped before the result is examined, so the failure return below
        // leaves no password behind either.
        explicit_bzero(answer, sizeof answer);
        if (!answered || out[i].resp == nullptr) {
            FreeResponses(out, count);
            return PAM_CONV_ERR;
        }
    }
    *responses = out;
    return PAM_SUCCESS;
}

}  // namespace

std::string RealUserName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives return value 0 and a null found, so both are tested. The name
    // points into buffer and is copied into the returned string before buffer is destroyed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::string();
    }
    return found->pw_name;
}

PasswordOutcome PasswordServiceAvailable()
{
    PamLibrary pam;
    if (pam.Load() == PasswordOutcome::NoLibrary) {
        return PasswordOutcome::NoLibrary;
    }
    // pam_chauthtok and pam_strerror are not required here: ChangeUserPassword tests the first
    // itself, and AuthenticateUser can do without the second.
    const bool complete = pam.start != nullptr && pam.end != nullptr && pam.authenticate != nullptr &&
                          pam.account != nullptr;
    return complete ? PasswordOutcome::Accepted : PasswordOutcome::NoCall;
}

// Runs authentication, then the account check, in one PAM session for the real user. refusal is
// filled only when the account check refuses; a wrong password leaves it empty.
PasswordOutcome AuthenticateUser(const char* service, const char* password, std::string* refusal)
{
    if (refusal != nullptr) {
        refusal->clear();
    }
    PamLibrary pam;
    if (pam.Load() == PasswordOutcome::NoLibrary) {
        return PasswordOutcome::NoLibrary;
    }
    if (pam.start == nullptr || pam.end == nullptr || pam.authenticate == nullptr || pam.account == nullptr) {
        return PasswordOutcome::NoCall;
    }
    const std::string user = RealUserName();
    if (user.empty()) {
        return PasswordOutcome::Refused;
    }
    Conversation conversation;
    conversation.reply = [&](const pam_message& message, char* answer, std::size_t capacity) {
        // The service asks for the password hidden; an echoed prompt asks
        // for the user's name.
        const char* text = message.msg_style == PAM_PROMPT_ECHO_OFF ? password : user.c_str();
        // Too long a text fails the conversation instead of being cut: with 512 bytes of capacity,
        // 511 characters fit and 512 do not.
        if (std::strlen(text) >= capacity) {
            return false;
        }
        std::strcpy(answer, text);
        return true;
    };
    // What the account check says, for a refusal after the right password.
    std::string said;
    bool checkingAccount = false;
    // Notices sent during authentication are dropped. Those from the account check are joined by
    // spaces, so "A" and "B" become "A B".
    conversation.note = [&](const pam_message& message) {
        if (checkingAccount && message.msg != nullptr && message.msg[0] != '\0') {
            said += said.empty() ? "" : " ";
            said += message.msg;
        }
    };
    const pam_conv conv{Converse, &conversation};
    pam_handle_t* handle = nullptr;
    if (pam.start(service, user.c_str(), &conv, &handle) != PAM_SUCCESS || handle == nullptr) {
        return PasswordOutcome::Refused;
    }
    int status = pam.authenticate(handle, 0);
    if (status != PAM_SUCCESS) {
        pam.end(handle, status);
        return PasswordOutcome::Refused;
    }
    checkingAccount = true;
    status = pam.account(handle, 0);
    if (status != PAM_SUCCESS && status != PAM_NEW_AUTHTOK_REQD && refusal != nullptr) {
        // The library's own wording is only a fallback for a silent account check. It is fetched
        // and copied before pam_end, while the handle is still valid.
        const char* text = said.empty() && pam.strerror != nullptr ? pam.strerror(handle, status) : nullptr;
        *refusal = text != nullptr ? text : said;
    }
    pam.end(handle, status);
    // The user proved who they are; only the password's age stands
    // against them.
    return status == PAM_SUCCESS           ? PasswordOutcome::Accepted
           : status == PAM_NEW_AUTHTOK_REQD ? PasswordOutcome::Expired
                                            : PasswordOutcome::Refused;
}

// The service may ask several questions, such as the old password and the new one twice; each goes
// to answer in turn, and a false from it fails the conversation.
PasswordOutcome ChangeUserPassword(const char* service, const ServicePromptAnswer& answer, const ServiceMessage& message,
                              std::uint64_t /*ownerWindow: PAM asks through answer*/)
{
    PamLibrary pam;
    if (pam.Load() == PasswordOutcome::NoLibrary) {
        return PasswordOutcome::NoLibrary;
    }
    if (pam.start == nullptr || pam.end == nullptr || pam.change == nullptr) {
        return PasswordOutcome::NoCall;
    }
    const std::string user = RealUserName();
    if (user.empty()) {
        return PasswordOutcome::Refused;
    }
    Conversation conversation;
    conversation.reply = [&](const pam_message& m, char* out, std::size_t capacity) {
        return answer(ServicePrompt{m.msg != nullptr ? m.msg : "", m.msg_style == PAM_PROMPT_ECHO_ON}, out, capacity);
    };
    conversation.note = [&](const pam_message& m) {
        message(m.msg != nullptr ? m.msg : "", m.msg_style == PAM_ERROR_MSG);
    };
    const pam_conv conv{Converse, &conversation};
    pam_handle_t* handle = nullptr;
    if (pam.start(service, user.c_str(), &conv, &handle) != PAM_SUCCESS || handle == nullptr) {
        return PasswordOutcome::Refused;
    }
    // Without PAM_CHANGE_EXPIRED_AUTHTOK the change is requested whether or not the password has
    // expired.
    const int status = pam.change(handle, 0);
    pam.end(handle, status);
    return status == PAM_SUCCESS ? PasswordOutcome::Accepted : PasswordOutcome::Refused;
}

std::function<PasswordOutcome()> DesktopPasswordDialog()
{
    // An empty function tests as false; calling it would throw std::bad_function_call, so callers
    // must test it first.
    return {};  // the saver asks for the password and hands it to PAM
}
