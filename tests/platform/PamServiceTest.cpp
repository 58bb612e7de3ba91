// The password service over pam_wrapper and pam_matrix: real PAM calls,
// users and passwords from a file of the test's own. The program runs with
// pam_wrapper preloaded through tests/common/pam_wrapper_loader.c (see
// tests/CMakeLists.txt).
#include "platform/PasswordService.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr char kMatrix[] = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";

class PamService : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("PAM_WRAPPER") == nullptr) {
            GTEST_SKIP() << "run through ctest, which preloads pam_wrapper";
        }
        user_ = RealUserName();
        ASSERT_FALSE(user_.empty());
        std::ofstream(dir_ + "/passdb") << user_ << ":right horse:mosaira\n";
        WriteService("mosaira", std::string("verbose passdb=") + dir_ + "/passdb");
        environment_.Set("PAM_WRAPPER_SERVICE_DIR", dir_);
    }

    void WriteService(const std::string& name, const std::string& arguments)
    {
        std::ofstream service(dir_ + "/" + name);
        service << "auth required " << kMatrix << " " << arguments << "\n"
                << "account required " << kMatrix << " " << arguments << "\n"
                << "password required " << kMatrix << " " << arguments << "\n";
    }

    const TempFolder folder_ {"pam"};
    const std::string dir_ = folder_.Path();
    ScopedEnvironment environment_;
    std::string user_;
};

TEST_F(PamService, TheRightPasswordIsAcceptedAndOthersRefused)
{
    struct Case {
        const char* password;
        PasswordOutcome outcome;
    };
    const Case cases[] = {
        {"right horse", PasswordOutcome::Accepted}, {"wrong horse", PasswordOutcome::Refused},
        {"", PasswordOutcome::Refused},             {"right horse ", PasswordOutcome::Refused},
        {"RIGHT HORSE", PasswordOutcome::Refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthenticateUser("mosaira", c.password), c.outcome) << "'" << c.password << "'";
    }
}

// The account check after the right password: pam_matrix checks the
// password, a test module of the project's own answers the account check.
TEST_F(PamService, TheAccountCheckDecidesAfterTheRightPassword)
{
    struct Case {
        const char* mode;
        PasswordOutcome outcome;
        const char* refusal;  // nullptr: none expected; "*": any non-empty text
    };
    const Case cases[] = {
        {"expired", PasswordOutcome::Expired, nullptr},
        {"locked", PasswordOutcome::Refused, "Your account is locked by the administrator"},
        {"silent", PasswordOutcome::Refused, "*"},  // the service's text for the refusal
        {"none", PasswordOutcome::Accepted, nullptr},
    };
    // pam_wrapper takes the service files in at the process's first
    // pam_start: one service a case, all written before.
    for (const Case& c : cases) {
        std::ofstream service(dir_ + "/account-" + c.mode);
        service << "auth required " << kMatrix << " passdb=" << dir_ << "/passdb\n"
                << "account required " << MOSAIRA_PAM_ACCOUNT_MODULE << " " << c.mode << "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string name = std::string("account-") + c.mode;
        std::ofstream(dir_ + "/passdb") << user_ << ":right horse:" << name << "\n";
        std::string refusal = "left over";
        EXPECT_EQ(AuthenticateUser(name.c_str(), "right horse", &refusal), c.outcome);
        if (c.refusal == nullptr) {
            EXPECT_EQ(refusal, "");
        } else if (std::strcmp(c.refusal, "*") == 0) {
            EXPECT_FALSE(refusal.empty());
        } else {
            EXPECT_EQ(refusal, c.refusal);
        }
        // A wrong password never reaches the account check.
        EXPECT_EQ(AuthenticateUser(name.c_str(), "wrong horse", &refusal), PasswordOutcome::Refused);
        EXPECT_EQ(refusal, "");
    }
}

// The check in a process of its own gives what the check in the caller
// gives, words of the service included, and never waits for it: a slow
// module is still running when Done is first asked, and a check that is
// given up (the caller's window gone) ends the helper and refuses.
TEST_F(PamService, APendingCheckAnswersAsTheDirectOneWithoutWaiting)
{
    struct Case {
        const char* mode;
        const char* password;
        PasswordOutcome outcome;
        const char* refusal;
        bool slow;
    };
    const Case cases[] = {
        {"none", "right horse", PasswordOutcome::Accepted, "", false},
        {"none", "wrong horse", PasswordOutcome::Refused, "", false},
        {"expired", "right horse", PasswordOutcome::Expired, "", false},
        {"locked", "right horse", PasswordOutcome::Refused, "Your account is locked by the administrator", false},
        {"slow", "right horse", PasswordOutcome::Accepted, "", true},
    };
    for (const Case& c : cases) {
        std::ofstream service(dir_ + "/pending-" + c.mode);
        service << "auth required " << kMatrix << " passdb=" << dir_ << "/passdb\n"
                << "account required " << MOSAIRA_PAM_ACCOUNT_MODULE << " " << c.mode << "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " / " << c.password);
        const std::string name = std::string("pending-") + c.mode;
        std::ofstream(dir_ + "/passdb") << user_ << ":right horse:" << name << "\n";
        const std::unique_ptr<PendingCheck> check = PendingCheck::Start(name.c_str(), c.password);
        ASSERT_NE(check, nullptr);
        if (c.slow) {
            EXPECT_FALSE(check->Done()) << "the caller waited for the service";
        }
        while (!check->Done()) {
            usleep(10000);
        }
        std::string refusal = "left over";
        EXPECT_EQ(check->Finish(refusal), c.outcome);
        EXPECT_EQ(refusal, c.refusal);
    }
    // Given up while the slow module still runs: refused, the helper gone.
    const std::unique_ptr<PendingCheck> abandoned = PendingCheck::Start("pending-slow", "right horse");
    ASSERT_NE(abandoned, nullptr);
    std::string refusal;
    EXPECT_EQ(abandoned->Finish(refusal), PasswordOutcome::Refused);
}

TEST_F(PamService, AnotherServiceDoesNotKnowThePassword)
{
    // The passdb line names the service "mosaira" only.
    WriteService("other", std::string("passdb=") + dir_ + "/passdb");
    EXPECT_EQ(AuthenticateUser("other", "right horse"), PasswordOutcome::Refused);
}

TEST_F(PamService, APasswordTooLongForTheAnswerBufferIsRefused)
{
    const std::string huge(4096, 'x');
    EXPECT_EQ(AuthenticateUser("mosaira", huge.c_str()), PasswordOutcome::Refused);
}

TEST_F(PamService, PasswordChangeAsksThroughThePrompts)
{
    int prompts = 0;
    const PasswordOutcome outcome = ChangeUserPassword(
        "mosaira",
        [&](const ServicePrompt& prompt, char* answer, std::size_t capacity) {
            ++prompts;
            EXPECT_FALSE(prompt.echo);
            // The old password first, then the new one (twice where asked).
            const char* text = prompts == 1 ? "right horse" : "new horse";
            EXPECT_LT(std::strlen(text), capacity);
            std::strcpy(answer, text);
            return true;
        },
        [](const char*, bool) {});
    EXPECT_GE(prompts, 1);
    if (outcome == PasswordOutcome::Accepted) {
        EXPECT_EQ(AuthenticateUser("mosaira", "new horse"), PasswordOutcome::Accepted);
        EXPECT_EQ(AuthenticateUser("mosaira", "right horse"), PasswordOutcome::Refused);
    } else {
        EXPECT_EQ(outcome, PasswordOutcome::Refused);
    }
}

TEST_F(PamService, ACancelledPromptRefusesTheChange)
{
    const PasswordOutcome outcome =
        ChangeUserPassword("mosaira", [](const ServicePrompt&, char*, std::size_t) { return false; }, [](const char*, bool) {});
    EXPECT_EQ(outcome, PasswordOutcome::Refused);
    EXPECT_EQ(AuthenticateUser("mosaira", "right horse"), PasswordOutcome::Accepted);
}

}  // namespace
