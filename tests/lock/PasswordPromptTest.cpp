// The locked saver's password prompt without a display: a scripted window
// (tests/common/FakePromptWindow.h) types into it and a password service
// of the test's own answers, so that each state and each outcome is one
// row of a table.
#include "lock/PasswordPrompt.h"

#include "FakePromptWindow.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "lock/SystemTexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::FakePromptWindow;
using testing_support::Happened;
using testing_support::Pressed;
using testing_support::Typed;

// Drives CheckClosePassword through the dialogs that PromptDialogs builds on a scripted window.
// Each PromptCase row gives the settings file, the service's answers and the input events; the
// table test runs the check once and compares the result, the password handed to the service, the
// boxes drawn and the saver's flags. A script has to be used up exactly: events left over fail the
// row, and so does a prompt that wants more. Two further tests stand beside the table: one types
// straight into a PasswordPrompt over a tiny buffer, the other hands the check a setting read
// earlier.
constexpr char kRight[] = "open sesame";

// Counts characters, not bytes: the eleven characters of kRight are shown as Bullets(11).
std::string Bullets(int count)
{
    std::string bullets;
    for (int i = 0; i < count; ++i) {
        bullets += kPasswordBullet;
    }
    return bullets;
}

std::string Box(const std::string& first, const std::string& second)
{
    return first + "|" + second;
}

// Makes one event per byte, so it suits ASCII text only. A longer UTF-8 character has to go into a
// single Typed call, or it would arrive in pieces.
std::vector<InputEvent> Keys(const std::string& text)
{
    std::vector<InputEvent> keys;
    for (char c : text) {
        const char one[2] = {c, '\0'};
        keys.push_back(Typed(one));
    }
    return keys;
}

// Takes the first list by value and returns it extended, so scripts can be chained from typed text
// and single events without changing their parts.
std::vector<InputEvent> operator+(std::vector<InputEvent> a, const std::vector<InputEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const InputEvent kEnter = Pressed(InputEvent::Key::Enter);
const InputEvent kEscape = Pressed(InputEvent::Key::Escape);
const InputEvent kBackspace = Pressed(InputEvent::Key::Backspace);
const InputEvent kClick = Happened(InputEvent::Type::LeftButton);

// The rows in Cases() fill these members by position, so a new member in the middle shifts every
// row. The last two have defaults; a row that sets closeRequests must spell out windowLost as
// well.
struct PromptCase {
    const char* name;
    // desktop.conf's text; nullptr: no file; "/" a folder in its place,
    // which cannot be read.
    const char* desktop;
    PasswordOutcome available;      // what the service says of itself
    PasswordOutcome rightPassword;  // its answer to the right password
    std::string refusal;            // its words when it refuses the account
    std::vector<InputEvent> script;
    int result;                          // 0: the saver closes, 1: it stays
    // No value means the service was never asked, which differs from an empty string: Enter on an
    // empty prompt is still checked.
    std::optional<std::string> checked;  // the password the service was given
    // The last box of each prompt or message, "first line|second line".
    std::vector<std::string> boxes;
    bool windowLost = false;
    int closeRequests = 0;
};

// GoogleTest finds this by argument lookup and prints the row's name in its reports instead of the
// raw bytes of the struct.
void PrintTo(const PromptCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kPrompt = kPasswordLabel;
const std::string kUncheckable = Box(kPasswordUncheckableCaption, kPasswordUncheckable);

// Scripts also pin down which events end a message: in the row with the refused account "x" leaves
// it open and the click ends it, or an event would be left over. In the Backspace row the first
// press removes the three-byte character, the second the "b", the third the two-byte one, and the
// fourth finds nothing; then "z" is typed, so one bullet remains and "z" is checked.
std::vector<PromptCase> Cases()
{
    // Far more than the buffer takes: the row expects kPasswordBytes - 1 letters to arrive, the
    // last byte being kept for the terminator, while the bullets stop at kMaxBullets.
    const std::string flood(100000, 'a');
    return {
        {"the right password closes", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", Keys(kRight) + std::vector {kEnter}, 0, kRight, {Box(kPrompt, Bullets(11))}},
        {"a wrong password stays", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted, PasswordOutcome::Accepted,
         "", Keys("open says me") + std::vector {kEnter}, 1, "open says me", {Box(kPrompt, Bullets(12))}},
        {"an empty answer is checked and stays", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", {kEnter}, 1, "", {Box(kPrompt, "")}},
        {"right but expired closes", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Expired, "", Keys(kRight) + std::vector {kEnter}, 0, kRight, {Box(kPrompt, Bullets(11))}},
        {"right but the account refused stays with the service's words", "ScreenSaveUsePassword=1\n",
         PasswordOutcome::Accepted, PasswordOutcome::Refused, "Your account is locked",
         Keys(kRight) + std::vector {kEnter, Typed("x"), kClick}, 1, kRight,
         {Box(kPrompt, Bullets(11)), Box(kPasswordLabel, "Your account is locked")}},
        {"a refusal Shift-JIS cannot hold shows the system's words", "ScreenSaveUsePassword=1\n",
         PasswordOutcome::Accepted, PasswordOutcome::Refused, "Konto gesperrt \xE2\x80\x94 \xF0\x9F\x94\x92",
         Keys(kRight) + std::vector {kEnter, kEnter}, 1, kRight,
         {Box(kPrompt, Bullets(11)), Box(kPasswordLabel, kAccountRefused)}},
        {"service unreachable: a message and no prompt", "ScreenSaveUsePassword=1\n", PasswordOutcome::NoLibrary,
         PasswordOutcome::Accepted, "", {Typed("o"), kEnter}, 1, std::nullopt, {kUncheckable}},
        {"service without a call it needs: the same", "ScreenSaveUsePassword=1\n", PasswordOutcome::NoCall,
         PasswordOutcome::Accepted, "", {kClick}, 1, std::nullopt, {kUncheckable}},
        {"the setting unreadable: a message", "/", PasswordOutcome::Accepted, PasswordOutcome::Accepted, "",
         {Happened(InputEvent::Type::RightButton)}, 1, std::nullopt, {kUncheckable}},
        {"the setting off: closes without asking", "ScreenSaveUsePassword=0\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", {}, 0, std::nullopt, {}},
        {"no setting: closes without asking", nullptr, PasswordOutcome::Accepted, PasswordOutcome::Accepted, "", {}, 0,
         std::nullopt, {}},
        {"Esc throws the answer away", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", Keys(kRight) + std::vector {kEscape}, 1, std::nullopt,
         {Box(kPrompt, Bullets(11))}},
        {"Backspace takes whole characters away", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "",
         {Typed("\xC3\xA4"), Typed("\xE2\x82\xAC"), kBackspace, Typed("b"), kBackspace, kBackspace, kBackspace,
          Typed("z"), kEnter},
         1, "z", {Box(kPrompt, Bullets(1))}},
        {"committed text of several characters at once", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", {Typed("open "), Typed("sesame"), kEnter}, 0, kRight,
         {Box(kPrompt, Bullets(11))}},
        {"a flood of keys fills the buffer and no more", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "", Keys(flood) + std::vector {kEnter}, 1, std::string(kPasswordBytes - 1, 'a'),
         {Box(kPrompt, Bullets(PasswordPrompt::kMaxBullets))}},
        {"buttons and motion do not end the prompt", "ScreenSaveUsePassword=1\n", PasswordOutcome::Accepted,
         PasswordOutcome::Accepted, "",
         std::vector {kClick, Happened(InputEvent::Type::Motion), Happened(InputEvent::Type::OtherButton)} + Keys(kRight) +
             std::vector {kEnter},
         0, kRight, {Box(kPrompt, Bullets(11))}},
        {"a close request during the prompt is refused and the prompt goes on", "ScreenSaveUsePassword=1\n",
         PasswordOutcome::Accepted, PasswordOutcome::Accepted, "",
         Keys("open") + std::vector {Happened(InputEvent::Type::CloseRequest)} + Keys(" sesame") +
             std::vector {kEnter},
         0, kRight, {Box(kPrompt, Bullets(11))}, false, 1},
        {"the window gone during the prompt: nothing is checked", "ScreenSaveUsePassword=1\n",
         PasswordOutcome::Accepted, PasswordOutcome::Accepted, "",
         Keys(kRight) + std::vector {Happened(InputEvent::Type::WindowGone)}, 1, std::nullopt,
         {Box(kPrompt, Bullets(11))}, true},
        {"the window gone during a message", "ScreenSaveUsePassword=1\n", PasswordOutcome::NoLibrary,
         PasswordOutcome::Accepted, "", {Happened(InputEvent::Type::WindowGone)}, 1, std::nullopt, {kUncheckable},
         true},
    };
}

// Each row runs on a new fixture with its own configuration folder, so no row sees another's
// desktop.conf.
class PasswordPromptTable : public testing::TestWithParam<PromptCase> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(config_.File("mosaira"));
        environment_.Set("XDG_CONFIG_HOME", config_.Path());
    }

    TempFolder config_ {"prompt"};
    ScopedEnvironment environment_;
};

TEST_P(PasswordPromptTable, EachStateAndOutcome)
{
    const PromptCase& c = GetParam();
    const std::string desktop = config_.File("mosaira/desktop.conf");
    // The null test has to come first, since a std::string must not be built from a null pointer.
    // With nullptr neither branch runs and the folder stays without a settings file.
    if (c.desktop != nullptr && std::string(c.desktop) == "/") {
        std::filesystem::create_directories(desktop);
    } else if (c.desktop != nullptr) {
        config_.Write("mosaira/desktop.conf", std::string(c.desktop));
    }

    // Set only inside authenticate, so it stays without a value when the check ends before the
    // service is asked.
    std::optional<std::string> checked;
    PasswordService service;
    // With no dialog of its own, the service leaves the asking to the dialogs passed in, which are
    // what this test is about.
    service.ownDialog = nullptr;
    service.available = [&] { return c.available; };
    // A wrong password is refused without any words, so those rows expect the prompt's box alone.
    // Only the right password brings the row's refusal text and account outcome into play.
    service.authenticate = [&](const char* password, std::string& refusal) {
        checked = password;
        if (checked != kRight) {
            return PasswordOutcome::Refused;
        }
        refusal = c.refusal;
        return c.rightPassword;
    };

    FakePromptWindow window;
    window.script.assign(c.script.begin(), c.script.end());
    SaverClosing saver;
    SaverDialogs dialogs = PromptDialogs(window, saver);
    int closeRequests = 0;
    int nested = -1;
    // Set after PromptDialogs has been called, because the callback needs the finished dialogs.
    // The prompt still reaches it, so the dialogs must refer to this saver object rather than a
    // copy, and saver and window must outlive them. The nested check stands in for a close request
    // that arrives while the prompt is open.
    saver.requestClose = [&] {
        ++closeRequests;
        nested = CheckClosePassword(dialogs, service);
    };

    testing::internal::CaptureStderr();
    const int result = CheckClosePassword(dialogs, service);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(checked, c.checked);
    std::vector<std::string> boxes;
    // One entry per prompt or message, in the order shown. Comparing the whole list also catches
    // an extra box or a missing one.
    for (std::size_t i = 0; i < window.shown.size(); ++i) {
        boxes.push_back(Box(window.LastBox(i).first, window.LastBox(i).second));
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_FALSE(window.ranOut) << "a prompt or message did not end when its script did";
    EXPECT_TRUE(window.script.empty()) << window.script.size() << " events left over";
    EXPECT_EQ(saver.windowLost, c.windowLost);
    // A lost window gives result 1 and still marks the saver as closing. In the other rows the
    // flag stays false, even where the result is 0.
    EXPECT_EQ(saver.closing, c.windowLost);
    EXPECT_EQ(closeRequests, c.closeRequests);
    if (c.closeRequests > 0) {
        EXPECT_EQ(nested, 1) << "a second check while the prompt is open keeps the saver";
    }
    // What the user typed never reaches stderr; the outcomes that say
    // something there do.
    if (c.checked && !c.checked->empty()) {
        EXPECT_EQ(err.find(*c.checked), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("expired") != std::string::npos, c.rightPassword == PasswordOutcome::Expired && c.result == 0)
        << err;
}

// GoogleTest wants test names of letters and digits that differ from each other. Everything else
// is dropped and the next letter raised: "right but expired closes" becomes RightButExpiredCloses.
// Two rows whose names differ only in punctuation would therefore clash.
INSTANTIATE_TEST_SUITE_P(Prompt, PasswordPromptTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PromptCase>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += upper ? static_cast<char>(std::toupper(*p)) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

// The typed text itself: the buffer never holds more than fits, Backspace
// wipes what it takes away, and the text is always terminated.
TEST(PasswordPromptText, BackspaceWipesAndTheTextStaysTerminated)
{
    // Room for six bytes of text and the terminator. "ab" and the three-byte character make five;
    // "cd" would make seven, so it is turned away whole rather than cut to one letter.
    char buffer[7];
    // A filler other than zero, so that the wipe check below can tell a cleared byte from one
    // never touched.
    std::memset(buffer, 'X', sizeof buffer);
    PasswordPrompt prompt(buffer, sizeof buffer);
    for (const char* key : {"ab", "\xE2\x82\xAC", "cd"}) {  // 2 + 3 bytes fit, 2 more do not
        EXPECT_EQ(prompt.OnKey(Typed(key)), PasswordPrompt::Step::Typing);
    }
    EXPECT_STREQ(prompt.Text(), "ab\xE2\x82\xAC");
    EXPECT_EQ(prompt.OnKey(kBackspace), PasswordPrompt::Step::Typing);
    // One press took all three bytes of the last character, from five down to two.
    EXPECT_EQ(prompt.Length(), 2u);
    // Runs to the end of the buffer, past the place where the text ended, so none of the filler
    // may be left there either.
    for (std::size_t i = 2; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], '\0') << "byte " << i << " was not wiped";
    }
    EXPECT_EQ(prompt.OnKey(kBackspace), PasswordPrompt::Step::Typing);
    EXPECT_EQ(prompt.OnKey(kBackspace), PasswordPrompt::Step::Typing);
    EXPECT_EQ(prompt.OnKey(kBackspace), PasswordPrompt::Step::Typing);  // nothing left to take
    EXPECT_STREQ(prompt.Text(), "");
    EXPECT_EQ(prompt.Bullets(), "");
    EXPECT_EQ(prompt.OnKey(kEnter), PasswordPrompt::Step::Submitted);
    // Cancelled even after a submit: the step depends on the key just pressed, not on how the
    // prompt ended before.
    EXPECT_EQ(prompt.OnKey(kEscape), PasswordPrompt::Step::Cancelled);
}

}  // namespace

// The setting as the saver read it when it locked decides every later
// close, whatever the file says by then: removing it or turning it off
// while the screen is locked opens nothing.
TEST(PasswordSettingReadOnce, TheSettingReadAtLockDecidesEveryClose)
{
    struct Case {
        const char* why;
        const char* fileNow;  // nullptr: removed
        // How the read went at lock time, then the value: {Value, 1} is on and {Value, 0} is off.
        PasswordSetting atLock;
        int result;
        bool prompted;
    };
    const Case cases[] = {
        {"file removed while locked", nullptr, {DesktopRead::Value, 1}, 1, true},
        {"turned off while locked", "ScreenSaveUsePassword=0\n", {DesktopRead::Value, 1}, 1, true},
        {"unreadable at lock, fixed since", "ScreenSaveUsePassword=0\n", {DesktopRead::Unreadable, 0}, 1, false},
        {"off at lock, turned on since", "ScreenSaveUsePassword=1\n", {DesktopRead::Value, 0}, 0, false},
        {"missing at lock, made since", "ScreenSaveUsePassword=1\n", {DesktopRead::Missing, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder config("setting");
        std::filesystem::create_directories(config.File("mosaira"));
        ScopedEnvironment environment;
        environment.Set("XDG_CONFIG_HOME", config.Path());
        if (c.fileNow != nullptr) {
            config.Write("mosaira/desktop.conf", std::string(c.fileNow));
        }
        PasswordService service;
        service.ownDialog = nullptr;
        service.available = [] { return PasswordOutcome::Accepted; };
        service.authenticate = [](const char* password, std::string&) {
            return std::string(password) == kRight ? PasswordOutcome::Accepted : PasswordOutcome::Refused;
        };
        FakePromptWindow window;
        // One script serves all rows. "x" and Enter submit a wrong password, so a prompted row
        // ends in 1; in the unreadable row "x" is ignored and Enter ends the message. Events left
        // over are no error here, unlike in the table.
        window.script.assign({Typed("x"), kEnter, kClick});
        SaverClosing saver;
        const SaverDialogs dialogs = PromptDialogs(window, saver);
        testing::internal::CaptureStderr();
        // The third argument takes the place of reading desktop.conf; the calls without it go by
        // the file.
        EXPECT_EQ(CheckClosePassword(dialogs, service, &c.atLock), c.result);
        // The text is not needed, but the capture has to end before the next pass starts another.
        testing::internal::GetCapturedStderr();
        // The emptiness test guards LastBox(0), as the rows that close without asking show
        // nothing. The caption then tells the prompt from the uncheckable message.
        const bool prompted = !window.shown.empty() && window.LastBox(0).first == kPasswordLabel;
        EXPECT_EQ(prompted, c.prompted);
    }
}
