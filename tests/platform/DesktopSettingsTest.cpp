// The desktop settings file: names, values, and a file that cannot be read.
#include "platform/DesktopSettings.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Runs ReadDesktopValue against a desktop.conf in a temporary folder. SetUp points XDG_CONFIG_HOME
// there, so a lookup reads what the test put in place and not the user's own settings. One test
// rewrites the file for each row of a table and compares both the result and the output value; the
// other starts with no file, then puts a folder at its path.
class DesktopSettings : public testing::Test {
protected:
    void SetUp() override
    {
        environment_.Set("XDG_CONFIG_HOME", dir_);
        // An ofstream creates no folders, so without this Write would fail silently.
        std::filesystem::create_directories(dir_ + "/mosaira");
    }
    // Opening truncates, so no earlier content remains; the temporary stream closes at the end of
    // the statement, before a read follows.
    void Write(const std::string& content) { std::ofstream(dir_ + "/mosaira/desktop.conf") << content; }

    const TempFolder folder_ {"desktop"};
    // Built from folder_, so it must stay declared after it.
    const std::string dir_ = folder_.Path();
    ScopedEnvironment environment_;
};

TEST_F(DesktopSettings, ValuesByName)
{
    struct Case {
        std::string content;
        DesktopRead read;
        // What the caller's variable holds afterwards; 99 means it was left untouched.
        std::uint32_t value;
    };
    // At the upper limit, 4294967295 still fits 32 bits and is kept; 4294967296 does not, and is
    // expected as 1, not wrapped round to 0.
    const Case cases[] = {
        {"ScreenSaveUsePassword=1\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=0\n", DesktopRead::Value, 0},
        {"  ScreenSaveUsePassword = 7 \r\n", DesktopRead::Value, 7},
        {"Other=1\nScreenSaveUsePassword=4294967295\n", DesktopRead::Value, 4294967295u},
        {"ScreenSaveUsePassword=yes\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=Off\n", DesktopRead::Value, 0},
        {"ScreenSaveUsePassword=enabled\n", DesktopRead::Value, 1},  // unknown words count as on
        {"ScreenSaveUsePassword=4294967296\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=\n", DesktopRead::Missing, 99},
        {"ScreenSaveUsePasswordX=1\n", DesktopRead::Missing, 99},
        {"", DesktopRead::Missing, 99},
        // Names in any ASCII letter case, as registry value names.
        {"screensaveusepassword=1\n", DesktopRead::Value, 1},
        {"SCREENSAVEUSEPASSWORD=1\n", DesktopRead::Value, 1},
        {"sCrEeNsAvEuSePaSsWoRd = 2\n", DesktopRead::Value, 2},
        {"screensaveusepassworD\t=\t0\n", DesktopRead::Value, 0},
        // Given twice: the last value that says something wins.
        {"ScreenSaveUsePassword=1\nScreenSaveUsePassword=0\n", DesktopRead::Value, 0},
        {"ScreenSaveUsePassword=0\nscreensaveusepassword=1\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=1\nScreenSaveUsePassword=\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=1\nScreenSaveUsePassword=   \r\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=\nScreenSaveUsePassword=1\n", DesktopRead::Value, 1},
        {"ScreenSaveUsePassword=\nScreenSaveUsePassword=\n", DesktopRead::Missing, 99},
        {"ScreenSaveUsePassword=1\nScreenSaveUsePassword=maybe\n", DesktopRead::Value, 1},
        // Names that only resemble it, in any case, are other names.
        {"ScreenSaveUsePassword=1\nSCREENSAVEUSEPASSWORDS=0\n", DesktopRead::Value, 1},
        {"Screen SaveUsePassword=1\n", DesktopRead::Missing, 99},
    };
    for (const Case& c : cases) {
        Write(c.content);
        // Set afresh for each case, or a Missing row would see the previous row's value.
        std::uint32_t value = 99;
        EXPECT_EQ(ReadDesktopValue("ScreenSaveUsePassword", value), c.read) << c.content;
        EXPECT_EQ(value, c.value) << c.content;
    }
}

TEST_F(DesktopSettings, NoFileIsMissingAndAFolderIsUnreadable)
{
    std::uint32_t value = 0;
    EXPECT_EQ(ReadDesktopValue("ScreenSaveUsePassword", value), DesktopRead::Missing);
    // Must follow the first read, which needs the path to be empty.
    std::filesystem::create_directories(dir_ + "/mosaira/desktop.conf");
    EXPECT_EQ(ReadDesktopValue("ScreenSaveUsePassword", value), DesktopRead::Unreadable);
}

}  // namespace
