// The file search behind FindFirstFileA: wildcard matching by characters
// with letters folded, the folder part found without mistaking a trail byte
// for a separator, UTF-8 names handed back in Shift-JIS, and a stable order.
#include "platform/FileSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// ア (0x83 0x41) and ヂ (0x83 0x61): trail bytes equal to "A" and "a".
const std::string kASjis = "\x83\x41";
const std::string kAUtf8 = "\xE3\x82\xA2";
const std::string kDiSjis = "\x83\x61";
const std::string kDiUtf8 = "\xE3\x83\x82";
const std::string kShashinSjis = "\x8E\xCA\x90\x5E";  // 写真
const std::string kShashinUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";
const std::string kHyoSjis = "\x95\x5C";  // 表, trail byte 0x5C
const std::string kHyoUtf8 = "\xE8\xA1\xA8";

TEST(MatchesPattern, FollowsTheWildcardRules)
{
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "", true},
        {"*", "anything.jpg", true},
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"A?C", "abc", true},
        {"*.JPG", "photo.jpg", true},
        {"*.jpg", "PHOTO.JPG", true},
        {"*.JPG", "Photo.Jpg", true},
        {"*.JPG", ".jpg", true},
        {"*.JPG", "jpg", false},
        {"*.JPG", "photo.jpeg", false},
        {"*.JPG", "photo.jp", false},
        {"*.JPG", "photo.jpg.png", false},
        {"*.JPG", "a.jpg.jpg", true},
        {"README", "readme", true},
        {"README", "readme2", false},
        // Several stars, some needing the match to be retried further on.
        {"*ab", "aab", true},
        {"*aab", "aaab", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"*a*b*", "xaybz", true},
        {"*a*b*", "xbya", false},
        {"*.*", "a.b", true},
        {"*.*", "noext", false},
        {"*.jp*g", "x.jpeg", true},
        // Two-byte characters are one character each, and their trail byte
        // is never a letter of its own, nor folded.
        {"?", kShashinSjis.substr(0, 2), true},
        {"??", kShashinSjis.substr(0, 2), false},
        {"??.JPG", kShashinSjis + ".jpg", true},
        {"?.JPG", kShashinSjis + ".jpg", false},
        {"*" + kShashinSjis.substr(2) + ".jpg", kShashinSjis + ".JPG", true},
        {"*A*", kASjis, false},
        {"*a*", kDiSjis, false},
        {"*a", kDiSjis, false},
        {"*A", "x" + kASjis, false},
        {"?A", kASjis, false},
        {kASjis, kASjis, true},
        {kASjis, kDiSjis, false},
        {kDiSjis, kASjis, false},
        {"*\\*", kHyoSjis, false},
        {"*\\*", "a\\b", true},
        // A lead byte right before the end is a character of its own.
        {"a?", "a\x95", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\", name \"" + c.name + "\"");
        EXPECT_EQ(MatchesPattern(c.pattern.c_str(), c.name.c_str()), c.matches);
    }
}

class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mosaira-search-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }

    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    static void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << ""; }

    std::string root_;
};

TEST_F(FileSearch, NamesMatchingThePatternComeBackSortedInShiftJis)
{
    for (const std::string& name : {std::string("a.jpg"), std::string("A.jpg"), std::string("b.JPG"),
                                    std::string("photo.jpeg"), kAUtf8 + ".jpg", kDiUtf8 + ".png",
                                    kShashinUtf8 + ".bmp", std::string("1.png"), std::string("x.gif"),
                                    std::string("README"), std::string("\xF0\x9F\x98\x80.jpg")}) {
        Touch(root_ + "/" + name);
    }
    fs::create_directory(root_ + "/z.jpg");  // folders are found like files
    struct Case {
        std::string pattern;  // the name part
        Names names;
    };
    // Sorted by the upper-cased form, ties bytewise; two-byte characters
    // come after all ASCII.
    const Case cases[] = {
        {"*.JPG", {"A.jpg", "a.jpg", "b.JPG", "z.jpg", kASjis + ".jpg"}},
        {"*.png", {"1.png", kDiSjis + ".png"}},
        {"*a*", {"A.jpg", "a.jpg", "README"}},
        {"?.???", {"1.png", "A.jpg", "a.jpg", "b.JPG", "x.gif", "z.jpg", kASjis + ".jpg", kDiSjis + ".png"}},
        {"??.bmp", {kShashinSjis + ".bmp"}},
        {kASjis + "*", {kASjis + ".jpg"}},
        {"*.jp*g", {"A.jpg", "a.jpg", "b.JPG", "photo.jpeg", "z.jpg", kASjis + ".jpg"}},
        {"readme", {"README"}},
        {"nothing*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FindFiles((root_ + "/" + c.pattern).c_str()), c.names);
    }
}

// 表's trail byte is a backslash: a byte-wise scan would end the folder part
// inside the character and search a folder that does not exist.
TEST_F(FileSearch, TrailByteIsNoSeparator)
{
    const std::string folder = root_ + "/" + kHyoUtf8 + "/";
    fs::create_directory(folder);
    for (const std::string& name : {std::string("in.jpg"), kHyoUtf8 + ".jpg", kHyoUtf8 + "x.jpg"}) {
        Touch(folder + name);
    }
    struct Case {
        std::string pattern;  // Shift-JIS, after the temporary folder
        Names names;
    };
    const Case cases[] = {
        {"/" + kHyoSjis + "/*.JPG", {"in.jpg", kHyoSjis + ".jpg", kHyoSjis + "x.jpg"}},
        {"/" + kHyoSjis + "/" + kHyoSjis + "*.JPG", {kHyoSjis + ".jpg", kHyoSjis + "x.jpg"}},
        {"/" + kHyoSjis + "*", {kHyoSjis}},  // the folder itself, found in the folder above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FindFiles((root_ + c.pattern).c_str()), c.names);
    }
}

TEST_F(FileSearch, FolderThatCannotBeListedGivesNothing)
{
    Touch(root_ + "/file.jpg");
    const std::string patterns[] = {
        root_ + "/missing/*.JPG",
        root_ + "/file.jpg/*.JPG",
    };
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(FindFiles(pattern.c_str()), Names{});
    }
}

}  // namespace
