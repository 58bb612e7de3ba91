// The BMP reader against hand-built byte layouts, good, odd and hostile.
#include "Fixtures.h"

#include "imagefiles/BmpReader.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

Bytes Repeat(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

// Palette of n entries whose entry i is (blue i, green 2i, red 3i, reserved 7).
Bytes RampPalette(int n)
{
    Bytes palette;
    for (int i = 0; i < n; ++i) {
        palette.insert(palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                                       static_cast<std::uint8_t>(3 * i), 7});
    }
    return palette;
}

class BmpReader : public testing::Test {
protected:
    // Loads bytes written under name into image, checking that no descriptor
    // stays open whatever the outcome.
    int Load(const Bytes& content, const char* name = "photo.bmp")
    {
        const std::string path = dir_.Write(name, content);
        const int before = OpenDescriptorCount();
        const int result = LoadBmp(path.c_str(), &image_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        return result;
    }

    TempFolder dir_;
    ColorImage image_;
};

TEST_F(BmpReader, TwentyFourBitRowsAreStoredBottomUpWithPadding)
{
    BmpLayout layout;
    layout.width = 1;
    layout.height = 3;
    // Each row of one pixel takes 4 bytes: blue, green, red and one pad byte.
    layout.rows = {10, 11, 12, 0xEE, 20, 21, 22, 0xEE, 30, 31, 32, 0xEE};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.Depth(), 24);
    EXPECT_EQ(image_.PaletteCount(), 0);
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(image_.GetPixel24(0, 2, r, g, b), 1);  // the file's first row is the bottom row
    EXPECT_EQ(b, 10);
    EXPECT_EQ(r, 12);
    ASSERT_EQ(image_.GetPixel24(0, 0, r, g, b), 1);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(g, 31);
    EXPECT_EQ(r, 32);
}

TEST_F(BmpReader, RowsComeFromTheRowOffsetNotFromTheEndOfTheHeaders)
{
    BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.offBits = 100;
    layout.rows = {1, 2, 3, 4, 5, 6, 0, 0};
    Bytes file = MakeBmp(layout);
    std::memset(file.data() + 54, 0x99, 100 - 54);  // junk between headers and rows
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(std::memcmp(image_.RowAddress(0), layout.rows.data(), 8), 0);
}

TEST_F(BmpReader, LoadsWithoutSignature)
{
    BmpLayout layout;
    layout.signature = false;
    layout.rows = {1, 2, 3, 0};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.RowAddress(0)[2], 3);
}

TEST_F(BmpReader, PaletteOfClrUsedEntriesIsCopiedByteForByte)
{
    BmpLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.bitCount = 8;
    layout.clrUsed = 5;
    layout.palette = RampPalette(5);
    layout.rows = {0, 1, 2, 3, 4, 3, 2, 1};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.Depth(), 8);
    EXPECT_EQ(image_.PaletteCount(), 5);
    EXPECT_EQ(std::memcmp(image_.PaletteStorage(), layout.palette.data(), layout.palette.size()), 0);
    EXPECT_EQ(*image_.PixelAddress8(0, 1), 0);  // bottom row first
    EXPECT_EQ(*image_.PixelAddress8(0, 0), 4);
}

TEST_F(BmpReader, ClrUsedZeroReadsAFullPaletteAtEveryLowDepth)
{
    // A 1-bit file with a real two-entry palette: 1024 palette bytes are read
    // from offset 54 all the same, the rest coming from what follows.
    BmpLayout layout;
    layout.width = 8;
    layout.height = 2;
    layout.bitCount = 1;
    layout.palette = RampPalette(2);
    layout.extra = Repeat(1024 - 8, 0x5A);
    layout.rows = {0xA5, 0, 0, 0, 0x0F, 0, 0, 0};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.PaletteCount(), 256);
    EXPECT_EQ(image_.PaletteStorage()[4 + 2], 3);
    EXPECT_EQ(image_.PaletteStorage()[8], 0x5A);
    EXPECT_EQ(image_.RowAddress(1)[0], 0xA5);
    EXPECT_EQ(image_.RowAddress(0)[0], 0x0F);

    // Shorter than 1078 bytes: the palette read comes up short.
    BmpLayout shortFile = layout;
    shortFile.extra.clear();
    EXPECT_EQ(Load(MakeBmp(shortFile)), 0);
}

TEST_F(BmpReader, FourBitFileLoadsPackedRows)
{
    BmpLayout layout;
    layout.width = 3;
    layout.height = 1;
    layout.bitCount = 4;
    layout.clrUsed = 16;
    layout.palette = RampPalette(16);
    layout.rows = {0x12, 0x30, 0, 0};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.Depth(), 4);
    EXPECT_EQ(image_.PaletteCount(), 16);
    EXPECT_EQ(image_.RowAddress(0)[0], 0x12);
    EXPECT_EQ(image_.RowAddress(0)[1], 0x30);
}

TEST_F(BmpReader, LongerInfoHeaderShiftsThePaletteAsStoredAtOffset54)
{
    for (std::uint32_t infoSize : {108u, 124u}) {
        SCOPED_TRACE(infoSize);
        BmpLayout layout;
        layout.width = 4;
        layout.height = 1;
        layout.bitCount = 8;
        layout.clrUsed = 2;
        layout.infoSize = infoSize;
        layout.palette = RampPalette(2);
        layout.rows = {1, 1, 0, 0};
        Bytes file = MakeBmp(layout);
        std::memset(file.data() + 54, 0x44, infoSize - 40);  // the V4/V5 fields
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(image_.PaletteCount(), 2);
        EXPECT_EQ(image_.PaletteStorage()[0], 0x44);  // header bytes taken as entries
        EXPECT_EQ(*image_.PixelAddress8(0, 0), 1);
    }
}

TEST_F(BmpReader, SixteenBitFileWithMasksIsCopiedRaw)
{
    BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitCount = 16;
    layout.compression = 3;  // bit fields
    layout.extra = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    layout.rows = {0x34, 0x12, 0x78, 0x56};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(image_.Depth(), 16);
    EXPECT_EQ(image_.PaletteCount(), 0);
    EXPECT_EQ(std::memcmp(image_.RowAddress(0), layout.rows.data(), 4), 0);
}

TEST_F(BmpReader, RunLengthDataIsReadAsRows)
{
    // Long enough: the compressed bytes become pixels.
    BmpLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.bitCount = 8;
    layout.clrUsed = 2;
    layout.compression = 1;
    layout.palette = RampPalette(2);
    layout.rows = {4, 1, 0, 0, 4, 0, 0, 1};
    ASSERT_EQ(Load(MakeBmp(layout)), 1);
    EXPECT_EQ(std::memcmp(image_.RowAddress(1), layout.rows.data(), 4), 0);
    // Usually shorter than the uncompressed rows: the load fails.
    layout.rows = {8, 1, 0, 1};
    EXPECT_EQ(Load(MakeBmp(layout)), 0);
}

TEST_F(BmpReader, RefusedFiles)
{
    BmpLayout good;
    good.width = 2;
    good.height = 2;
    good.rows = Repeat(16, 0x80);

    struct Case {
        const char* why;
        Bytes file;
    };
    std::vector<Case> cases;
    const auto with = [&](const char* why, auto change) {
        BmpLayout layout = good;
        change(layout);
        cases.push_back({why, MakeBmp(layout)});
    };
    with("negative height (top-down rows)", [](BmpLayout& l) { l.height = -2; });
    with("zero width", [](BmpLayout& l) { l.width = 0; });
    with("32 bits a pixel", [](BmpLayout& l) {
        l.bitCount = 32;
        l.rows = Repeat(16, 1);
    });
    with("2 bits a pixel", [](BmpLayout& l) {
        l.bitCount = 2;
        l.clrUsed = 4;
        l.palette = RampPalette(4);
        l.rows = Repeat(8, 1);
    });
    with("palette shorter than clrUsed entries", [](BmpLayout& l) {
        l.bitCount = 8;
        l.clrUsed = 200;
        l.palette = RampPalette(2);
        l.offBits = 54 + 8;
        l.rows = Repeat(8, 1);
    });
    with("clrUsed above 256", [](BmpLayout& l) {
        l.bitCount = 8;
        l.clrUsed = 257;
        l.palette = RampPalette(257);
        l.rows = Repeat(8, 1);
    });
    with("clrUsed far above 256", [](BmpLayout& l) {
        l.bitCount = 8;
        l.clrUsed = 0xFFFFFFFF;
        l.rows = Repeat(8, 1);
    });
    with("row offset past the end", [](BmpLayout& l) { l.offBitsField = 4000; });
    with("negative row offset", [](BmpLayout& l) { l.offBitsField = 0x80000000LL; });
    with("pixel data one byte short", [](BmpLayout& l) { l.rows.pop_back(); });
    with("huge picture in a small file", [](BmpLayout& l) {
        l.width = 20000;
        l.height = 20000;
    });
    with("width beyond every image", [](BmpLayout& l) { l.width = 0x7FFFFFFF; });
    Bytes headerOnly = MakeBmp(good);
    headerOnly.resize(53);
    cases.push_back({"shorter than the headers", headerOnly});
    cases.push_back({"empty file", {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
    }
}

// Headers an attacker would write: sizes near the 32-bit limits, where the
// size check itself must not overflow (the sanitizer build aborts on signed
// overflow), each refused before anything is allocated.
TEST_F(BmpReader, HostileHeadersAreRefusedWithoutOverflow)
{
    struct Case {
        const char* why;
        std::int32_t width, height;
        std::uint16_t bitCount;
        std::int64_t offBitsField;
    };
    const Case cases[] = {
        {"0x7FFFFFFF x 0x7FFFFFFF at 24 bits, headers only", 0x7FFFFFFF, 0x7FFFFFFF, 24, -1},
        {"0x7FFFFFFF x 0x7FFFFFFF at 48 bits", 0x7FFFFFFF, 0x7FFFFFFF, 48, -1},
        {"0x7FFFFFFF x 0x7FFFFFFF at 65535 bits", 0x7FFFFFFF, 0x7FFFFFFF, 65535, -1},
        {"0x7FFFFFFF x 1 at 1 bit", 0x7FFFFFFF, 1, 1, -1},
        {"1 x 0x7FFFFFFF at 24 bits", 1, 0x7FFFFFFF, 24, -1},
        {"0x40000000 x 2 at 24 bits", 0x40000000, 2, 24, -1},
        {"65536 x 65536 at 24 bits (2^32 pixels)", 65536, 65536, 24, -1},
        {"1 x 1 at 65535 bits", 1, 1, 65535, -1},
        {"rows at 0x7FFFFFFF", 1, 1, 24, 0x7FFFFFFF},
        {"a wide picture with rows at 0x7FFFFFFF", 0x7FFFFFFF, 0x7FFFFFFF, 24, 0x7FFFFFFF},
        {"width -0x80000000", static_cast<std::int32_t>(0x80000000u), 1, 24, -1},
        {"height -0x80000000", 1, static_cast<std::int32_t>(0x80000000u), 24, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BmpLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.bitCount = c.bitCount;
        layout.offBitsField = c.offBitsField;
        const Bytes file = MakeBmp(layout);
        ASSERT_EQ(file.size(), 54u);
        EXPECT_EQ(Load(file), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "an image was allocated";
    }
}

// The pixel limit is checked against files that hold every row they
// claim, so that only the limit can refuse them: 1-bit pictures keep the
// files at 8 MB (a picture one pixel wide would take 4 bytes a row).
TEST_F(BmpReader, PicturesBeyondSixtyFourMillionPixelsAreRefused)
{
    struct Case {
        std::int32_t width, height;
        int result;
    };
    const Case cases[] = {
        {8000, 8000, 1},
        {8001, 8000, 0},
        {64000000, 1, 1},
        {64000001, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BmpLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.bitCount = 1;
        layout.clrUsed = 2;
        layout.palette = RampPalette(2);
        layout.rows = Repeat(static_cast<std::size_t>(BmpRowBytes(c.width)) * static_cast<std::size_t>(c.height), 0x55);
        EXPECT_EQ(Load(MakeBmp(layout)), c.result);
        if (c.result == 1) {
            EXPECT_EQ(image_.Width(), c.width);
            EXPECT_EQ(image_.Height(), c.height);
            EXPECT_EQ(image_.RowAddress(c.height - 1)[0], 0x55);
        }
        image_.Empty();
    }
}

TEST_F(BmpReader, PathsThatOpenNothing)
{
    const std::string folder = dir_.Path() + "/folder.bmp";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string missing = dir_.Path() + "/missing.bmp";
    for (const std::string& path : {std::string(), std::string("   "), missing, folder}) {
        SCOPED_TRACE(path);
        const int before = OpenDescriptorCount();
        EXPECT_EQ(FileExists(path.c_str()), 0);
        EXPECT_EQ(LoadBmp(path.c_str(), &image_), 0);
        EXPECT_EQ(OpenDescriptorCount(), before);
    }
}

// The readers' common form: a file that reads without an image to read it
// into is refused, like the JPEG and PNG readers refuse it.
TEST_F(BmpReader, NoImageIsRefused)
{
    BmpLayout layout;
    layout.rows = {1, 2, 3, 0};
    const std::string path = dir_.Write("good.bmp", MakeBmp(layout));
    ASSERT_EQ(LoadBmp(path.c_str(), &image_), 1);
    const int before = OpenDescriptorCount();
    EXPECT_EQ(LoadBmp(path.c_str(), nullptr), 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(BmpReader, PathKeepsItsBlanksWhenOpened)
{
    BmpLayout layout;
    layout.rows = {1, 2, 3, 0};
    const std::string path = dir_.Write(" spaced.bmp ", MakeBmp(layout));
    EXPECT_EQ(FileExists(path.c_str()), 1);
    EXPECT_EQ(LoadBmp(path.c_str(), &image_), 1);
    // Without its leading blank the name is another file's. (Windows drops
    // trailing blanks of a name itself, so the trailing one is checked with
    // the Linux paths.)
    const std::string trimmed = dir_.Path() + "/spaced.bmp ";
    EXPECT_EQ(LoadBmp(trimmed.c_str(), &image_), 0);
}

TEST(BmpRowBytes, RoundsBitsUpToWholeWords)
{
    struct Case {
        std::int32_t bits, bytes;
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{24, 4}, Case{32, 4}, Case{33, 8}, Case{48, 8}, Case{72, 12}}) {
        EXPECT_EQ(BmpRowBytes(c.bits), c.bytes) << c.bits;
    }
}

TEST(ReadExact, ReportsShortReads)
{
    TempFolder dir;
    const std::string path = dir.Write("five", Bytes{1, 2, 3, 4, 5});
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(ReadExact(file, buffer, 0), 1);
    EXPECT_EQ(ReadExact(file, buffer, 3), 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(ReadExact(file, buffer, 3), 0);
    std::fclose(file);
}

}  // namespace
