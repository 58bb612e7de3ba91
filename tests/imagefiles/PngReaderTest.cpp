// The PNG reader against files made by libpng, of every colour type.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <png.h>

#ifdef __linux__
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// A field of /proc/self/status in KB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long value = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0 && line[std::strlen(field)] == ':') {
            value = std::atol(line + std::strlen(field) + 1);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return value;
}

// Runs work in a child process and gives how far the child's peak resident
// memory rose above what it held when it started (the peak of a new
// process begins at its resident size), or -1 when work failed.
long ChildMemoryGrowthKb(const std::function<bool()>& work)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = StatusKb("VmRSS");
        long grown = work() ? StatusKb("VmHWM") - before : -1;
        [[maybe_unused]] const ssize_t written = write(channel[1], &grown, sizeof grown);
        _exit(0);
    }
    close(channel[1]);
    long grown = -1;
    if (child < 0 || read(channel[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown)) {
        grown = -1;
    }
    close(channel[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return grown;
}
#endif

class PngReader : public testing::Test {
protected:
    int Load(const Bytes& content)
    {
        const std::string path = dir_.Write("photo.png", content);
        const int before = OpenDescriptorCount();
        const int result = LoadPng(path.c_str(), &image_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        return result;
    }

    std::array<int, 3> Pixel(int x, int y)
    {
        int r = -1, g = -1, b = -1;
        image_.GetPixel24(x, y, r, g, b);
        return {r, g, b};
    }

    TempFolder dir_;
    ColorImage image_;
};

// A w x h RGB picture whose pixel (x, y) is (x * 16, y * 16, x + y).
PngLayout RgbGradient(int width, int height, bool interlaced)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.interlaced = interlaced;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            row.insert(row.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16),
                                   static_cast<std::uint8_t>(x + y)});
        }
        layout.rows.push_back(row);
    }
    return layout;
}

TEST_F(PngReader, RgbLoadsAs24BitInTheRightColours)
{
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        ASSERT_EQ(Load(EncodePng(RgbGradient(13, 9, interlaced))), 1);
        ASSERT_EQ(image_.Depth(), 24);
        EXPECT_EQ(image_.PaletteCount(), 0);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(Pixel(x, y), (std::array<int, 3>{x * 16, y * 16, x + y})) << x << "," << y;
            }
        }
    }
}

TEST_F(PngReader, SixteenBitRgbKeepsTheHighByte)
{
    PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitDepth = 16;
    layout.rows = {Bytes{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xAB, 0x01, 0xCD, 0x7F, 0xEF, 0xFE}};
    ASSERT_EQ(Load(EncodePng(layout)), 1);
    ASSERT_EQ(image_.Depth(), 24);
    EXPECT_EQ(Pixel(0, 0), (std::array<int, 3>{0x12, 0x34, 0x56}));
    EXPECT_EQ(Pixel(1, 0), (std::array<int, 3>{0xAB, 0xCD, 0xEF}));
}

TEST_F(PngReader, PaletteFilesLoadPackedIndicesAt8Bits)
{
    struct Case {
        int bitDepth;
        Bytes row;  // packed indices of 4 pixels
    };
    const Case cases[] = {{8, {0, 1, 2, 1}}, {4, {0x01, 0x21}}, {2, {0x19}}, {1, {0x50}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        PngLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bitDepth = c.bitDepth;
        layout.colourType = PNG_COLOR_TYPE_PALETTE;
        layout.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        if (c.bitDepth == 1) {
            layout.palette.resize(6);
        }
        layout.rows = {c.row, c.row};
        ASSERT_EQ(Load(EncodePng(layout)), 1);
        EXPECT_EQ(image_.Depth(), 8);
        EXPECT_EQ(std::memcmp(image_.RowAddress(0), c.row.data(), c.row.size()), 0);
        const std::uint8_t* entry = image_.PaletteStorage() + 4;
        EXPECT_EQ(entry[0], 60);  // blue, green, red of (40, 50, 60)
        EXPECT_EQ(entry[2], 40);
    }
}

TEST_F(PngReader, PaletteFileWithTransparencyLoads)
{
    PngLayout layout;
    layout.width = 2;
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {1, 2, 3, 4, 5, 6};
    layout.transparency = {0, 128};
    layout.rows = {Bytes{1, 0}};
    ASSERT_EQ(Load(EncodePng(layout)), 1);
    EXPECT_EQ(*image_.PixelAddress8(0, 0), 1);
}

TEST_F(PngReader, GreyFilesKeepTheirDepthWithAGreyPalette)
{
    struct Case {
        int bitDepth;
        Bytes row;
    };
    const Case cases[] = {{1, {0xA0}}, {4, {0x1F, 0x80}}, {8, {0, 7, 200, 255}}, {16, {1, 2, 3, 4, 5, 6, 7, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        PngLayout layout;
        layout.width = 4;
        layout.height = 3;
        layout.bitDepth = c.bitDepth;
        layout.colourType = PNG_COLOR_TYPE_GRAY;
        layout.rows = {c.row, c.row, c.row};
        ASSERT_EQ(Load(EncodePng(layout)), 1);
        EXPECT_EQ(image_.Depth(), c.bitDepth);
        EXPECT_EQ(std::memcmp(image_.RowAddress(2), c.row.data(), c.row.size()), 0);
        const std::uint8_t* palette = image_.PaletteStorage();
        if (c.bitDepth == 1) {
            EXPECT_EQ(palette[0], 0);
            EXPECT_EQ(palette[4], 255);
            EXPECT_EQ(palette[6], 255);
        } else {
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(palette[i * 4 + 1], i);
            }
        }
    }
}

TEST_F(PngReader, RefusedFiles)
{
    PngLayout grey2;
    grey2.width = 4;
    grey2.bitDepth = 2;
    grey2.colourType = PNG_COLOR_TYPE_GRAY;
    grey2.rows = {Bytes{0x1B}};
    PngLayout greyAlpha;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {Bytes{10, 255}};
    PngLayout rgba;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = {Bytes{1, 2, 3, 4}};
    const Bytes good = EncodePng(RgbGradient(16, 16, false));
    Bytes badCrc = good;
    badCrc[16 + 3] ^= 0x01;  // inside the IHDR data: width changes, CRC no longer fits
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 30));
    Bytes headerOnly(good.begin(), good.begin() + 33);
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"2-bit grey", EncodePng(grey2)},
        {"grey with alpha", EncodePng(greyAlpha)},
        {"RGB with alpha", EncodePng(rgba)},
        {"CRC error in IHDR", badCrc},
        {"image data cut short", truncated},
        {"no image data", headerOnly},
        {"not a PNG", Bytes(100, 0x89)},
        {"empty file", {}},
        {"a JPEG", EncodeJpeg(Quadrants(8, 8), {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
    }
}

// Hand-built files whose header claims more than the readers take. The
// image data is what the header claims (the all-zero rows compress about a
// thousandfold), so only the limit can refuse them; the accepted sizes
// right at the limit load.
TEST_F(PngReader, PicturesBeyondSixtyFourMillionPixelsAreRefused)
{
    struct Case {
        std::uint32_t width, height;
        int result;
    };
    const Case cases[] = {
        {8000, 8000, 1},
        {8001, 8000, 0},
        {8000, 8001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // 1-bit grey: (width + 7) / 8 bytes a row.
        const Bytes file = AssemblePng({{"IHDR", PngHeader(c.width, c.height, 1, PNG_COLOR_TYPE_GRAY)},
                                        {"IDAT", ZeroImageData((c.width + 7) / 8, c.height)},
                                        {"IEND", {}}});
        EXPECT_EQ(Load(file), c.result);
        if (c.result == 1) {
            EXPECT_EQ(image_.Width(), static_cast<std::int32_t>(c.width));
            EXPECT_EQ(image_.Height(), static_cast<std::int32_t>(c.height));
        } else {
            EXPECT_EQ(image_.Storage(), nullptr) << "an image was allocated";
        }
        image_.Empty();
    }
}

// Headers that claim huge pictures with next to no data: refused from the
// header, so the image is never allocated (before, the 20000 x 20000 one
// took 1.2 GB and seconds to decode).
TEST_F(PngReader, HugeHeadersAreRefusedBeforeAnyAllocation)
{
    struct Case {
        std::uint32_t width, height;
        int bitDepth, colourType;
    };
    const Case cases[] = {
        {20000, 20000, 8, PNG_COLOR_TYPE_RGB},
        {0x7FFFFFFF, 0x7FFFFFFF, 16, PNG_COLOR_TYPE_RGB},
        {1000000, 1000000, 8, PNG_COLOR_TYPE_PALETTE},
        {64000001, 1, 8, PNG_COLOR_TYPE_GRAY},
        {0, 1, 8, PNG_COLOR_TYPE_RGB},
        {1, 0, 8, PNG_COLOR_TYPE_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<PngChunk> chunks = {{"IHDR", PngHeader(c.width, c.height, c.bitDepth, c.colourType)}};
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
            chunks.push_back({"PLTE", Bytes(768, 0x40)});
        }
        chunks.push_back({"IDAT", ZeroImageData(64, 64)});
        chunks.push_back({"IEND", {}});
        EXPECT_EQ(Load(AssemblePng(chunks)), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "an image was allocated";
    }
}

// Ancillary chunks are skipped unread: compressed text, international text
// and colour profiles that inflate to megabytes each leave the picture as
// it is and cost nothing (the library would otherwise keep up to 1000 of
// them, 8 MB each). What the reader takes is measured in a child process.
TEST_F(PngReader, CompressedChunksAreNotInflated)
{
#ifndef __linux__
    GTEST_SKIP() << "measured through /proc";
#else
    const Bytes inflating = Deflate(Bytes(7'900'000, 'A'));
    struct Case {
        const char* type;
        Bytes prefix;  // keyword and flags before the compressed text
    };
    const Case cases[] = {
        {"zTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}},
        {"iTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0}},
        {"iCCP", {'i', 'c', 'c', 0, 0}},
    };
    const PngLayout small = RgbGradient(4, 4, false);
    const Bytes plain = EncodePng(small);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<PngChunk> chunks = {{"IHDR", PngHeader(4, 4, 8, PNG_COLOR_TYPE_RGB)}};
        Bytes data = c.prefix;
        data.insert(data.end(), inflating.begin(), inflating.end());
        for (int i = 0; i < 40; ++i) {
            chunks.push_back({c.type, data});
        }
        Bytes rows;
        for (const Bytes& row : small.rows) {
            rows.push_back(0);
            rows.insert(rows.end(), row.begin(), row.end());
        }
        chunks.push_back({"IDAT", Deflate(rows)});
        chunks.push_back({"IEND", {}});
        const std::string path = dir_.Write("chunks.png", AssemblePng(chunks));
        const long grown = ChildMemoryGrowthKb([&path] {
            ColorImage image;
            ColorImage oriented;
            int orientation = 0;
            return LoadPng(path.c_str(), &image) == 1 && image.Width() == 4 &&
                   LoadPngWithOrientation(path.c_str(), &oriented, &orientation) == 1 && oriented.Width() == 4;
        });
        ASSERT_GE(grown, 0) << "the load failed";
        // 40 chunks of 7.9 MB would be 316 MB.
        EXPECT_LT(grown, 32 * 1024) << grown << " KB";
        ASSERT_EQ(Load(AssemblePng(chunks)), 1);
        const std::string reference = dir_.Write("plain.png", plain);
        ColorImage expected;
        ASSERT_EQ(LoadPng(reference.c_str(), &expected), 1);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(std::memcmp(image_.RowAddress(y), expected.RowAddress(y), 12), 0) << "row " << y;
        }
    }
#endif
}

// The chunks of a 5 x 3 RGB gradient with an eXIf chunk (or any other)
// placed before the image data, after it, or both.
std::vector<PngChunk> GradientChunks(const std::vector<PngChunk>& before, const std::vector<PngChunk>& after)
{
    const PngLayout layout = RgbGradient(5, 3, false);
    Bytes rows;
    for (const Bytes& row : layout.rows) {
        rows.push_back(0);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<PngChunk> chunks = {{"IHDR", PngHeader(5, 3, 8, PNG_COLOR_TYPE_RGB)}};
    chunks.insert(chunks.end(), before.begin(), before.end());
    chunks.push_back({"IDAT", Deflate(rows)});
    chunks.insert(chunks.end(), after.begin(), after.end());
    chunks.push_back({"IEND", {}});
    return chunks;
}

// An eXIf chunk's data: the TIFF data alone, as the chunk is meant to hold
// it, or with the APP1 segment's "Exif\0\0" in front.
PngChunk ExifChunk(std::uint16_t orientation, bool bigEndian = false, bool prefixed = false)
{
    const Bytes app1 = ExifWithOrientation(orientation, bigEndian);
    return {"eXIf", prefixed ? app1 : Bytes(app1.begin() + 6, app1.end())};
}

class PngOrientation : public PngReader {
protected:
    // Loads the file both ways: the picture must be the same, and the result
    // too; gives LoadPngWithOrientation's result.
    int LoadOriented(const Bytes& content)
    {
        const std::string path = dir_.Write("oriented.png", content);
        ColorImage expected;
        const int plain = LoadPng(path.c_str(), &expected);
        const int before = OpenDescriptorCount();
        orientation_ = -1;
        const int result = LoadPngWithOrientation(path.c_str(), &image_, &orientation_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        EXPECT_EQ(result, plain) << "LoadPng gives another result";
        if (result == 1) {
            EXPECT_EQ(image_.Width(), expected.Width());
            EXPECT_EQ(image_.Height(), expected.Height());
            EXPECT_EQ(image_.Depth(), expected.Depth());
            for (int y = 0; y < expected.Height(); ++y) {
                EXPECT_EQ(std::memcmp(image_.RowAddress(y), expected.RowAddress(y), expected.Stride()), 0)
                    << "row " << y;
            }
        }
        return result;
    }

    int orientation_ = -1;
};

TEST_F(PngOrientation, EveryOrientationInEitherByteOrderWhereverTheChunkIs)
{
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
        for (bool bigEndian : {false, true}) {
            for (bool prefixed : {false, true}) {
                for (bool afterImage : {false, true}) {
                    SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " MM" : " II") +
                                 (prefixed ? " with Exif prefix" : "") + (afterImage ? " after IDAT" : ""));
                    const PngChunk chunk = ExifChunk(orientation, bigEndian, prefixed);
                    const Bytes file = AssemblePng(afterImage ? GradientChunks({}, {chunk}) : GradientChunks({chunk}, {}));
                    ASSERT_EQ(LoadOriented(file), 1);
                    EXPECT_EQ(orientation_, orientation);
                }
            }
        }
    }
}

// Files without a usable orientation load as LoadPng loads them, upright.
TEST_F(PngOrientation, NoneOrAnUnusableOneIsUpright)
{
    Bytes badCrc = AssemblePng(GradientChunks({ExifChunk(6)}, {}));
    badCrc[8 + 25 + 8 + 10] ^= 0x01;  // inside the eXIf data: its CRC no longer fits
    const Bytes outOfRange = ExifWithOrientation(9);
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"no eXIf chunk", AssemblePng(GradientChunks({}, {}))},
        {"a photo from libpng", EncodePng(RgbGradient(16, 9, true))},
        {"eXIf of garbage", AssemblePng(GradientChunks({{"eXIf", Bytes(40, 0xA5)}}, {}))},
        {"empty eXIf", AssemblePng(GradientChunks({{"eXIf", {}}}, {}))},
        {"eXIf of the prefix alone", AssemblePng(GradientChunks({{"eXIf", {'E', 'x', 'i', 'f', 0, 0}}}, {}))},
        {"orientation 9", AssemblePng(GradientChunks({{"eXIf", Bytes(outOfRange.begin() + 6, outOfRange.end())}}, {}))},
        {"eXIf CRC error", badCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(LoadOriented(c.file), 1);
        EXPECT_EQ(orientation_, 1);
    }
}

// The first eXIf chunk counts; one after the image is read only when none
// came before it.
TEST_F(PngOrientation, TheFirstChunkCounts)
{
    ASSERT_EQ(LoadOriented(AssemblePng(GradientChunks({ExifChunk(6), ExifChunk(3)}, {}))), 1);
    EXPECT_EQ(orientation_, 6);
    ASSERT_EQ(LoadOriented(AssemblePng(GradientChunks({ExifChunk(8)}, {ExifChunk(2)}))), 1);
    EXPECT_EQ(orientation_, 8);
}

// After the picture is whole, damage in the chunks that follow it fails
// neither read: LoadPng does not look at them, and the orientation is
// what was found before the damage.
TEST_F(PngOrientation, DamageAfterTheImageKeepsThePicture)
{
    struct Case {
        const char* why;
        std::vector<PngChunk> before;
        std::vector<PngChunk> after;
        int orientation;
    };
    const Case cases[] = {
        {"unknown critical chunk after the image", {}, {{"QXZY", Bytes(4, 1)}, ExifChunk(5)}, 1},
        {"eXIf, then an unknown critical chunk", {}, {ExifChunk(7), {"QXZY", Bytes(4, 1)}}, 7},
        {"eXIf before the image, damage after it", {ExifChunk(4)}, {{"QXZY", {}}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(LoadOriented(AssemblePng(GradientChunks(c.before, c.after))), 1);
        EXPECT_EQ(orientation_, c.orientation);
    }
    // Cut inside IEND's CRC, after an eXIf that follows the image.
    Bytes cut = AssemblePng(GradientChunks({}, {ExifChunk(3)}));
    cut.resize(cut.size() - 2);
    ASSERT_EQ(LoadOriented(cut), 1);
    EXPECT_EQ(orientation_, 3);
}

// A file LoadPng refuses is refused too, whatever orientation it records,
// and the orientation is then 1.
TEST_F(PngOrientation, RefusedFilesGiveNoOrientation)
{
    const Bytes good = AssemblePng(GradientChunks({ExifChunk(6)}, {}));
    PngLayout rgba;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = {Bytes{1, 2, 3, 4}};
    std::vector<PngChunk> withAlpha = {{"IHDR", PngHeader(1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA)},
                                       ExifChunk(6),
                                       {"IDAT", Deflate(Bytes{0, 1, 2, 3, 4})},
                                       {"IEND", {}}};
    std::vector<PngChunk> huge = {{"IHDR", PngHeader(20000, 20000, 8, PNG_COLOR_TYPE_RGB)},
                                  ExifChunk(6),
                                  {"IDAT", ZeroImageData(64, 64)},
                                  {"IEND", {}}};
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"image data cut short", Bytes(good.begin(), good.end() - 30)},
        {"RGB with alpha", AssemblePng(withAlpha)},
        {"beyond the pixel limit", AssemblePng(huge)},
        {"not a PNG", Bytes(100, 0x89)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LoadOriented(c.file), 0);
        EXPECT_EQ(orientation_, 1);
    }
    EXPECT_EQ(LoadPngWithOrientation((dir_.Path() + "/missing.png").c_str(), &image_, &orientation_), 0);
    EXPECT_EQ(orientation_, 1);
}

TEST_F(PngReader, MissingImageOrFile)
{
    const std::string path = dir_.Write("photo.png", EncodePng(RgbGradient(2, 2, false)));
    EXPECT_EQ(LoadPng(path.c_str(), nullptr), 0);
    EXPECT_EQ(LoadPng((dir_.Path() + "/missing.png").c_str(), &image_), 0);
}

}  // namespace
