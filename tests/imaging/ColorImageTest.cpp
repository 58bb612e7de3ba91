// The colour image: stride rules, bottom-up rows, pixel access, palette,
// channel tables, spans and rectangles.
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks ColorImage through its public interface, using images built inside each test. Create sets
// the size, depth and zeroed pixels, and the later calls work on that state: pixel setters,
// palette lookup, fills, channel swaps and channel tables. Results are read back either through
// GetPixel24 or as raw bytes, because the accessors take red, green, blue while storage holds
// blue, green, red. Raw checks also cover what the accessors can't reach, such as row padding and
// the reserved palette byte. The palette and the channel tables belong to the image but live
// independently of its pixels.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Drops GetPixel24's return value, so the three numbers alone must tell the outcome. A position
// outside a 24-bit image reads as 0, 0, 0 and can't be told from a black pixel, so callers keep x
// and y inside.
std::array<int, 3> Pixel(const ColorImage& image, int x, int y)
{
    // No stored channel can be -1. An image of another depth, or an empty one, leaves these
    // untouched, so a refused read shows up as -1, -1, -1 and not as a colour.
    int r = -1, g = -1, b = -1;
    image.GetPixel24(x, y, r, g, b);
    return {r, g, b};
}

// Reads the raw bytes and turns their blue, green, red order round. It looks neither at the
// palette count nor at the range of the index: entries beyond the count can be read, but the index
// must stay within 0 to 255.
std::array<int, 3> PaletteEntry(const ColorImage& image, int index)
{
    const std::uint8_t* e = image.PaletteStorage() + index * ColorImage::kPaletteEntryBytes;
    return {e[2], e[1], e[0]};
}

// A row is rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which become 96 bits
// or 12 bytes. Depth 3 rounds one bit per pixel first and then takes three such rows: 33 pixels
// need 2 words, 8 bytes, times 3 gives 24. Rounding the 99 bits together would give only 16.
TEST(ColorImageCreate, StrideFollowsTheDepthRules)
{
    struct Case {
        std::int32_t width, height, depth, stride;
    };
    const Case cases[] = {
        {1, 1, 24, 4},   {3, 2, 24, 12}, {4, 1, 24, 12},  {5, 1, 3, 12},  {32, 1, 3, 12}, {33, 1, 3, 24},
        {100, 10, 8, 100}, {101, 1, 8, 104}, {33, 1, 1, 8}, {32, 1, 1, 4}, {9, 1, 4, 8},   {3, 1, 16, 8},
        {1, 1, 48, 8},   {2, 1, 48, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        ColorImage image;
        ASSERT_EQ(image.Create(c.width, c.height, c.depth), 1);
        EXPECT_EQ(image.Stride(), c.stride);
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        EXPECT_EQ(image.Depth(), c.depth);
        // The plane under the image is exactly stride x height bytes.
        EXPECT_EQ(image.PlaneWidth(), c.stride * 8);
        EXPECT_EQ(image.PlaneStride(), c.stride);
        // Widened before the multiplication, so the size is computed in size_t and not in 32 bits.
        // The comparison below shows that creation clears the whole plane, padding included.
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(c.stride) * c.height, 0);
        EXPECT_EQ(std::memcmp(image.Storage(), zeros.data(), zeros.size()), 0);
    }
}

// An unknown depth is refused before anything is released, so the old picture survives. This
// differs from a refused size, which leaves the image empty.
TEST(ColorImageCreate, UnknownDepthLeavesTheImageIntact)
{
    ColorImage image;
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    image.SetPixel24(1, 1, 10, 20, 30);
    for (int depth : {0, 2, 5, 32, -24}) {
        EXPECT_EQ(image.Create(10, 10, depth), 0) << depth;
    }
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Depth(), 24);
    EXPECT_EQ(Pixel(image, 1, 1), (std::array<int, 3>{10, 20, 30}));
}

// With a known depth but an impossible size, the old 8x8 picture is gone as well. Callers must not
// go on using the image after such a failure, since Storage and RowAddress return null.
TEST(ColorImageCreate, RefusedSizesLeaveTheImageEmpty)
{
    struct Case {
        const char* why;
        std::int32_t width, height, depth;
    };
    // The limits are tight. 89478485 x 24 is 2147483640, which still fits in 32 signed bits, but
    // adding the 31 for rounding does not. For depth 3, 715827873 pixels need 22369622 words a
    // plane, a stride of 268435464 bytes, and that is 2147483712 bits. 65536 x 32768 bytes is
    // 2147483648, one more than the largest value.
    const Case cases[] = {
        {"zero width", 0, 10, 24},
        {"negative height", 10, -1, 24},
        {"negative width", -40, 10, 8},
        {"width x depth + 31 beyond 32 bits", 89478485, 1, 24},
        {"largest width, 1 bit", kInt32Max, 1, 1},
        {"largest width, depth 3", 715827873, 1, 3},
        {"byte count beyond 32 bits", 65536, 32768, 8},
        {"byte count far beyond", 1 << 20, 1 << 12, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ColorImage image;
        ASSERT_EQ(image.Create(8, 8, 24), 1);
        EXPECT_EQ(image.Create(c.width, c.height, c.depth), 0);
        EXPECT_EQ(image.Storage(), nullptr);
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        EXPECT_EQ(image.Depth(), 0);
        EXPECT_EQ(image.Stride(), 0);
        EXPECT_EQ(image.RowAddress(0), nullptr);
    }
}

// The second creation has the same size and depth, so this also rules out a shortcut that keeps
// the old buffer without clearing it.
TEST(ColorImageCreate, RecreationDiscardsTheOldPixels)
{
    ColorImage image;
    ASSERT_EQ(image.Create(3, 3, 24), 1);
    image.FillRect(0, 0, 2, 2, 255, 255, 255);
    ASSERT_EQ(image.Create(3, 3, 24), 1);
    EXPECT_EQ(Pixel(image, 1, 1), (std::array<int, 3>{0, 0, 0}));
}

// With 4 rows, row y starts at storage + (3 - y) x stride: row 3 at the beginning, row 0 at three
// strides. Rows outside 0 to 3 give null, as does an image without storage.
TEST(ColorImageRows, RowsAreStoredBottomUp)
{
    ColorImage image;
    ASSERT_EQ(image.Create(5, 4, 24), 1);
    const std::uint8_t* storage = image.Storage();
    EXPECT_EQ(image.RowAddress(3), storage);
    EXPECT_EQ(image.RowAddress(0), storage + 3 * image.Stride());
    EXPECT_EQ(image.RowAddress(1), storage + 2 * image.Stride());
    EXPECT_EQ(image.RowAddress(4), nullptr);
    EXPECT_EQ(image.RowAddress(-1), nullptr);
    ColorImage empty;
    EXPECT_EQ(empty.RowAddress(0), nullptr);
}

// Pixels of 4 bits have no byte address of their own, yet their row does. Of two rows, row 0 is
// the second one stored.
TEST(ColorImageRows, RowAddressIgnoresTheDepth)
{
    ColorImage image;
    ASSERT_EQ(image.Create(7, 2, 4), 1);
    EXPECT_EQ(image.RowAddress(0), image.Storage() + image.Stride());
}

TEST(ColorImagePixels, PixelAddress8OnlyInsideAn8BitImage)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(5, 3, 8), 1);
    std::uint8_t* p = grey.PixelAddress8(1, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, grey.RowAddress(2) + 1);
    // The row continues contiguously.
    EXPECT_EQ(grey.PixelAddress8(4, 2), p + 3);
    // Each pair lies one step outside one edge. Column 5 matters most: the stride is 8, so that
    // byte exists in the padding and only the width check refuses it.
    for (auto [x, y] : {std::pair{5, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
        EXPECT_EQ(grey.PixelAddress8(x, y), nullptr) << x << "," << y;
    }
    ColorImage colour;
    ASSERT_EQ(colour.Create(5, 3, 24), 1);
    EXPECT_EQ(colour.PixelAddress8(0, 0), nullptr);
    EXPECT_EQ(colour.SetPixel8(0, 0, 1), 0);
}

TEST(ColorImagePixels, SetPixel8StoresTheLowByte)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(2, 2, 8), 1);
    // 0x1FE is 510. Keeping the low byte gives 0xFE, while clamping would give 0xFF, so the value
    // tells the two apart.
    EXPECT_EQ(grey.SetPixel8(1, 0, 0x1FE), 1);
    EXPECT_EQ(*grey.PixelAddress8(1, 0), 0xFE);
    EXPECT_EQ(grey.SetPixel8(2, 0, 1), 0);
}

TEST(ColorImagePixels, SetPixel24WritesBlueGreenRedIntoTheStoredRow)
{
    ColorImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    EXPECT_EQ(image.SetPixel24(0, 0, 1, 2, 3), 1);
    // The top picture row is the second stored row.
    const std::uint8_t* second = image.Storage() + image.Stride();
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(second[1], 2);
    EXPECT_EQ(second[2], 1);
    EXPECT_EQ(image.Storage()[0], 0);
    // Channels wrap modulo 256 and are not clamped: 263 becomes 7, -1 becomes 255 and 512 becomes
    // 0.
    EXPECT_EQ(image.SetPixel24(1, 1, 256 + 7, -1, 512), 1);
    EXPECT_EQ(Pixel(image, 1, 1), (std::array<int, 3>{7, 255, 0}));
    EXPECT_EQ(image.SetPixel24(2, 0, 1, 1, 1), 0);
    EXPECT_EQ(image.SetPixel24(0, -1, 1, 1, 1), 0);
}

// A failed read has two forms. With the wrong depth or no picture the outputs keep their values;
// with the right depth but a position outside, they are set to zero. The return value is 0 in
// both, so a caller that ignores it sees either stale numbers or black.
TEST(ColorImagePixels, GetPixel24OutputsByCase)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(2, 2, 8), 1);
    int r = 11, g = 12, b = 13;
    EXPECT_EQ(grey.GetPixel24(0, 0, r, g, b), 0);
    EXPECT_EQ(r, 11);  // wrong depth: untouched
    EXPECT_EQ(g, 12);
    EXPECT_EQ(b, 13);

    ColorImage empty;
    EXPECT_EQ(empty.GetPixel24(0, 0, r, g, b), 0);
    EXPECT_EQ(r, 11);

    ColorImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    image.SetPixel24(1, 0, 40, 50, 60);
    // The outputs still hold 11, 12 and 13 from above, so the zeros that follow must have been
    // written by this call.
    EXPECT_EQ(image.GetPixel24(2, 0, r, g, b), 0);
    EXPECT_EQ(r, 0);  // outside: outputs zeroed
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(image.GetPixel24(1, 0, r, g, b), 1);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(g, 50);
    EXPECT_EQ(b, 60);
}

TEST(ColorImagePalette, DefaultPalette)
{
    ColorImage image;
    EXPECT_EQ(image.PaletteCount(), 256);
    struct Case {
        int index, red, green, blue;
    };
    const Case fixed[] = {
        {0, 0, 0, 0},         {1, 128, 0, 0},       {2, 0, 128, 0},       {3, 128, 128, 0},
        {4, 0, 0, 128},       {5, 128, 0, 128},     {6, 0, 128, 128},     {7, 192, 192, 192},
        {8, 192, 220, 192},   {9, 166, 202, 240},   {10, 64, 32, 0},      {100, 128, 128, 64},
        {245, 160, 192, 192}, {246, 255, 251, 240}, {247, 160, 160, 164}, {248, 128, 128, 128},
        {249, 255, 0, 0},     {250, 0, 255, 0},     {251, 255, 255, 0},   {252, 0, 0, 255},
        {253, 255, 0, 255},   {254, 0, 255, 255},   {255, 255, 255, 255},
    };
    for (const Case& c : fixed) {
        EXPECT_EQ(PaletteEntry(image, c.index), (std::array<int, 3>{c.red, c.green, c.blue})) << c.index;
    }
    // Entries 10 to 245 follow a formula, with the fixed colours at both ends. Index 100 gives 100
    // % 8 = 4, so red 128; 100 / 8 = 12 and 12 % 8 = 4, so green 128; 100 / 64 = 1, so blue 64.
    for (int i = 10; i <= 245; ++i) {
        EXPECT_EQ(PaletteEntry(image, i), (std::array<int, 3>{(i % 8) * 32, ((i / 8) % 8) * 32, (i / 64) * 64})) << i;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.PaletteStorage()[i * 4 + 3], 0) << i;
    }
}

// A new image starts with 256 entries and an 8-bit creation leaves the count alone. Creating at 24
// or 16 bits sets it to 0, and going back to 8 bits does not restore it. Such a reused image needs
// SetPaletteCount before colours can be looked up.
TEST(ColorImagePalette, CountFollowsTheDepthOfEachCreation)
{
    ColorImage image;
    ASSERT_EQ(image.Create(4, 4, 8), 1);
    EXPECT_EQ(image.PaletteCount(), 256);
    EXPECT_EQ(PaletteEntry(image, 9), (std::array<int, 3>{166, 202, 240}));
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    EXPECT_EQ(image.PaletteCount(), 0);
    ASSERT_EQ(image.Create(4, 4, 8), 1);
    EXPECT_EQ(image.PaletteCount(), 0);

    ColorImage deep;
    ASSERT_EQ(deep.Create(1, 1, 16), 1);
    EXPECT_EQ(deep.PaletteCount(), 0);
}

// Empty drops the picture only. The count, the changed entry and the tables remain; red entry 200
// still holds 200 x 0.5 = 100.
TEST(ColorImagePalette, EmptyKeepsPaletteAndTables)
{
    ColorImage image;
    ASSERT_EQ(image.Create(4, 4, 8), 1);
    image.SetPaletteEntry(5, 1, 2, 3);
    image.SetPaletteCount(6);
    image.BuildChannelTables(0, 0.5, 0, 0.5, 0, 0.5);
    image.Empty();
    EXPECT_EQ(image.PaletteCount(), 6);
    EXPECT_EQ(PaletteEntry(image, 5), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(image.RedTable()[200], 100);
}

TEST(ColorImagePalette, SetPaletteEntryStoresBlueGreenRedReserved)
{
    ColorImage image;
    // The reserved byte is already 0 in the default palette, so it is spoiled first. Otherwise the
    // zero expected below would not prove that SetPaletteEntry writes it.
    image.PaletteStorage()[7 * 4 + 3] = 0x55;
    EXPECT_EQ(image.SetPaletteEntry(7, 0x101, 2, 3), 1);
    const std::uint8_t* e = image.PaletteStorage() + 7 * 4;
    EXPECT_EQ(e[0], 3);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(e[2], 1);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(image.SetPaletteEntry(-1, 0, 0, 0), 0);
    EXPECT_EQ(image.SetPaletteEntry(256, 0, 0, 0), 0);
    EXPECT_EQ(image.PaletteCount(), 256);
}

TEST(ColorImagePalette, PaletteCountOutsideTheStorageIsRefused)
{
    ColorImage image;
    EXPECT_EQ(image.SetPaletteCount(257), 0);
    EXPECT_EQ(image.SetPaletteCount(-1), 0);
    EXPECT_EQ(image.PaletteCount(), 256);
    EXPECT_EQ(image.SetPaletteCount(0), 1);
    EXPECT_EQ(image.PaletteCount(), 0);
}

// The search covers the entries below the count and replaces its best find only for a strictly
// smaller distance. For blue 100, entries 3 (90) and 7 (110) are both 10 away and the lower index
// wins; for blue 101 they are 11 and 9 away, so 7 wins.
TEST(ColorImagePalette, NearestIndexPrefersTheLowestAmongEquals)
{
    ColorImage image;
    image.SetPaletteCount(8);
    // The default colours would compete with the two entries under test; entry 7, for one, is a
    // light grey. Black is far enough from the colours searched for.
    for (int i = 0; i < 8; ++i) {
        image.SetPaletteEntry(i, 0, 0, 0);
    }
    image.SetPaletteEntry(3, 100, 100, 90);
    image.SetPaletteEntry(7, 100, 100, 110);
    EXPECT_EQ(image.NearestPaletteIndex(100, 100, 100), 3);
    EXPECT_EQ(image.NearestPaletteIndex(100, 100, 101), 7);
    // Entries beyond the count are not considered.
    image.SetPaletteEntry(8, 100, 100, 100);
    EXPECT_EQ(image.NearestPaletteIndex(100, 100, 100), 3);
    // With a single entry the answer is 0 however far away the colour is. With none there is no
    // valid index, and -1 must be checked for before it is used as one.
    image.SetPaletteCount(1);
    EXPECT_EQ(image.NearestPaletteIndex(255, 255, 255), 0);
    image.SetPaletteCount(0);
    EXPECT_EQ(image.NearestPaletteIndex(0, 0, 0), -1);
}

TEST(ColorImagePalette, NearestIndexOfTheDefaultPalette)
{
    ColorImage image;
    EXPECT_EQ(image.NearestPaletteIndex(255, 255, 255), 255);
    EXPECT_EQ(image.NearestPaletteIndex(0, 0, 0), 0);
    EXPECT_EQ(image.NearestPaletteIndex(255, 0, 0), 249);
    // No entry matches exactly. Entry 100 is 128, 128, 64, just 2 away in each channel.
    EXPECT_EQ(image.NearestPaletteIndex(130, 126, 66), 100);
}

// An 8-bit image stores the nearest palette index, a 24-bit image the colour itself, and a 4-bit
// image is refused. With a palette count of 0 there is no index to store, so the call fails and
// the pixel keeps its value.
TEST(ColorImagePalette, SetColorByDepth)
{
    ColorImage indexed;
    ASSERT_EQ(indexed.Create(2, 2, 8), 1);
    EXPECT_EQ(indexed.SetColor(1, 1, 255, 0, 255), 1);
    EXPECT_EQ(*indexed.PixelAddress8(1, 1), 253);
    EXPECT_EQ(indexed.SetColor(2, 1, 255, 0, 255), 0);
    indexed.SetPaletteCount(0);
    EXPECT_EQ(indexed.SetColor(0, 0, 255, 0, 255), 0);
    EXPECT_EQ(*indexed.PixelAddress8(0, 0), 0);

    ColorImage colour;
    ASSERT_EQ(colour.Create(2, 2, 24), 1);
    EXPECT_EQ(colour.SetColor(0, 1, 9, 8, 7), 1);
    EXPECT_EQ(Pixel(colour, 0, 1), (std::array<int, 3>{9, 8, 7}));

    ColorImage other;
    ASSERT_EQ(other.Create(2, 2, 4), 1);
    EXPECT_EQ(other.SetColor(0, 0, 1, 1, 1), 0);
}

TEST(ColorImageTables, LevelsAreClampedAndTruncated)
{
    ColorImage image;
    // Arguments come as offset and factor for red, green and blue in turn, and a level is (index -
    // offset) x factor. Red 21 gives 19.95, cut to 19. Green 137 gives 127 x 2 = 254 and green 138
    // gives 256, held at 255. The negative factor puts blue at or below 0 throughout.
    image.BuildChannelTables(0, 0.95, 10, 2.0, 0, -1.0);
    struct Case {
        int index, level;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{10, 9}, Case{20, 19}, Case{21, 19}, Case{100, 95},
                         Case{255, 242}}) {
        EXPECT_EQ(image.RedTable()[c.index], c.level) << c.index;
    }
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(image.GreenTable()[i], 0) << i;
    }
    EXPECT_EQ(image.GreenTable()[11], 2);
    EXPECT_EQ(image.GreenTable()[137], 254);
    for (int i = 138; i < 256; ++i) {
        EXPECT_EQ(image.GreenTable()[i], 255) << i;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.BlueTable()[i], 0) << i;
    }
}

TEST(ColorImageTables, NotANumberGivesZero)
{
    ColorImage image;
    // NaN compares false with both limits, so plain clamping would let it through, and C++ leaves
    // its conversion to an integer undefined; the same goes for a level far out of range. Blue
    // index 0 stays 0 because 0 x 1e300 is 0, while index 1 already saturates.
    image.BuildChannelTables(0, std::nan(""), 0, 1.0, 0, 1e300);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.RedTable()[i], 0) << i;
        EXPECT_EQ(image.GreenTable()[i], i) << i;
        EXPECT_EQ(image.BlueTable()[i], i == 0 ? 0 : 255) << i;
    }
}

TEST(ColorImageTables, TablesStartZeroed)
{
    ColorImage image;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.RedTable()[i] | image.GreenTable()[i] | image.BlueTable()[i], 0) << i;
    }
}

// Distinct tables make each byte's channel visible: blue + 1, green + 2, red + 3.
void BuildShiftTables(ColorImage& image)
{
    // A negative offset adds to the index: with -3 and factor 1.0, red 100 becomes 103. The sums
    // saturate at 255, so tests that expect an exact shift keep their bytes at 252 or below.
    image.BuildChannelTables(-3, 1.0, -2, 1.0, -1, 1.0);
}

TEST(ColorImageTables, ApplyMapsEveryTripleOfTheRowPaddingIncluded)
{
    ColorImage image;
    ASSERT_EQ(image.Create(3, 2, 24), 1);  // stride 12: 9 pixel bytes, one padding triple
    BuildShiftTables(image);
    // Row 1 is stored first and row 0 follows it directly, so a write running past the end of this
    // row would show up in the check of row 0 below.
    std::uint8_t* row = image.RowAddress(1);
    for (int i = 0; i < 12; ++i) {
        row[i] = static_cast<std::uint8_t>(10 * i);
    }
    image.ApplyChannelTables(1);
    for (int i = 0; i < 12; ++i) {
        // The channel follows from the byte's position in the row. Byte 4 is green, so 40 becomes
        // 42; byte 11 lies in the padding but completes a triple, so 110 becomes 113.
        const int shift = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 3;
        EXPECT_EQ(row[i], 10 * i + shift) << i;
    }
    // The other row is untouched.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(image.RowAddress(0)[i], 0) << i;
    }
}

// Only whole triples of the stride are mapped: 8 / 3 = 2, so bytes 0 to 5 change and bytes 6 and 7
// stay at 100.
TEST(ColorImageTables, ApplyLeavesAPartialTripleAlone)
{
    ColorImage image;
    ASSERT_EQ(image.Create(2, 1, 24), 1);  // stride 8: two triples and two spare bytes
    BuildShiftTables(image);
    std::uint8_t* row = image.RowAddress(0);
    std::memset(row, 100, 8);
    image.ApplyChannelTables(0);
    const int expected[8] = {101, 102, 103, 101, 102, 103, 100, 100};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(row[i], expected[i]) << i;
    }
}

TEST(ColorImageTables, ApplyOutsideTheImageDoesNothing)
{
    ColorImage image;
    // These tables would turn 10 into 20, so a call that touched either row of the picture would
    // be visible.
    image.BuildChannelTables(0, 2.0, 0, 2.0, 0, 2.0);
    image.ApplyChannelTables(0);  // no storage
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    image.FillRect(0, 0, 1, 1, 10, 10, 10);
    image.ApplyChannelTables(2);
    image.ApplyChannelTables(-1);
    EXPECT_EQ(Pixel(image, 0, 0), (std::array<int, 3>{10, 10, 10}));
    EXPECT_EQ(Pixel(image, 1, 1), (std::array<int, 3>{10, 10, 10}));
}

// Which pixels of a one-row image a span painted.
std::vector<int> PaintedColumns(const ColorImage& image, int y, std::array<int, 3> colour = {1, 2, 3})
{
    std::vector<int> painted;
    for (int x = 0; x < image.Width(); ++x) {
        if (Pixel(image, x, y) == colour) {
            painted.push_back(x);
        }
    }
    return painted;
}

TEST(ColorImageFill, SpansAreOrderedAndClipped)
{
    struct Case {
        int x1, x2;
        std::vector<int> painted;
    };
    // The ends are inclusive and may come in either order. A span wholly outside paints nothing:
    // clamping both ends of 8..13 would wrongly paint column 7, and clamping -5..-1 would paint
    // column 0.
    const Case cases[] = {
        {2, 5, {2, 3, 4, 5}}, {5, 2, {2, 3, 4, 5}}, {-3, 2, {0, 1, 2}},  {6, 100, {6, 7}},
        {8, 13, {}},          {-5, -1, {}},         {3, 3, {3}},         {-100, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    // A grey is filled by repeating one byte, any other colour pixel by
    // pixel: both must paint the same columns and leave the rest alone.
    const std::array<int, 3> colours[] = {{1, 2, 3}, {9, 9, 9}, {0, 0, 0}};
    for (const Case& c : cases) {
        for (const std::array<int, 3>& colour : colours) {
            SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2 << " in " << colour[0] << "," << colour[1]
                                            << "," << colour[2]);
            ColorImage image;
            ASSERT_EQ(image.Create(8, 1, 24), 1);
            // A new image is all zero and would already look painted in the black case. 0x55
            // differs from the fill colours, so each column counts as either painted or untouched.
            std::memset(image.RowAddress(0), 0x55, static_cast<std::size_t>(image.Stride()));
            image.FillSpan(c.x1, c.x2, 0, colour[0], colour[1], colour[2]);
            EXPECT_EQ(PaintedColumns(image, 0, colour), c.painted);
            const std::vector<int> untouched = PaintedColumns(image, 0, {0x55, 0x55, 0x55});
            // A pixel with only some of its channels written would match neither colour and make
            // the sum fall short of 8.
            EXPECT_EQ(untouched.size() + c.painted.size(), 8u);
            // The padding stays as it was.
            for (int i = 24; i < image.Stride(); ++i) {
                EXPECT_EQ(image.RowAddress(0)[i], 0x55);
            }
        }
    }
}

TEST(ColorImageFill, SpanNeedsA24BitImageAndARowInside)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(4, 2, 8), 1);
    grey.FillSpan(0, 3, 0, 1, 2, 3);
    // Checked over both whole rows: an 8-bit image has one byte a pixel, so a 24-bit fill of four
    // columns would write 12 bytes into a 4-byte row and run on.
    for (int i = 0; i < grey.Stride() * 2; ++i) {
        EXPECT_EQ(grey.Storage()[i], 0);
    }
    ColorImage image;
    ASSERT_EQ(image.Create(4, 2, 24), 1);
    image.FillSpan(0, 3, 2, 1, 2, 3);
    image.FillSpan(0, 3, -1, 1, 2, 3);
    EXPECT_TRUE(PaintedColumns(image, 0).empty());
    EXPECT_TRUE(PaintedColumns(image, 1).empty());
}

TEST(ColorImageFill, RectanglesAreOrderedAndClipped)
{
    ColorImage image;
    ASSERT_EQ(image.Create(6, 5, 24), 1);
    image.FillRect(4, 7, -2, 3, 1, 2, 3);  // rows 3 to 4, columns 0 to 4
    for (int y = 0; y < 5; ++y) {
        std::vector<int> expected;
        if (y >= 3) {
            expected = {0, 1, 2, 3, 4};
        }
        EXPECT_EQ(PaintedColumns(image, y), expected) << y;
    }
    ColorImage other;
    ASSERT_EQ(other.Create(6, 5, 24), 1);
    // Rows 5 to 9 lie wholly below the image and rows -9 to -1 wholly above it. Clamping both ends
    // to the image would paint row 4 and row 0, so an empty clip must be recognised as empty.
    other.FillRect(0, 5, 5, 9, 1, 2, 3);
    other.FillRect(0, -9, 5, -1, 1, 2, 3);
    for (int y = 0; y < 5; ++y) {
        EXPECT_TRUE(PaintedColumns(other, y).empty()) << y;
    }
}

TEST(ColorImageFill, GreyRectanglesFillWholeRowsOfTheClipAndNothingElse)
{
    // Width 5: 15 bytes of pixels and one of padding a row.
    ColorImage image;
    ASSERT_EQ(image.Create(5, 4, 24), 1);
    // Both pairs of corners are tested at once: columns 9 to -3 become 0 to 4 over rows 1 and 2.
    // The next call is not grey and covers one pixel, so in row 3 only byte 3 x 1 + 1 = 4 changes.
    image.FillRect(9, 1, -3, 2, 7, 7, 7);
    image.FillRect(1, 3, 1, 3, 0, 200, 0);
    for (int y = 0; y < 4; ++y) {
        const std::uint8_t* row = image.RowAddress(y);
        for (int x = 0; x < 5; ++x) {
            const int expected[3] = {y == 1 || y == 2 ? 7 : 0,
                                     y == 1 || y == 2 ? 7 : (y == 3 && x == 1 ? 200 : 0),
                                     y == 1 || y == 2 ? 7 : 0};
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(row[3 * x + c], expected[c]) << x << "," << y << " channel " << c;
            }
        }
        EXPECT_EQ(row[15], 0) << "padding of row " << y;
    }
}

TEST(ColorImageFill, SwapRedBlueOverAClippedSpan)
{
    ColorImage image;
    ASSERT_EQ(image.Create(4, 2, 24), 1);
    image.FillRect(0, 0, 3, 1, 10, 20, 30);
    // A span clipped away entirely still counts as success. Zero is returned only for a row
    // outside the image or a depth other than 24, as the end of this test shows.
    EXPECT_EQ(image.SwapRedBlue(-5, -1, 0), 1);
    EXPECT_EQ(image.SwapRedBlue(4, 9, 0), 1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(image, x, 0), (std::array<int, 3>{10, 20, 30})) << x;
    }
    // The ends are put in order and clipped to columns 0 to 2, so column 3 must keep its colour.
    // Row 0 follows row 1 in storage and would reveal a swap that ran too far.
    EXPECT_EQ(image.SwapRedBlue(2, -3, 1), 1);
    for (int x = 0; x < 4; ++x) {
        const std::array<int, 3> expected = x <= 2 ? std::array<int, 3>{30, 20, 10} : std::array<int, 3>{10, 20, 30};
        EXPECT_EQ(Pixel(image, x, 1), expected) << x;
        EXPECT_EQ(Pixel(image, x, 0), (std::array<int, 3>{10, 20, 30})) << x;
    }
    EXPECT_EQ(image.SwapRedBlue(0, 1, 2), 0);
    ColorImage grey;
    ASSERT_EQ(grey.Create(4, 2, 8), 1);
    EXPECT_EQ(grey.SwapRedBlue(0, 1, 0), 0);
}

}  // namespace

namespace {

// A row mapped through the tables must come out the same whether the image
// takes the multiplication path (one table of the form (i x m) >> 16, as the
// fade builds) or looks every byte up.
TEST(ColorImageTables, EveryFormOfTheTablesMapsLikeALookup)
{
    struct Case {
        int offset;
        double factor;
        int greenOffset;
    };
    // Some factors do not fit the multiplication form. Factor 2.0 saturates from index 128 on, and
    // offset 5 holds the first levels at 0. Factor 1.0 needs m = 65536, more than 16 bits hold, as
    // 65535 would turn 1 into 0. In the last case green alone has an offset: index 20 gives 19 in
    // red but 18 in green, so one factor can't serve the three channels.
    const Case cases[] = {{0, 0.95, 0}, {0, 0.5, 0}, {0, 0.999, 0}, {0, 0.0, 0}, {0, 1.0, 0},
                          {0, 0.3333, 0}, {0, 2.0, 0}, {5, 0.95, 5},  {0, 0.95, 1}};
    std::mt19937 random(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.factor << " " << c.greenOffset);
        // The widths vary what is left after the last whole triple: strides of 4, 16, 20, 64 and
        // 1920 bytes leave 1, 1, 2, 1 and 0.
        for (int width : {1, 5, 6, 21, 640}) {
            ColorImage image;
            ASSERT_EQ(image.Create(width, 2, 24), 1);
            std::uint8_t* row = image.RowAddress(1);
            // The row is changed in place, so the original bytes are kept to look up what each
            // should have become.
            std::vector<std::uint8_t> before(image.Stride());
            for (int i = 0; i < image.Stride(); ++i) {
                before[i] = row[i] = static_cast<std::uint8_t>(random());
            }
            image.BuildChannelTables(c.offset, c.factor, c.greenOffset, c.factor, c.offset, c.factor);
            image.ApplyChannelTables(1);
            const std::uint8_t* tables[3] = {image.BlueTable(), image.GreenTable(), image.RedTable()};
            // Integer division comes first, which rounds the stride down to whole triples: 20 / 3
            // x 3 = 18, so for width 6 bytes 18 and 19 must come back unchanged.
            const int mapped = image.Stride() / 3 * 3;
            for (int i = 0; i < image.Stride(); ++i) {
                const int expected = i < mapped ? tables[i % 3][before[i]] : before[i];
                ASSERT_EQ(row[i], expected) << "width " << width << " byte " << i;
            }
        }
    }
}

}  // namespace
