// Shift-JIS and UTF-8 at the platform boundary.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, ConvertsBothWays)
{
    struct Case {
        const char* sjis;
        const char* utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"photo.jpg", "photo.jpg"},
        {"\x8E\xCA\x90\x5E", "\xE5\x86\x99\xE7\x9C\x9F"},           // 写真
        {"\x95\x5C", "\xE8\xA1\xA8"},                               // 表, trail byte 0x5C
        {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},                   // half-width ｱｲ
        {"\x82\xA0/x", "\xE3\x81\x82/x"},                           // あ/x
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(SjisToUtf8(c.sjis, out)) << c.utf8;
        EXPECT_EQ(out, c.utf8);
        ASSERT_TRUE(Utf8ToSjis(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.sjis);
    }
}

TEST(TextEncoding, RefusesWhatHasNoCounterpart)
{
    std::string out = "stale";
    EXPECT_FALSE(SjisToUtf8("a\x95", out));  // lone lead byte at the end
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Utf8ToSjis("\xF0\x9F\x98\x80", out));  // an emoji has no Shift-JIS form
    EXPECT_FALSE(Utf8ToSjis("\xC3", out));              // broken UTF-8
    EXPECT_FALSE(Utf8ToSjis("\xC3\x28", out));
}

TEST(TextEncoding, LongTextsConvertWhole)
{
    std::string sjis;
    std::string utf8;
    for (int i = 0; i < 1000; ++i) {
        sjis += "\x8E\xCA";
        utf8 += "\xE5\x86\x99";
    }
    std::string out;
    ASSERT_TRUE(SjisToUtf8(sjis.c_str(), out));
    EXPECT_EQ(out, utf8);
}

// The exact conversion and the character it names, for the characters whose
// Shift-JIS code belongs to another character, their look-alikes that do
// come back, and texts that have no Shift-JIS form at all.
TEST(TextEncoding, ExactConversionNamesTheFirstCharacterThatDoesNotComeBack)
{
    struct Case {
        const char* utf8;
        const char* first;  // FirstUnusableCharacter; "" when the text comes back
        const char* sjis;   // Utf8ToSjisExact's result when it does
    };
    const Case cases[] = {
        {"", "", ""},
        {"/home/a/photos", "", "/home/a/photos"},
        {"\xE5\x86\x99\xE7\x9C\x9F\xEF\xBD\x9E" "2023", "", "\x8E\xCA\x90\x5E\x81\x60" "2023"},  // 写真～2023
        {"\xE5\x86\x99\xE7\x9C\x9F\xE3\x80\x9C" "2023", "\xE3\x80\x9C", nullptr},              // 写真〜2023
        {"a\xE2\x80\x96" "b\xE3\x80\x9C", "\xE2\x80\x96", nullptr},                            // ‖ before 〜
        {"x\xE2\x88\x92", "\xE2\x88\x92", nullptr},                                               // −
        {"x\xE2\x80\x94", "\xE2\x80\x94", nullptr},                                               // —
        {"x\xC2\xA2", "\xC2\xA2", nullptr},                                                         // ¢
        {"x\xC2\xA5" "y", "\xC2\xA5", nullptr},                                                        // ¥
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", nullptr},                                         // an emoji
        {"ok\xC3", "\xC3", nullptr},                                                                 // cut short
        {"ok\xC3\x28", "\xC3", nullptr},                                                             // no continuation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(FirstUnusableCharacter(c.utf8), c.first);
        std::string sjis = "stale";
        EXPECT_EQ(Utf8ToSjisExact(c.utf8, sjis), c.sjis != nullptr);
        EXPECT_EQ(sjis, c.sjis != nullptr ? c.sjis : "");
    }
}

}  // namespace
