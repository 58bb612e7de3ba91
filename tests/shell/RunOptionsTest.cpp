// The run options: taken out of the arguments wherever they stand, their
// values checked, everything else left in order for the mode switch.
#include "shell/RunOptions.h"

#include "FileContent.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Parsed {
    bool ok = false;
    RunOptions options;
    std::vector<std::string> rest;
    std::string error;
};

Parsed Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "mosaira");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    Parsed p;
    std::vector<char*> rest;
    p.ok = ParseRunOptions(static_cast<int>(argv.size()), argv.data(), p.options, rest, p.error);
    if (p.ok) {
        EXPECT_EQ(rest.back(), nullptr);
        EXPECT_EQ(std::string(rest.front()), "mosaira");
        for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
            p.rest.push_back(rest[i]);
        }
    }
    return p;
}

class RunOptionsFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir_ + "/photos/summer");
        std::filesystem::create_directories(dir_ + "/\xE5\x86\x99\xE7\x9C\x9F");            // 写真
        std::filesystem::create_directories(dir_ + "/\xE5\x86\x99\xE7\x9C\x9F\xE3\x80\x9C");  // 写真〜
        WriteText(dir_ + "/file.jpg", "x");
    }
    const TempFolder folder_ {"options"};
    const std::string dir_ = folder_.Path();
};

TEST(RunOptions, TakenOutWhereverTheyStandTheRestKeepsItsOrder)
{
    struct Case {
        std::vector<std::string> args;
        bool fit;
        int tick;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{}, false, 5, {}},
        {{"/s"}, false, 5, {"/s"}},
        {{"--fit", "/s"}, true, 5, {"/s"}},
        {{"/s", "--fit"}, true, 5, {"/s"}},
        {{"-fit", "-root"}, true, 5, {"-root"}},
        {{"--tick", "16", "/p", "1234"}, false, 16, {"/p", "1234"}},
        {{"--tick=50", "-window"}, false, 50, {"-window"}},
        {{"--tick", "1"}, false, 1, {}},
        {{"--tick", "1000", "--fit", "--window-id", "0x40"}, true, 1000, {"--window-id", "0x40"}},
        {{"--tick", "7", "--tick", "9"}, false, 9, {}},  // the last one counts
        {{"--ticks", "/c"}, false, 5, {"--ticks", "/c"}},  // not an option of ours: left to the switch
        {{"--fitness"}, false, 5, {"--fitness"}},
        // As the daemon's settings page writes it: the command's --fit, then
        // the unchecked box's --no-fit.
        {{"--root", "--fit", "--no-fit"}, false, 5, {"--root"}},
        {{"--no-fit", "--fit", "/s"}, true, 5, {"/s"}},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.fit, c.fit);
        EXPECT_EQ(p.options.tickMs, c.tick);
        EXPECT_EQ(p.rest, c.rest);
        EXPECT_FALSE(p.options.folderGiven);
    }
}

TEST(RunOptions, SearchSwitchesComeInPairsTheLaterWinning)
{
    struct Case {
        std::vector<std::string> args;
        bool recursive;
        bool allFormats;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"/s"}, false, false, {"/s"}},
        {{"--recursive", "/s"}, true, false, {"/s"}},
        {{"-root", "-all-formats"}, false, true, {"-root"}},
        {{"list", "--all-formats", "--recursive", "/photos"}, true, true, {"list", "/photos"}},
        // The daemon's page: the command's --all-formats, then the unchecked box's.
        {{"--root", "--all-formats", "--no-all-formats"}, false, false, {"--root"}},
        {{"--no-recursive", "--recursive"}, true, false, {}},
        {{"--recursive", "-no-recursive"}, false, false, {}},
        {{"--recursively", "--all-format"}, false, false, {"--recursively", "--all-format"}},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.search.recursive, c.recursive) << c.args.size();
        EXPECT_EQ(p.options.search.allFormats, c.allFormats);
        EXPECT_EQ(p.rest, c.rest);
    }
    // Given on, to the processes that draw for the lock.
    EXPECT_EQ(Parse({"--recursive", "/s", "--no-all-formats"}).options.given,
              (std::vector<std::string>{"--recursive", "--no-all-formats"}));
}

TEST(RunOptions, BadTicksAreRefusedWithAMessage)
{
    for (const char* bad : {"0", "1001", "-5", "abc", "16ms", "", " 16", "+16", "99999999999999999999", "1.5"}) {
        const Parsed p = Parse({"--tick", bad, "/s"});
        EXPECT_FALSE(p.ok) << bad;
        EXPECT_NE(p.error.find("--tick"), std::string::npos) << p.error;
        EXPECT_NE(p.error.find("1 to 1000"), std::string::npos) << p.error;
    }
    const Parsed missing = Parse({"/s", "--tick"});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "--tick needs a value");
}

TEST_F(RunOptionsFolder, AFolderBecomesTheShiftJisFolderText)
{
    struct Case {
        std::string given;
        std::string folder;  // Shift-JIS
    };
    const Case cases[] = {
        {dir_ + "/photos", dir_ + "/photos/"},
        {dir_ + "/photos///", dir_ + "/photos/"},
        // A switch inside the name is no switch.
        {dir_ + "/photos/summer", dir_ + "/photos/summer/"},
        {dir_ + "/\xE5\x86\x99\xE7\x9C\x9F", dir_ + "/\x8E\xCA\x90\x5E/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse({"--folder", c.given, "/s"});
        ASSERT_TRUE(p.ok) << c.given << ": " << p.error;
        EXPECT_TRUE(p.options.folderGiven);
        EXPECT_EQ(std::string(p.options.folder), c.folder);
        EXPECT_EQ(p.rest, std::vector<std::string> {"/s"});
    }
    // Relative to the current folder.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const Parsed relative = Parse({"--folder=photos"});
    std::filesystem::current_path(here);
    ASSERT_TRUE(relative.ok) << relative.error;
    EXPECT_EQ(std::string(relative.options.folder), dir_ + "/photos/");
}

TEST_F(RunOptionsFolder, BadFoldersAreRefusedWithAMessage)
{
    struct Case {
        std::string given;
        std::string says;
    };
    const Case cases[] = {
        {dir_ + "/missing", "No such file or directory"},
        {dir_ + "/file.jpg", "not a folder"},
        {"", "needs a folder"},
        // The wave dash has a Shift-JIS form that comes back as another
        // character: such a folder could never be opened.
        {dir_ + "/\xE5\x86\x99\xE7\x9C\x9F\xE3\x80\x9C", "cannot hold"},
        {"/" + std::string(600, 'a'), "File name too long"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse({"/s", "--folder", c.given});
        EXPECT_FALSE(p.ok) << c.given;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    }
    EXPECT_FALSE(Parse({"--folder"}).ok);
}

}  // namespace
