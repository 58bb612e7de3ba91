// The close check's outcomes, with the prompt scripted and PAM under
// pam_wrapper (this program runs with pam_wrapper preloaded through
// tests/common/pam_wrapper_loader.c).
#include "lock/PasswordCheck.h"

#include "lock/SystemTexts.h"
#include "platform/PasswordService.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Puts CheckClosePassword through its outcomes, where 0 lets the saver close and 1 keeps it, and
// checks the prompts and messages on the way. The fixture writes a PAM service, its password file
// and the environment into a temporary folder, then scripts the dialogs: askPassword counts in
// prompts_ and answers from answer_, showMessage logs to messages_. A test writes desktop.conf,
// sets the answer, runs the check and compares. Tests of other service behaviour pass their own
// PasswordService. GoogleTest builds a new fixture for each test, so only loops inside a test have
// to reset what they reuse.
constexpr char kMatrix[] = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";

class PasswordCheck : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the wrapper the check would reach the machine's own PAM setup. GTEST_SKIP also
        // returns from SetUp, and the test body is then not run on the half-made fixture.
        if (std::getenv("PAM_WRAPPER") == nullptr) {
            GTEST_SKIP() << "run through ctest, which preloads pam_wrapper";
        }
        std::filesystem::create_directories(dir_ + "/config/mosaira");
        std::filesystem::create_directories(dir_ + "/pam");
        // The fields are user, password and service; the last must match the service file's name,
        // mosaira, for the password to count. The unnamed stream closes at the end of the
        // statement, so the file is complete at once.
        std::ofstream(dir_ + "/pam/passdb") << RealUserName() << ":open sesame:mosaira\n";
        std::ofstream service(dir_ + "/pam/mosaira");
        for (const char* type : {"auth", "account"}) {
            service << type << " required " << kMatrix << " passdb=" << dir_ << "/pam/passdb\n";
        }
        service.close();
        environment_.Set("PAM_WRAPPER_SERVICE_DIR", dir_ + "/pam");
        environment_.Set("XDG_CONFIG_HOME", dir_ + "/config");

        dialogs_.askPassword = [this](char* password, std::size_t capacity) {
            ++prompts_;
            if (!answer_) {
                return false;  // cancelled
            }
            // Strictly less, because strcpy also writes the terminating null.
            EXPECT_LT(answer_->size(), capacity);
            std::strcpy(password, answer_->c_str());
            return true;
        };
        // The text comes first in the call but the caption first in the log, the same order as in
        // kUncheckable.
        dialogs_.showMessage = [this](const char* text, const char* caption) {
            messages_.push_back(std::string(caption) + "|" + text);
        };
    }

    // Opening the stream empties the file, so a later call replaces the setting rather than adding
    // a line.
    void Desktop(const std::string& content)
    {
        std::ofstream(dir_ + "/config/mosaira/desktop.conf") << content;
    }

    // The order matters: dir_ is initialised from folder_, and members are destroyed in reverse,
    // so the folder outlives everything declared after it.
    const TempFolder folder_ {"check"};
    const std::string dir_ = folder_.Path();
    ScopedEnvironment environment_;
    SaverDialogs dialogs_;
    // No value stands for a cancelled prompt; an empty string is a submitted answer without
    // characters.
    std::optional<std::string> answer_;
    int prompts_ = 0;
    std::vector<std::string> messages_;
};

const std::string kUncheckable = std::string(kPasswordUncheckableCaption) + "|" + kPasswordUncheckable;

// A missing or switched-off setting must give 0 without touching the dialogs. answer_ stays unset,
// so a prompt opened by mistake would count as cancelled and show up in the result as well as in
// prompts_.
TEST_F(PasswordCheck, WithoutThePasswordSettingTheSaverCloses)
{
    struct Case {
        const char* why;
        std::optional<std::string> desktop;
    };
    const Case cases[] = {
        {"no settings file", std::nullopt},
        {"no such name", "OtherSetting=1\n"},
        {"the setting off", "ScreenSaveUsePassword=0\n"},
        {"the setting empty", "ScreenSaveUsePassword=\n"},
        {"the setting false", "ScreenSaveUsePassword = false\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removing a file that is not there is no error, so the first pass works too. Without this
        // the row with no file would see whatever an earlier row left.
        std::filesystem::remove(dir_ + "/config/mosaira/desktop.conf");
        if (c.desktop) {
            Desktop(*c.desktop);
        }
        prompts_ = 0;
        EXPECT_EQ(CheckClosePassword(dialogs_), 0);
        EXPECT_EQ(prompts_, 0);
        EXPECT_TRUE(messages_.empty());
    }
}

// One wrong or cancelled answer ends the check with 1: each row expects exactly one prompt, so
// there is no second try within a call, and no message either.
TEST_F(PasswordCheck, WithThePasswordOnOnlyTheRightOneCloses)
{
    struct Case {
        const char* setting;
        std::optional<std::string> answer;
        int result;
    };
    const Case cases[] = {
        {"1", std::string("open sesame"), 0},
        {"1", std::string("open Sesame"), 1},
        {"1", std::string(""), 1},
        {"1", std::nullopt, 1},  // cancelled
        {"yes", std::string("open sesame"), 0},
        {"enabled", std::string("wrong"), 1},  // an unknown word counts as on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.answer.value_or("(cancelled)"));
        Desktop(std::string("ScreenSaveUsePassword=") + c.setting + "\n");
        answer_ = c.answer;
        prompts_ = 0;
        EXPECT_EQ(CheckClosePassword(dialogs_), c.result);
        EXPECT_EQ(prompts_, 1);
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(PasswordCheck, AnUnreadableSettingKeepsTheSaverWithAMessage)
{
    // A folder in the settings file's place cannot be read as a file.
    std::filesystem::create_directories(dir_ + "/config/mosaira/desktop.conf");
    // The right password is ready, so a prompt opened by mistake would close the saver and fail
    // the next line.
    answer_ = "open sesame";
    EXPECT_EQ(CheckClosePassword(dialogs_), 1);
    EXPECT_EQ(prompts_, 0);
    // ASSERT rather than EXPECT, since the next line indexes the first message.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], kUncheckable);
}

TEST_F(PasswordCheck, AMissingPasswordServiceKeepsTheSaverWithAMessage)
{
    Desktop("ScreenSaveUsePassword=1\n");
    answer_ = "open sesame";
    for (PasswordOutcome missing : {PasswordOutcome::NoLibrary, PasswordOutcome::NoCall}) {
        messages_.clear();
        PasswordService service;
        // Only the availability answer is replaced. prompts_ is not reset between the two passes
        // because it has to stay 0 through both.
        service.available = [missing] { return missing; };
        EXPECT_EQ(CheckClosePassword(dialogs_, service), 1);
        EXPECT_EQ(prompts_, 0);  // nobody is asked for a password the service cannot check
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], kUncheckable);
    }
}

// The setting is weighed before the service: with none or "0" the dialog is not called, so even a
// service that would refuse gives 0. With "1" its outcome decides, and a plain refusal stays
// silent while NoLibrary and NoCall add the system's message.
TEST_F(PasswordCheck, ADesktopServiceWithItsOwnDialogDecidesAlone)
{
    struct Case {
        const char* setting;  // nullptr: no setting
        PasswordOutcome service;
        int result;
        bool asked;    // the service's dialog was called
        bool message;  // the system's message was shown
    };
    const Case cases[] = {
        {nullptr, PasswordOutcome::Accepted, 0, false, false},
        {"0", PasswordOutcome::Refused, 0, false, false},
        {"1", PasswordOutcome::Accepted, 0, true, false},
        {"1", PasswordOutcome::Refused, 1, true, false},
        {"1", PasswordOutcome::NoLibrary, 1, true, true},
        {"1", PasswordOutcome::NoCall, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "(none)") << " " << static_cast<int>(c.service));
        std::filesystem::remove(dir_ + "/config/mosaira/desktop.conf");
        if (c.setting != nullptr) {
            Desktop(std::string("ScreenSaveUsePassword=") + c.setting + "\n");
        }
        messages_.clear();
        prompts_ = 0;
        int asked = 0;
        PasswordService desktop;
        // If it were consulted, the row with "1" and Accepted would end in 1 with a message
        // instead of 0.
        desktop.available = [] { return PasswordOutcome::NoLibrary; };  // never consulted beside a dialog of its own
        desktop.ownDialog = [&] {
            ++asked;
            return c.service;
        };
        EXPECT_EQ(CheckClosePassword(dialogs_, desktop), c.result);
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(prompts_, 0);  // the system never draws its own prompt then
        EXPECT_EQ(messages_, c.message ? std::vector<std::string> {kUncheckable} : std::vector<std::string> {});
    }
}

// The password is judged by the auth line and the account by the account line, whose module gets
// the mode as its argument. For "locked" with "open sesame" the first passes and the second
// refuses, so the result is 1 and the refusal text is shown under kPasswordLabel. With "open
// wrong" nothing is shown, in either mode.
TEST_F(PasswordCheck, TheAccountCheckAfterTheRightPassword)
{
    struct Case {
        const char* mode;
        const char* answer;
        int result;
        std::vector<std::string> messages;
    };
    const std::string locked = std::string(kPasswordLabel) + "|Your account is locked by the administrator";
    const Case cases[] = {
        // The password must be changed: the user proved it, the saver closes.
        {"expired", "open sesame", 0, {}},
        {"expired", "open wrong", 1, {}},
        // Refused after the right password: the saver stays with the
        // service's words.
        {"locked", "open sesame", 1, {locked}},
        {"locked", "open wrong", 1, {}},
    };
    // pam_wrapper takes the service files in at the process's first
    // pam_start: one service a mode, all written before.
    for (const char* mode : {"expired", "locked"}) {
        std::ofstream service(dir_ + "/pam/account-" + mode);
        service << "auth required " << kMatrix << " passdb=" << dir_ << "/pam/passdb\n"
                << "account required " << MOSAIRA_PAM_ACCOUNT_MODULE << " " << mode << "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " / " << c.answer);
        const std::string name = std::string("account-") + c.mode;
        // The password file is rewritten for each case because its last field has to name the
        // service in use, such as account-locked.
        std::ofstream(dir_ + "/pam/passdb") << RealUserName() << ":open sesame:" << name << "\n";
        PasswordService pam;
        // The refusal text travels back through the reference; CheckClosePassword passes it on to
        // showMessage.
        pam.authenticate = [&](const char* password, std::string& refusal) {
            return AuthenticateUser(name.c_str(), password, &refusal);
        };
        Desktop("ScreenSaveUsePassword=1\n");
        answer_ = c.answer;
        messages_.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(CheckClosePassword(dialogs_, pam), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages_, c.messages);
        // This ties the word to result 0, which works because the expired account with the right
        // password is the only row that closes. Another closing row would need its own condition.
        EXPECT_EQ(err.find("expired") != std::string::npos, c.result == 0) << err;
        EXPECT_EQ(err.find(c.answer), std::string::npos) << "the password reached stderr";
    }
}

// The second check runs inside the first one's askPassword callback, so both are on the stack
// together. The inner one must return 1 before it reaches its own prompt, and the outer one must
// still accept its answer afterwards.
TEST_F(PasswordCheck, ASecondCheckWhileTheFirstAsksIsRefused)
{
    Desktop("ScreenSaveUsePassword=1\n");
    // Neither 0 nor 1, so an inner check that never ran cannot pass for a result.
    int nested = -1;
    int innerPrompts = 0;
    // A copy, so that dialogs_ keeps the fixture's prompt for the inner check and for the last
    // one.
    SaverDialogs outer = dialogs_;
    outer.askPassword = [&](char* password, std::size_t) {
        ++prompts_;
        SaverDialogs inner = dialogs_;
        inner.askPassword = [&](char*, std::size_t) {
            ++innerPrompts;
            return true;
        };
        nested = CheckClosePassword(inner);
        std::strcpy(password, "open sesame");
        return true;
    };
    EXPECT_EQ(CheckClosePassword(outer), 0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(innerPrompts, 0);
    // The count is back where it was: the next check asks again.
    answer_ = "open sesame";
    prompts_ = 0;
    EXPECT_EQ(CheckClosePassword(dialogs_), 0);
    EXPECT_EQ(prompts_, 1);
}

}  // namespace
