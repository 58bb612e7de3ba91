// The line the locker tells its drawing process what to show with: every
// view comes back whole, whatever bytes its texts hold, and a line the
// locker never wrote changes nothing.
#include "lock/LockView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LockView, EveryViewComesBackWhole)
{
    const std::string everyByte = [] {
        std::string text;
        for (int c = 1; c < 256; ++c) {
            text += static_cast<char>(c);
        }
        return text + std::string(1, '\0') + "\n end";
    }();
    const LockView views[] = {
        {},
        {true, "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68", "\x81\x9C\x81\x9C\x81\x9C", false},
        {true, "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68", "", true},
        {false, "", "", true},
        {true, everyByte, "view 1 1 - -", false},
        {true, std::string(kLockViewTextBytes, '\x81'), std::string(kLockViewTextBytes, 'x'), true},
    };
    for (const LockView& view : views) {
        const std::string line = EncodeLockView(view);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "a text ended the line early";
        EXPECT_LE(line.size(), 4096u) << "a line must pass a pipe in one piece";
        LockView read;
        read.box = !view.box;
        ASSERT_TRUE(DecodeLockView(std::string_view(line).substr(0, line.size() - 1), read)) << line;
        EXPECT_EQ(read, view);
    }
}

TEST(LockView, ATextBeyondTheLimitIsCutAtACharactersEnd)
{
    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string kana = "\x83\x41";  // ア: two bytes
    std::string pairs;
    while (pairs.size() + 2 <= kLockViewTextBytes) {
        pairs += kana;
    }
    const Case cases[] = {
        {std::string(kLockViewTextBytes + 50, 'a'), std::string(kLockViewTextBytes, 'a')},
        // One byte, then pairs: the pair that would straddle the limit goes whole.
        {"x" + pairs + kana, "x" + pairs.substr(0, pairs.size() - 2)},
        {pairs + kana, pairs},
        // A lead byte without its trail byte at the very end of a short text.
        {"ab\x83", "ab"},
    };
    for (const Case& c : cases) {
        const LockView view {true, c.text, "b", false};
        const std::string line = EncodeLockView(view);
        LockView read;
        ASSERT_TRUE(DecodeLockView(std::string_view(line).substr(0, line.size() - 1), read));
        EXPECT_EQ(read.first, c.kept);
        EXPECT_EQ(read.second, "b");
    }
}

TEST(LockView, ALineTheLockerNeverWroteChangesNothing)
{
    const char* const lines[] = {
        "",
        "view",
        "view 1 0 41",
        "view 1 0 41 42 43",
        "view 1 0 41 42 ",
        "View 1 0 41 42",
        "view 2 0 41 42",
        "view 1 - 41 42",
        "view 1 0 4 42",
        "view 1 0 4G 42",
        "view 1 0 4A 42",
        "view 1 0  42",
        "view 1 0 41\t42",
        "view  1 0 41 42",
    };
    const LockView before {true, "first", "second", true};
    for (const char* line : lines) {
        LockView view = before;
        EXPECT_FALSE(DecodeLockView(line, view)) << "'" << line << "'";
        EXPECT_EQ(view, before) << "'" << line << "'";
    }
    std::string tooLong = "view 1 0 " + std::string(2 * (kLockViewTextBytes + 1), 'a') + " -";
    LockView view = before;
    EXPECT_FALSE(DecodeLockView(tooLong, view));
    EXPECT_EQ(view, before);
}

}  // namespace
