// Key symbols to UTF-8, as the saver types them when no input method opens.
#include "platform/linux/x11/KeysymText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(KeysymText, SymbolsTypeTheirCharacters)
{
    struct Case {
        std::uint32_t keysym;
        const char* text;
    };
    const Case cases[] = {
        {0x0061, "a"},                    // a
        {0x0020, " "},                    // space
        {0x007E, "~"},                    // asciitilde
        {0x00E4, "\xC3\xA4"},             // adiaeresis: ä
        {0x00A0, "\xC2\xA0"},             // nobreakspace
        {0x00FF, "\xC3\xBF"},             // ydiaeresis: ÿ
        {0x20AC, "\xE2\x82\xAC"},         // EuroSign: €
        {0x06C1, "\xD0\xB0"},             // Cyrillic_a: а
        {0x06C0, "\xD1\x8E"},             // Cyrillic_yu: ю
        {0x06DF, "\xD1\x8A"},             // Cyrillic_hardsign: ъ
        {0x06E1, "\xD0\x90"},             // Cyrillic_A: А
        {0x06F6, "\xD0\x96"},             // Cyrillic_ZHE: Ж
        {0x06FF, "\xD0\xAA"},             // Cyrillic_HARDSIGN: Ъ
        {0x010030AB, "\xE3\x82\xAB"},     // U30AB: カ
        {0x0100FF76, "\xEF\xBD\xB6"},     // UFF76: half-width ｶ
        {0x0101F600, "\xF0\x9F\x98\x80"}, // U1F600: four bytes
        {0x01000041, "A"},                // U0041
        {0xFFB7, "7"},                    // KP_7
        {0xFFAB, "+"},                    // KP_Add
    };
    for (const Case& c : cases) {
        char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(KeysymToUtf8(c.keysym, out, sizeof out), std::string(c.text).size()) << std::hex << c.keysym;
        EXPECT_EQ(std::string(out), c.text) << std::hex << c.keysym;
    }
}

TEST(KeysymText, KeysThatTypeNothing)
{
    const std::uint32_t none[] = {
        0x0000,      // NoSymbol
        0x001B,      // a control character
        0x007F,      // delete
        0x0080,      // not a Latin-1 symbol
        0x009F,
        0xFF0D,      // Return
        0xFF1B,      // Escape
        0xFF08,      // BackSpace
        0xFFE1,      // Shift_L
        0xFE50,      // dead_grave: composes, types nothing alone
        0x0100001B,  // U001B: a control character
        0x01000085,  // U0085: a C1 control
        0x0100D800,  // a surrogate is no character
        0x01110000,  // past the last code point
        0x06BF,      // just before the Cyrillic letters
    };
    for (std::uint32_t keysym : none) {
        char out[8] = {'x', 'x'};
        EXPECT_EQ(KeysymToUtf8(keysym, out, sizeof out), 0u) << std::hex << keysym;
        EXPECT_EQ(out[0], '\0') << std::hex << keysym;
    }
}

TEST(KeysymText, AnOutputTooSmallGetsNothing)
{
    char out[3] = {'x', 'x', 'x'};
    EXPECT_EQ(KeysymToUtf8(0x20AC, out, sizeof out), 0u);  // three bytes and the terminator
    EXPECT_EQ(out[0], '\0');
    char fits[4];
    EXPECT_EQ(KeysymToUtf8(0x20AC, fits, sizeof fits), 3u);
}

}  // namespace
