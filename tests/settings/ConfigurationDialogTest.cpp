// The configuration dialog's logic, without the dialog: the separator rule
// and what OK stores.
#include "settings/ConfigurationDialog.h"

#include "platform/CommandLine.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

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
        std::string folder = c.folder;
        AppendFolderSeparator(folder);
        EXPECT_EQ(folder, c.result) << c.folder;
    }
}

class ConfigurationLogic : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mosaira-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        char program[] = "mosaira";
        char* argv[] = {program, nullptr};
        SetCommandLine(1, argv);
        ResetSettingsPath();
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        ResetSettingsPath();
        std::filesystem::remove_all(dir_);
    }

    std::string Stored() const
    {
        std::ifstream file(SettingsPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
        ASSERT_EQ(AcceptFolderText(c.field), 1) << c.field;
        EXPECT_EQ(Stored(), c.stored) << c.field;
        // And the dialog opens on it next time.
        EXPECT_EQ(InitialFolderText() + "\r\n", c.stored);
    }
}

TEST_F(ConfigurationLogic, WithoutSettingsTheFieldShowsTheDefaultFolder)
{
    char folder[kFolderBytes];
    DefaultImageFolder(folder);
    EXPECT_EQ(InitialFolderText(), folder);
    EXPECT_EQ(InitialFolderText().back(), '/');
}

}  // namespace
