// The glyph codes in the order the matcher visits them: 23 punctuation
// bytes, the digits, the capitals and the 45 half-width katakana from 0xB1
// (ｱ) to 0xDD (ﾝ). The order decides which of equally good glyphs a cell
// keeps.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kGlyphPunctuation[] = {
    0x20, 0x2F, 0x27, 0x5C, 0x25, 0x24, 0x3A, 0x3B, 0x40, 0x28, 0x29, 0x5B,
    0x5D, 0x3C, 0x3E, 0x3F, 0x21, 0x2B, 0x2D, 0x3D, 0x2A, 0x2C, 0x2E,
};

struct GlyphCodeRange {
    std::uint8_t first;
    std::uint8_t last;
};

inline constexpr GlyphCodeRange kGlyphRanges[] = {
    {0x30, 0x39},  // 0 to 9
    {0x41, 0x5A},  // A to Z
    {0xB1, 0xDD},  // half-width katakana
};
