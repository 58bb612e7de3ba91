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

}  // namespace
