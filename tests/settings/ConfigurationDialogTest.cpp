// The configuration dialog's logic, without the dialog: the separator rule
// and what OK stores.
#include "settings/ConfigurationDialog.h"

#include "platform/CommandLine.h"
#include "settings/SettingsFile.h"

#include "FileContent.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// AppendFolderSeparator edits the string in place. An empty folder becomes "/", a backslash at the
// end still gets a slash after it, and an existing slash is never doubled or collapsed, so "/a//"
// stays as it is.
TEST(AppendFolderSeparator, OnlyAOneByteSlashEndsAFolder)
{
    struct Case {
        std::string folder;
        std::string result;
    };
    const Case cases[] = {
        {"/photos", "/photos/"},
        {"/photos/", "/photos/"},
        {"", "/"},
        {"/", "/"},
        {"C:\\Photos", "C:\\Photos/"},
        // 表 ends in 0x5C, and a trail byte of 0x2F is no slash either.
        {"/\x95\x5C", "/\x95\x5C/"},
        {"/x\x81\x2F", "/x\x81\x2F/"},
        {"/a//", "/a//"},
    };
    for (const Case& c : cases) {
        // The cases are const and the call changes its argument, so each one works on a copy.
        std::string folder = c.folder;
        AppendFolderSeparator(folder);
        EXPECT_EQ(folder, c.result) << c.folder;
    }
}

class ConfigurationLogic : public testing::Test {
protected:
    // The environment and command line are set before the reset, so that the settings path is
    // worked out from the temporary folder.
    void SetUp() override
    {
        environment_.Set("XDG_CONFIG_HOME", dir_ + "/config");
        environment_.Set("HOME", dir_);
        char program[] = "mosaira";
        char* argv[] = {program, nullptr};
        SetCommandLine(1, argv);
        ResetSettingsPath();
    }

    void TearDown() override
    {
        // Runs while environment_ still holds the test's values, because members are destroyed
        // only after TearDown.
        ResetSettingsPath();
    }

    std::string Stored() const
    {
        return ReadText(SettingsPath());
    }

    // Declaration order matters: dir_ is initialised from folder_, and environment_ is destroyed
    // before the folder it points into.
    const TempFolder folder_ {"config"};
    const std::string dir_ = folder_.Path();
    ScopedEnvironment environment_;
};

TEST_F(ConfigurationLogic, OkStoresTheFieldWithItsSeparator)
{
    struct Case {
        const char* field;
        std::string stored;
    };
    const Case cases[] = {
        {"/srv/photos", "/srv/photos/\r\n"},
        {"/srv/photos/", "/srv/photos/\r\n"},
        {"", "/\r\n"},
        {"/tmp/\x8E\xCA\x90\x5E", "/tmp/\x8E\xCA\x90\x5E/\r\n"},
    };
    for (const Case& c : cases) {
        // The cases share one settings file, so the exact comparison below also shows that each
        // store replaces the previous text.
        ASSERT_EQ(AcceptFolderText(c.field), 1) << c.field;
        EXPECT_EQ(Stored(), c.stored) << c.field;
        // And the dialog opens on it next time.
        EXPECT_EQ(InitialFolderText() + "\r\n", c.stored);
    }
}

TEST_F(ConfigurationLogic, WithoutSettingsTheFieldShowsTheDefaultFolder)
{
    // Nothing has been stored in this test's fresh folder, so the field has to fall back to the
    // default.
    char folder[kFolderBytes];
    DefaultImageFolder(folder);
    EXPECT_EQ(InitialFolderText(), folder);
    EXPECT_EQ(InitialFolderText().back(), '/');
}

}  // namespace
