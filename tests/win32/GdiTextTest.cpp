// The GDI rasteriser against the stamping sequence of GDI itself, new for
// every drawing: a monochrome bitmap made with CreateBitmap, filled black
// with ExtTextOutA, the text drawn in white with CreateFontA's parameters
// and TextOutA, every pixel read back with GetPixel. Reading a DIB section
// instead, and keeping fonts and the bitmap between drawings, must give the
// very same pixels, for every glyph the system shows.
#include "platform/FontRasterizer.h"
#include "platform/win32/WideText.h"
#include "rain/GlyphCodes.h"
#include "rain/TextStamping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr int kWidth = 40, kHeight = 32;

HFONT CreateGothic(int height, int width, int escapement, const char* face)
{
    if (AnsiCodePageIsShiftJis()) {
        return CreateFontA(height, width, escapement, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, face);
    }
    std::wstring wide;
    EXPECT_TRUE(SjisToWide(face, wide));
    return CreateFontW(height, width, escapement, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, wide.c_str());
}

// Lit pixels, row by row, as GetPixel reports them.
std::vector<bool> StampedWithGetPixel(const char* text, int x, int y, int escapement)
{
    std::vector<bool> lit(kWidth * kHeight, false);
    std::vector<std::uint8_t> buffer((kWidth + 31) / 32 * 4 * kHeight, 0x5A);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 1, buffer.data());
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(bitmap, nullptr);
    EXPECT_NE(dc, nullptr);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    SetBkColor(dc, 0);
    const RECT all{0, 0, kWidth, kHeight};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    HFONT font = CreateGothic(16, 6, escapement, kGothicFace);
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xFFFFFF);
    if (AnsiCodePageIsShiftJis()) {
        TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
    } else {
        std::wstring wide;
        EXPECT_TRUE(SjisToWide(text, wide));
        TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    }
    SelectObject(dc, previousFont);
    DeleteObject(font);
    for (int i = 0; i < kHeight; ++i) {
        for (int j = 0; j < kWidth; ++j) {
            const COLORREF pixel = GetPixel(dc, j, i);
            EXPECT_TRUE(pixel == 0 || pixel == 0xFFFFFF) << j << "," << i;
            lit[i * kWidth + j] = pixel == 0xFFFFFF;
        }
    }
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return lit;
}

std::vector<bool> StampedThroughTheRasteriser(const char* text, int x, int y, int escapement)
{
    const int stride = 8;  // wider than the 5 bytes a row needs
    std::vector<std::uint8_t> bits(stride * kHeight, 0);
    DrawMonoText({bits.data(), kWidth, kHeight, stride}, x, y, text, TextFont{kGothicFace, 16, 6, escapement});
    std::vector<bool> lit(kWidth * kHeight, false);
    for (int i = 0; i < kHeight; ++i) {
        for (int j = 0; j < kWidth; ++j) {
            lit[i * kWidth + j] = (bits[i * stride + j / 8] & (0x80 >> (j % 8))) != 0;
        }
        for (int j = kWidth; j < stride * 8; ++j) {
            EXPECT_EQ(bits[i * stride + j / 8] & (0x80 >> (j % 8)), 0) << "beyond the width, row " << i;
        }
    }
    return lit;
}

std::vector<std::string> GlyphTexts()
{
    std::vector<std::string> texts;
    for (const std::uint8_t code : kGlyphPunctuation) {
        texts.push_back(std::string(1, static_cast<char>(code)));
    }
    for (const GlyphCodeRange range : kGlyphRanges) {
        for (int code = range.first; code <= range.last; ++code) {
            texts.push_back(std::string(1, static_cast<char>(code)));
        }
    }
    return texts;
}

int Count(const std::vector<bool>& lit)
{
    int count = 0;
    for (const bool pixel : lit) {
        count += pixel;
    }
    return count;
}

TEST(GdiText, EveryGlyphReadsBackAsGetPixelSeesIt)
{
    int ink = 0;
    for (const std::string& text : GlyphTexts()) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(text[0])));
        const std::vector<bool> reference = StampedWithGetPixel(text.c_str(), 4, 4, 0);
        EXPECT_EQ(StampedThroughTheRasteriser(text.c_str(), 4, 4, 0), reference);
        ink += Count(reference);
    }
    EXPECT_GT(ink, 104 * 8);  // the glyphs were really drawn
}

TEST(GdiText, LongerAndTurnedTextsReadBackAsGetPixelSeesThem)
{
    struct Case {
        const char* text;
        int x, y, escapement;
    };
    const Case cases[] = {
        {"\x95\x5C", 4, 4, 0},        // 表: one full-width character
        {"A\xB1" "7", 2, 6, 0},       // three half-width characters
        {"AB", -5, 4, 0},             // clipped on the left
        {"AB", 30, 20, 0},            // clipped on the right and below
        {"AAA", 4, 28, 900},          // turned a quarter, running upward
        {"W", 10, 10, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<bool> reference = StampedWithGetPixel(c.text, c.x, c.y, c.escapement);
        EXPECT_GT(Count(reference), 0);
        EXPECT_EQ(StampedThroughTheRasteriser(c.text, c.x, c.y, c.escapement), reference);
    }
}

// GDI draws a box for a character the font lacks; here, as in the Linux
// build, such characters and bytes that are no character draw nothing and
// take no room.
TEST(GdiText, MissingCharactersAndNonCharactersDrawNothing)
{
    // Control codes have no glyph; 0x80 and 0xA0 are no characters of code
    // page 932; 0x95 and 0xFD are lead bytes with nothing after them.
    for (const char* text : {"\x01", "\x1F", "\x7F", "\x80", "\xA0", "\x95", "\xFD", "\xFF", "\x01\x80\xFD"}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(text[0])));
        EXPECT_EQ(Count(StampedThroughTheRasteriser(text, 4, 4, 0)), 0);
    }
    EXPECT_EQ(StampedThroughTheRasteriser("A\x01" "B", 4, 4, 0), StampedWithGetPixel("AB", 4, 4, 0));
    EXPECT_EQ(StampedThroughTheRasteriser("\x7F" "A\x80", 4, 4, 0), StampedWithGetPixel("A", 4, 4, 0));
}

// Fonts and the bitmap are kept between drawings: drawings after another
// size, another angle and a cleared cache still give the uncached pixels.
TEST(GdiText, KeptFontsAndBitmapsDrawAsNewOnes)
{
    const std::vector<bool> upright = StampedWithGetPixel("K", 4, 4, 0);
    const std::vector<bool> turned = StampedWithGetPixel("K", 10, 20, 900);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(StampedThroughTheRasteriser("K", 4, 4, 0), upright);
        std::vector<std::uint8_t> other(4 * 50, 0);  // another bitmap size, another font
        DrawMonoText({other.data(), 30, 50, 4}, 2, 2, "\x95\x5C", TextFont{kGothicFace, 24, 12, 0});
        EXPECT_EQ(StampedThroughTheRasteriser("K", 10, 20, 900), turned);
        EXPECT_EQ(StampedThroughTheRasteriser("K", 4, 4, 0), upright);
        if (round == 1) {
            ClearFontCaches();
        }
    }
}

TEST(GdiText, InkIsAddedToWhatTheMapHolds)
{
    const int stride = 8;
    std::vector<std::uint8_t> bits(stride * kHeight, 0);
    bits[0] = 0x80;                // top-left pixel, where no glyph reaches
    bits[stride * 31 + 4] = 0x01;  // bottom-right pixel
    DrawMonoText({bits.data(), kWidth, kHeight, stride}, 4, 4, "H", TextFont{kGothicFace, 16, 6, 0});
    EXPECT_EQ(bits[0], 0x80);
    EXPECT_EQ(bits[stride * 31 + 4], 0x01);
    std::vector<bool> lit = StampedWithGetPixel("H", 4, 4, 0);
    lit[0] = true;
    lit[31 * kWidth + 39] = true;
    std::vector<bool> got(kWidth * kHeight, false);
    for (int i = 0; i < kHeight; ++i) {
        for (int j = 0; j < kWidth; ++j) {
            got[i * kWidth + j] = (bits[i * stride + j / 8] & (0x80 >> (j % 8))) != 0;
        }
    }
    EXPECT_EQ(got, lit);
}

// The test prefix maps the Gothic face to IPAGothic: the font GDI chooses
// for it carries IPAGothic's own name table, not the fallback's.
TEST(GdiText, TheGothicFaceIsIPAGothicHere)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    auto nameTable = [dc](HFONT font) {
        HGDIOBJ previous = SelectObject(dc, font);
        const DWORD kName = 0x656D616E;  // "name", as GetFontData takes it
        std::vector<std::uint8_t> table(GetFontData(dc, kName, 0, nullptr, 0));
        if (!table.empty()) {
            GetFontData(dc, kName, 0, table.data(), static_cast<DWORD>(table.size()));
        }
        SelectObject(dc, previous);
        DeleteObject(font);
        return table;
    };
    const std::vector<std::uint8_t> gothic = nameTable(CreateGothic(16, 6, 0, kGothicFace));
    const std::vector<std::uint8_t> ipa = nameTable(CreateGothic(16, 6, 0, "IPAGothic"));
    DeleteDC(dc);
    ASSERT_FALSE(ipa.empty()) << "IPAGothic is not installed";
    EXPECT_EQ(gothic, ipa);
}

}  // namespace
