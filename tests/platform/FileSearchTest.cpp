// The file search behind FindFirstFileA: wildcard matching by characters
// with letters folded, the folder part found without mistaking a trail byte
// for a separator, UTF-8 names handed back in Shift-JIS, and a stable order.
#include "platform/FileSearch.h"

#include "platform/TextEncoding.h"

#include "FileContent.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    static void Touch(const std::string& path) { WriteText(path, ""); }

    const TempFolder folder_ {"search"};
    const std::string root_ = folder_.Path();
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

// Names whose Shift-JIS form converts back to another name are listed by
// the folder but could never be opened through the system's paths: they
// are skipped, while the look-alikes that do come back are found, and
// every name found names a file that is there.
TEST_F(FileSearch, NamesThatDoNotComeBackFromShiftJisAreSkipped)
{
    struct Case {
        const char* utf8;  // before ".bmp"
        bool found;
    };
    const Case cases[] = {
        {"\xE6\xB3\xA2\xE3\x80\x9C", false},  // 波〜 (wave dash U+301C, read back as U+FF5E)
        {"\xE6\xB3\xA2\xEF\xBD\x9E", true},   // 波～ (full-width tilde U+FF5E)
        {"a\xE2\x80\x96", false},              // ‖ U+2016, read back as ∥ U+2225
        {"a\xE2\x88\xA5", true},               // ∥
        {"a\xE2\x88\x92", false},              // − U+2212, read back as － U+FF0D
        {"a\xEF\xBC\x8D", true},               // －
        {"a\xE2\x80\x94", false},              // — U+2014, read back as ― U+2015
        {"a\xE2\x80\x95", true},               // ―
        {"a\xC2\xA2", false},                   // ¢ U+00A2, read back as ￠ U+FFE0
        {"a\xEF\xBF\xA0", true},               // ￠
        {"a\xC2\xA5", false},                   // ¥ becomes 0x5C, a separator to the path scans
        {"a\xE2\x80\xBE", false},              // ‾ U+203E becomes "~"
        {"a~", true},
        {"a\\b", true},                          // a real backslash comes back as itself
        {"\xE5\x86\x99\xE7\x9C\x9F", true},   // 写真
    };
    Names expected;
    for (const Case& c : cases) {
        Touch(root_ + "/" + c.utf8 + ".bmp");
    }
    const Names found = FindFiles((root_ + "/*.BMP").c_str());
    for (const Case& c : cases) {
        bool listed = false;
        for (const std::string& sjis : found) {
            std::string utf8;
            ASSERT_TRUE(SjisToUtf8(sjis.c_str(), utf8));
            listed = listed || utf8 == std::string(c.utf8) + ".bmp";
        }
        EXPECT_EQ(listed, c.found) << c.utf8;
    }
    EXPECT_EQ(found.size(), 8u);
    for (const std::string& sjis : found) {
        std::string utf8;
        ASSERT_TRUE(SjisToUtf8((root_ + "/" + sjis).c_str(), utf8));
        EXPECT_TRUE(fs::exists(utf8)) << utf8 << " was listed but is not there";
    }
}

// A folder whose name does not come back is not listed either; searched
// through the Shift-JIS form of its name, it is another folder, which does
// not exist.
TEST_F(FileSearch, FolderThatDoesNotComeBackIsNeitherListedNorSearched)
{
    const std::string folder = root_ + "/\xE5\x86\x99\xE7\x9C\x9F\xE3\x80\x9C" "2023";  // 写真〜2023
    fs::create_directory(folder);
    Touch(folder + "/in.jpg");
    fs::create_directory(root_ + "/photos2023");
    EXPECT_EQ(FindFiles((root_ + "/*2023").c_str()), Names{"photos2023"});
    std::string sjis;
    ASSERT_TRUE(Utf8ToSjis(folder.c_str(), sjis));
    EXPECT_FALSE(Utf8ToSjisExact(folder.c_str(), sjis));
    ASSERT_TRUE(Utf8ToSjis(folder.c_str(), sjis));
    EXPECT_EQ(FindFiles((sjis + "/*.JPG").c_str()), Names{});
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
