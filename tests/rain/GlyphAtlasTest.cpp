// The glyph atlas: codes in order, masks from the stamping, empty slots.
#include "rain/GlyphAtlas.h"

#include "platform/FontRasterizer.h"
#include "rain/TextStamping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks a built atlas against a literal code order, against text drawn afresh, and against limits
// on where and how much ink a mask holds. The tests share one atlas, built by whichever asks first
// and handed out as const, so their order does not matter. BuildGlyphAtlas may take its masks from
// the disk cache, and then the redrawing comparison covers those.
const GlyphAtlas& Atlas()
{
    static GlyphAtlas* atlas = [] {
        auto* built = new GlyphAtlas;
        BuildGlyphAtlas(*built);
        return built;
    }();
    return *atlas;
}

TEST(GlyphAtlas, CodesInTheirFixedOrder)
{
    const GlyphAtlas& atlas = Atlas();
    // The runs below add up to this count, 23 + 10 + 26 + 45, so no code goes unchecked.
    ASSERT_EQ(atlas.count, 104);
    const char punctuation[] = " /'\\%$:;@()[]<>?!+-=*,.";
    // Stopping at 23 leaves out the literal's closing zero.
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(atlas.codes[i], static_cast<std::uint8_t>(punctuation[i])) << i;
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(atlas.codes[23 + i], '0' + i);
    }
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(atlas.codes[33 + i], 'A' + i);
    }
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(atlas.codes[59 + i], 0xB1 + i);
    }
}

TEST(GlyphAtlas, MaskIsTheStampedCoverageOneLeftOfTheStampingPosition)
{
    // Mask bit (k, j) is character-cell pixel (k - 2, j - 1).
    const GlyphAtlas& atlas = Atlas();
    for (int i = 0; i < atlas.count; ++i) {
        // Starting at 8 leaves room for the mask's two columns to the left and one row above, so x
        // and y below never go negative.
        const int width = 32, height = 32, stride = 4, origin = 8;
        std::vector<std::uint8_t> bits(stride * height, 0);
        const char text[2] = {static_cast<char>(atlas.codes[i]), 0};
        DrawMonoText({bits.data(), width, height, stride}, origin, origin, text, TextFont{kGothicFace, 16, 6, 0});
        for (int j = 0; j < kMaskHeight; ++j) {
            for (int k = 0; k < kMaskWidth; ++k) {
                const int x = origin + k - 2, y = origin + j - 1;
                // The leftmost pixel is a byte's highest bit: k = 5 gives x = 11, which is bit 4
                // of the row's second byte.
                const int lit = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(atlas.masks[i].TestBit(k, j), lit) << "glyph " << i << " bit " << k << "," << j;
            }
        }
    }
}

TEST(GlyphAtlas, InkStaysInsideTheCharacterCell)
{
    const GlyphAtlas& atlas = Atlas();
    for (int k = 0; k < kMaskWidth; ++k) {
        for (int j = 0; j < kMaskHeight; ++j) {
            EXPECT_EQ(atlas.masks[0].TestBit(k, j), 0) << "space";
        }
    }
    for (int i = 1; i < atlas.count; ++i) {
        int set = 0;
        for (int j = 0; j < kMaskHeight; ++j) {
            for (int k = 0; k < kMaskWidth; ++k) {
                const int bit = atlas.masks[i].TestBit(k, j);
                set += bit;
                // Row 0 and columns 0 and 1 map to cell pixels at -1 or -2, outside the character
                // cell.
                if (j == 0 || k < 2) {
                    EXPECT_EQ(bit, 0) << "glyph " << i << " bit " << k << "," << j;
                }
            }
        }
        // Without this a blank mask would pass the border check.
        EXPECT_GE(set, 1) << "glyph " << i;
    }
}

TEST(GlyphAtlas, EveryGlyphButTheSpaceHasAtLeastFourInkPixels)
{
    // The thinnest marks (the comma, the full stop) still light four pixels
    // in IPAGothic as FreeType hints it.
    const GlyphAtlas& atlas = Atlas();
    for (int i = 1; i < atlas.count; ++i) {
        int set = 0;
        for (int j = 0; j < kMaskHeight; ++j) {
            for (int k = 0; k < kMaskWidth; ++k) {
                set += atlas.masks[i].TestBit(k, j);
            }
        }
        EXPECT_GE(set, 4) << "glyph " << i;
    }
}

TEST(GlyphAtlas, SlotsBeyondTheGlyphsStayEmpty)
{
    const GlyphAtlas& atlas = Atlas();
    for (int i = atlas.count; i < kGlyphSlots; ++i) {
        EXPECT_EQ(atlas.masks[i].Storage(), nullptr) << i;
        // A mask without storage must still answer 0 when asked for a bit.
        EXPECT_EQ(atlas.masks[i].TestBit(5, 5), 0) << i;
    }
}

}  // namespace
