// The glyph matcher: the fast form against the straightforward one on many
// cells with every kernel this machine has, and the list's rules on cells
// whose answer is known.
#include "rain/GlyphMatcher.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "imaging/ConvertToGrey.h"
#include "rain/GlyphAtlas.h"
#include "rain/TextStamping.h"
#include "support/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const GlyphAtlas& Atlas()
{
    static GlyphAtlas atlas;
    static const bool built = (BuildGlyphAtlas(atlas), true);
    (void)built;
    return atlas;
}

bool SameList(const CandidateList& a, const CandidateList& b)
{
    for (int i = 0; i < kCandidates; ++i) {
        if (a.slots[i].code != b.slots[i].code || a.slots[i].score != b.slots[i].score ||
            a.slots[i].level != b.slots[i].level) {
            return false;
        }
    }
    return true;
}

std::string Describe(const CandidateList& list)
{
    std::string out;
    for (const GlyphCandidate& c : list.slots) {
        out += std::to_string(c.code) + "/" + std::to_string(c.score) + "/" + std::to_string(c.level) + " ";
    }
    return out;
}

CandidateList Fast(const ColorImage& grey, int x, int y, const GlyphAtlas& atlas = Atlas())
{
    CandidateList list;
    EXPECT_EQ(MatchCell(grey, x, y, atlas.count, atlas.codes, atlas.masks, 12, 16, kGothicFace, list), 1);
    return list;
}

CandidateList Reference(const ColorImage& grey, int x, int y, const GlyphAtlas& atlas = Atlas())
{
    CandidateList list;
    EXPECT_EQ(MatchCellReference(grey, x, y, atlas.count, atlas.codes, atlas.masks, 12, 16, kGothicFace, list), 1);
    return list;
}

// Images cannot be copied or moved, so the fixtures live in a static slot.
const ColorImage& MakeGrey(int width, int height, unsigned seed, int spread)
{
    static ColorImage grey;
    grey.Create(width, height, 8);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A smooth base with noise: flat stretches make many equal scores.
            const int base = (x * 7 + y * 3) % 256;
            const int noise = spread > 0 ? static_cast<int>(random() % spread) : 0;
            grey.SetPixel8(x, y, std::clamp(base + noise - spread / 2, 0, 255));
        }
    }
    return grey;
}

const ColorImage& Flat(int width, int height, int value)
{
    static ColorImage grey;
    grey.Create(width, height, 8);
    for (int y = 0; y < height; ++y) {
        std::memset(grey.RowAddress(y), value, width);
    }
    return grey;
}

// Every cell of the grey canvas, the last column and row included.
void ExpectAllCellsEqual(const ColorImage& grey)
{
    for (int y = 0; y < grey.Height(); y += 16) {
        for (int x = 0; x < grey.Width(); x += 12) {
            const CandidateList fast = Fast(grey, x, y);
            const CandidateList reference = Reference(grey, x, y);
            ASSERT_TRUE(SameList(fast, reference))
                << "cell " << x << "," << y << "\nfast      " << Describe(fast) << "\nreference " << Describe(reference);
        }
    }
}

class EveryKernel : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        previous_ = SelectedMatchKernel();
        if (!SelectMatchKernel(GetParam())) {
            GTEST_SKIP() << GetParam() << " is not available on this processor";
        }
    }
    void TearDown() override { SelectMatchKernel(previous_); }
    const char* previous_ = nullptr;
};

TEST_P(EveryKernel, EqualsTheReferenceOnNoiseAndFlatCells)
{
    // Odd sizes: the last column and row of cells reach past the picture,
    // and past the row's stride.
    ExpectAllCellsEqual(MakeGrey(253, 101, 1, 256));
    ExpectAllCellsEqual(MakeGrey(130, 70, 2, 24));
    ExpectAllCellsEqual(MakeGrey(37, 21, 3, 0));
    for (int value : {0, 1, 63, 64, 127, 128, 200, 255}) {
        SCOPED_TRACE(value);
        ExpectAllCellsEqual(Flat(25, 18, value));
    }
}

TEST_P(EveryKernel, EqualsTheReferenceOnPhotographs)
{
    int photos = 0;
    for (const char* name : {"coffee.png", "astronaut.png"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(MOSAIRA_SAMPLE_DIR) + "/" + name;
        ColorImage photo;
        ASSERT_EQ(LoadImageFile(path.c_str(), photo), 1) << "sample photo missing: run scripts/install-deps";
        ColorImage grey;
        ASSERT_EQ(ConvertToGrey(grey, photo), 1);
        ExpectAllCellsEqual(grey);
        ++photos;
    }
    EXPECT_EQ(photos, 2);
}

// Random masks whose ink stays inside a box of the cell: the matcher reads
// only the pixels some glyph covers, so boxes of every size (one pixel, a
// column, half the cell, the whole cell) and glyph counts around the list's
// length must all give the reference's lists.
TEST_P(EveryKernel, EqualsTheReferenceForInkInAnyPartOfTheCell)
{
    struct Box {
        int left, top, width, height, glyphs;
    };
    const Box boxes[] = {
        {0, 0, 12, 16, 104}, {2, 1, 6, 15, 104}, {5, 7, 1, 1, 30}, {11, 0, 1, 16, 12},
        {0, 0, 12, 8, 60},   {3, 4, 8, 10, 10},  {0, 15, 12, 1, 9}, {1, 1, 10, 14, 3},
    };
    std::mt19937 random(7);
    for (const Box& box : boxes) {
        SCOPED_TRACE(testing::Message() << "box " << box.left << "," << box.top << " " << box.width << "x"
                                        << box.height << ", " << box.glyphs << " glyphs");
        ForgetPreparedGlyphs();
        GlyphAtlas atlas;
        atlas.count = box.glyphs;
        for (int g = 0; g < box.glyphs; ++g) {
            atlas.codes[g] = static_cast<std::uint8_t>(0x21 + g);
            atlas.masks[g].Create(12, 16);
            const unsigned density = random() % 100;
            for (int i = box.top; i < box.top + box.height; ++i) {
                for (int j = box.left; j < box.left + box.width; ++j) {
                    atlas.masks[g].SetBit(j, i, random() % 100 < density ? 1 : 0);
                }
            }
        }
        const ColorImage& grey = MakeGrey(61, 37, static_cast<unsigned>(box.glyphs), 200);
        for (int y = 0; y < grey.Height(); y += 16) {
            for (int x = 0; x < grey.Width(); x += 12) {
                const CandidateList fast = Fast(grey, x, y, atlas);
                const CandidateList reference = Reference(grey, x, y, atlas);
                ASSERT_TRUE(SameList(fast, reference)) << "cell " << x << "," << y << "\nfast      "
                                                       << Describe(fast) << "\nreference " << Describe(reference);
            }
        }
    }
    ForgetPreparedGlyphs();
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, testing::Values("portable", "sse2", "avx2"));

// The kernel each MOSAIRA_SIMD cap starts the matcher with: SSSE3 has no
// kernel of its own, so its cap gives SSE2's.
TEST(MatchKernelChoice, TheCapChoosesTheKernel)
{
    struct Case {
        CpuFeatures have;
        InstructionSet cap;
        const char* kernel;
    };
    const CpuFeatures all{true, true, true};
    const Case cases[] = {
        {all, InstructionSet::Avx2, "avx2"},
        {all, InstructionSet::Ssse3, "sse2"},
        {all, InstructionSet::Sse2, "sse2"},
        {all, InstructionSet::Portable, "portable"},
        {{true, true, false}, InstructionSet::Avx2, "sse2"},
        {{false, false, true}, InstructionSet::Avx2, "avx2"},
        {{}, InstructionSet::Avx2, "portable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_STREQ(MatchKernelFor(CappedCpuFeatures(c.have, c.cap)), c.kernel);
    }
    // The kernels on offer begin with the one the features in use choose.
    const char* names[8] = {};
    ASSERT_GE(AvailableMatchKernels(names, 8), 1);
    EXPECT_STREQ(names[0], MatchKernelFor(CpuFeaturesInUse()));
}

// The kernel each cap gives on this processor builds the reference's lists
// (where the environment's own cap lets it be selected at all).
TEST(MatchKernelChoice, EachCapsKernelEqualsTheReference)
{
    const char* previous = SelectedMatchKernel();
    int ran = 0;
    for (InstructionSet cap :
         {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Ssse3, InstructionSet::Avx2}) {
        const char* kernel = MatchKernelFor(CappedCpuFeatures(DetectedCpuFeatures(), cap));
        SCOPED_TRACE(kernel);
        if (!SelectMatchKernel(kernel)) {
            continue;
        }
        ++ran;
        ExpectAllCellsEqual(MakeGrey(253, 101, 1, 256));
    }
    SelectMatchKernel(previous);
    EXPECT_GE(ran, 1);  // the portable kernel always
}

TEST(MatchCell, AllBlackCellPrefersTheSpaceAtEveryLevel)
{
    const GlyphAtlas& atlas = Atlas();
    const CandidateList list = Fast(Flat(12, 16, 0), 0, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.slots[i].code, 0x20);
        EXPECT_EQ(list.slots[i].score, 0);
        EXPECT_EQ(list.slots[i].level, kLevels[i]);
    }
    // Then the glyph with the fewest set bits, at the lowest level: n x 63.
    int fewest = 1000;
    std::uint8_t fewestCode = 0;
    for (int g = 1; g < atlas.count; ++g) {
        int n = 0;
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 12; ++k) {
                n += atlas.masks[g].TestBit(k, j);
            }
        }
        if (n < fewest) {
            fewest = n;
            fewestCode = atlas.codes[g];
        }
    }
    EXPECT_EQ(list.slots[4].code, fewestCode);
    EXPECT_EQ(list.slots[4].score, fewest * 63);
    EXPECT_EQ(list.slots[4].level, 63);
    for (int i = 1; i < kCandidates; ++i) {
        EXPECT_LE(list.slots[i - 1].score, list.slots[i].score);
    }
}

TEST(MatchCell, AllWhiteCellPrefersTheGlyphWithMostInkAtFullLevel)
{
    const GlyphAtlas& atlas = Atlas();
    int most = -1;
    std::uint8_t mostCode = 0;
    for (int g = 0; g < atlas.count; ++g) {
        int n = 0;
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 12; ++k) {
                n += atlas.masks[g].TestBit(k, j);
            }
        }
        if (n > most) {
            most = n;
            mostCode = atlas.codes[g];
        }
    }
    const CandidateList list = Fast(Flat(12, 16, 255), 0, 0);
    EXPECT_EQ(list.slots[0].code, mostCode);
    EXPECT_EQ(list.slots[0].level, 255);
    EXPECT_EQ(list.slots[0].score, (192 - most) * 255);
}

TEST(MatchCell, EmptyCanvasKeepsTheFirstTenPairs)
{
    ColorImage empty;
    const CandidateList list = Fast(empty, 0, 0);
    const std::uint8_t codes[10] = {0x20, 0x20, 0x20, 0x20, 0x2F, 0x2F, 0x2F, 0x2F, 0x27, 0x27};
    const int levels[10] = {63, 127, 191, 255, 63, 127, 191, 255, 63, 127};
    for (int i = 0; i < kCandidates; ++i) {
        EXPECT_EQ(list.slots[i].code, codes[i]) << i;
        EXPECT_EQ(list.slots[i].score, 0) << i;
        EXPECT_EQ(list.slots[i].level, levels[i]) << i;
    }
    EXPECT_TRUE(SameList(list, Reference(empty, 0, 0)));
}

TEST(MatchCell, NoGlyphsLeaveTheInitialSlots)
{
    const ColorImage& grey = Flat(12, 16, 90);
    CandidateList fast, reference;
    MatchCell(grey, 0, 0, 0, Atlas().codes, Atlas().masks, 12, 16, kGothicFace, fast);
    MatchCellReference(grey, 0, 0, 0, Atlas().codes, Atlas().masks, 12, 16, kGothicFace, reference);
    for (const CandidateList* list : {&fast, &reference}) {
        for (const GlyphCandidate& c : list->slots) {
            EXPECT_EQ(c.code, 0);
            EXPECT_EQ(c.score, kInitialScore);
        }
    }
}

// A hand-made atlas: glyph g covers the first g pixels of the top row.
struct CountingAtlas {
    GlyphAtlas atlas;
    explicit CountingAtlas(int glyphs)
    {
        ForgetPreparedGlyphs();
        atlas.count = glyphs;
        for (int g = 0; g < glyphs; ++g) {
            atlas.codes[g] = static_cast<std::uint8_t>('a' + g);
            atlas.masks[g].Create(12, 16);
            for (int k = 0; k < g; ++k) {
                atlas.masks[g].SetBit(k, 0, 1);
            }
        }
    }
    ~CountingAtlas() { ForgetPreparedGlyphs(); }
};

TEST(MatchCell, RowsBelowThePictureAddNothing)
{
    // 20 rows: the second row of cells has 4 rows inside the picture.
    CountingAtlas counting(3);
    const ColorImage& grey = Flat(12, 20, 10);
    const CandidateList list = Fast(grey, 0, 16, counting.atlas);
    EXPECT_TRUE(SameList(list, Reference(grey, 0, 16, counting.atlas)));
    // Glyph 0 (no ink) sums 48 pixels of grey 10.
    EXPECT_EQ(list.slots[0].code, 'a');
    EXPECT_EQ(list.slots[0].score, 480);
    // Glyph 2 at 63 replaces two pixels of 10 by |63 - 10| each.
    bool found = false;
    for (const GlyphCandidate& c : list.slots) {
        if (c.code == 'c' && c.level == 63) {
            EXPECT_EQ(c.score, 480 - 20 + 2 * 53);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(MatchCell, ColumnsBeyondTheStrideCountAsBlack)
{
    // Width 13, stride 16: the last cell column holds x = 12 to 15 inside
    // the row and x = 16 to 23 beyond it. Row 0 is the last stored row, so
    // reading beyond it would leave the storage.
    GlyphAtlas atlas;
    ForgetPreparedGlyphs();
    atlas.count = 1;
    atlas.codes[0] = 'z';
    atlas.masks[0].Create(12, 16);
    for (int k = 0; k < 12; ++k) {
        atlas.masks[0].SetBit(k, 0, 1);
    }
    const ColorImage& grey = Flat(13, 16, 100);
    const CandidateList fast = Fast(grey, 12, 0, atlas);
    const CandidateList reference = Reference(grey, 12, 0, atlas);
    ForgetPreparedGlyphs();
    EXPECT_TRUE(SameList(fast, reference)) << Describe(fast) << "\n" << Describe(reference);
    // Per row: pixel 12 holds 100, 13 to 15 are zero padding, the rest
    // beyond the stride read 0. At level 63 the top row scores
    // |63 - 100| + 11 x 63, the other 15 rows 100 each.
    EXPECT_EQ(fast.slots[0].level, 63);
    EXPECT_EQ(fast.slots[0].score, 37 + 11 * 63 + 15 * 100);
}

TEST(MatchCell, EqualScoresKeepTheExchangeSortOrder)
{
    // Flat grey 1 and the counting atlas: glyph g scores 192 + g (L - 2), so
    // the levels of glyph 0 tie at 192, and later glyphs push in between.
    CountingAtlas counting(12);
    for (int value : {0, 1, 2, 62, 63, 64}) {
        SCOPED_TRACE(value);
        const ColorImage& grey = Flat(12, 16, value);
        EXPECT_TRUE(SameList(Fast(grey, 0, 0, counting.atlas), Reference(grey, 0, 0, counting.atlas)));
    }
}

}  // namespace
