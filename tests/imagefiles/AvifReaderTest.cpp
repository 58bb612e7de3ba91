// The AVIF reader against files made by avifenc (libavif with aom): plain,
// lossless, deep, with alpha, turned and mirrored, cropped, animated, HDR,
// and cut short, damaged or claiming too large a picture.
#include "PhotoReaderChecks.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

Bytes Avifenc(const Bytes& png, std::vector<std::string> options)
{
    std::vector<std::string> arguments{"avifenc"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"{in}", "{out}"});
    return RunEncoder(arguments, png, "in.png", "out.avif");
}

Bytes AvifOf(const RgbPicture& picture, std::vector<std::string> options = {})
{
    return Avifenc(PngOfPicture(picture), std::move(options));
}

class AvifReader : public testing::Test {
protected:
    int Load(const Bytes& file)
    {
        orientation_ = 0;
        return LoadThrough(LoadAvif, file, image_, orientation_);
    }

    void ExpectRefused(const Bytes& file, const std::string& what)
    {
        EXPECT_EQ(Load(file), 0) << what;
        EXPECT_EQ(image_.Width(), 0) << what;
        EXPECT_EQ(image_.Height(), 0) << what;
    }

    ColorImage image_;
    int orientation_ = 0;
};

TEST_F(AvifReader, PlainFilesMatchTheirSource)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double tolerance;
    };
    const Case cases[] = {
        {"4:4:4 (avifenc's default for PNG)", {}, 2.5},
        {"4:2:0", {"-y", "420"}, 3.0},
        {"4:2:2", {"-y", "422"}, 3.0},
        {"limited range", {"-r", "limited"}, 3.0},
        {"BT.709 matrix", {"--cicp", "1/13/1"}, 3.0},
        {"low quality", {"--min", "40", "--max", "50"}, 6.0},
        {"lossless", {"-l"}, 0.0},
    };
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(AvifOf(picture, c.options)), 1);
        EXPECT_EQ(orientation_, 1);
        EXPECT_EQ(image_.Depth(), 24);
        EXPECT_LE(MeanDifference(image_, picture), c.tolerance);
    }
}

TEST_F(AvifReader, AnOddSizedPictureLoads)
{
    const RgbPicture picture = SmoothPicture(97, 63);
    ASSERT_EQ(Load(AvifOf(picture, {"-y", "420"})), 1);
    EXPECT_LT(MeanDifference(image_, picture), 3.0);
}

TEST_F(AvifReader, AlphaIsDrawnOverBlack)
{
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    Bytes alpha(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            alpha[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(x < 8 ? 0 : x * 255 / kWidth);
        }
    }
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-p"}, {"-l"}}) {
        SCOPED_TRACE(options.empty() ? "straight" : options[0]);
        ASSERT_EQ(Load(Avifenc(PngOfPicture(picture, alpha), options)), 1);
        EXPECT_LT(MeanDifferenceOverBlack(image_, picture, alpha), 3.0);
        int red = 0, green = 0, blue = 0;
        image_.GetPixel24(2, 30, red, green, blue);
        EXPECT_LE(red + green + blue, 12) << "fully transparent is black";
    }
}

TEST_F(AvifReader, DeepSamplesAreReducedToEightBits)
{
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    for (const char* depth : {"10", "12"}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(Load(AvifOf(picture, {"-d", depth, "-y", "420"})), 1);
        EXPECT_LT(MeanDifference(image_, picture), 3.0);
        ASSERT_EQ(Load(Avifenc(Png16OfPicture(picture), {"-d", depth})), 1);
        EXPECT_LT(MeanDifference(image_, picture), 3.0) << "from a 16-bit PNG";
    }
}

// The picture turned by angle x 90 degrees anticlockwise (irot), then
// mirrored (imir mode 0: top and bottom exchanged; 1: left and right; -1:
// not at all), in the order AVIF files apply them.
RgbPicture Transformed(const RgbPicture& in, int angle, int mirror)
{
    RgbPicture out = in;
    for (int turn = 0; turn < angle; ++turn) {
        const RgbPicture before = out;
        out.width = before.height;
        out.height = before.width;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                // Anticlockwise: the top-right corner comes to the top left.
                std::memcpy(out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 3,
                            before.At(before.width - 1 - y, x), 3);
            }
        }
    }
    if (mirror >= 0) {
        const RgbPicture before = out;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const int sx = mirror == 1 ? out.width - 1 - x : x;
                const int sy = mirror == 0 ? out.height - 1 - y : y;
                std::memcpy(out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 3,
                            before.At(sx, sy), 3);
            }
        }
    }
    return out;
}

TEST_F(AvifReader, RotationAndMirroringAreApplied)
{
    const RgbPicture stored = Quadrants(kWidth, kHeight);
    for (int angle = 0; angle < 4; ++angle) {
        for (int mirror = -1; mirror <= 1; ++mirror) {
            SCOPED_TRACE("irot " + std::to_string(angle) + ", imir " + std::to_string(mirror));
            std::vector<std::string> options{"--irot", std::to_string(angle)};
            if (mirror >= 0) {
                options.insert(options.end(), {"--imir", std::to_string(mirror)});
            }
            const Bytes file = AvifOf(stored, options);
            ASSERT_EQ(Load(file), 1);
            EXPECT_EQ(orientation_, 1) << "the reader has turned it";
            const RgbPicture upright = Transformed(stored, angle, mirror);
            ASSERT_EQ(image_.Width(), upright.width);
            ASSERT_EQ(image_.Height(), upright.height);
            EXPECT_LT(MeanDifference(image_, upright), 4.0);
            std::int32_t width = 0, height = 0;
            ASSERT_EQ(SizeThrough(ReadAvifSize, file, width, height), 1);
            EXPECT_EQ(width, upright.width);
            EXPECT_EQ(height, upright.height);
        }
    }
}

TEST_F(AvifReader, TheCleanApertureCrops)
{
    // The top-left quadrant alone: all red.
    const Bytes file = AvifOf(Quadrants(kWidth, kHeight), {"--crop", "0,0,48,32"});
    ASSERT_EQ(Load(file), 1);
    EXPECT_LT(MeanDifference(image_, FlatPicture(48, 32, 255, 0, 0)), 3.0);
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadAvifSize, file, width, height), 1);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 32);
}

TEST_F(AvifReader, AnAnimationGivesItsFirstFrame)
{
    // avifenc makes an image sequence of several input files.
    TempFolder frames("avif-frames");
    const std::string green = frames.Write("green.png", PngOfPicture(FlatPicture(kWidth, kHeight, 0, 255, 0)));
    const std::string blue = frames.Write("blue.png", PngOfPicture(FlatPicture(kWidth, kHeight, 0, 0, 255)));
    const Bytes file = RunEncoder({"avifenc", "{in}", green, blue, "-o", "{out}"},
                                  PngOfPicture(FlatPicture(kWidth, kHeight, 255, 0, 0)), "red.png", "out.avif");
    ASSERT_FALSE(FindBoxes(file, "moov").empty()) << "a sequence";
    ASSERT_EQ(Load(file), 1);
    EXPECT_LT(MeanDifference(image_, FlatPicture(kWidth, kHeight, 255, 0, 0)), 3.0);
}

TEST_F(AvifReader, AFileCutShortFails)
{
    const Bytes whole = AvifOf(SmoothPicture(kWidth, kHeight));
    const auto [payload, payloadSize] = MdatPayload(whole);
    const std::size_t cuts[] = {0,
                                16,
                                payload / 2,
                                payload + 10,
                                payload + payloadSize / 2,
                                payload + payloadSize * 9 / 10,
                                whole.size() - 1};
    for (std::size_t cut : cuts) {
        ExpectRefused(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                      "cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    }
}

TEST_F(AvifReader, DamagedFilesNeverGiveAWrongSizedPicture)
{
    const Bytes whole = AvifOf(SmoothPicture(kWidth, kHeight));
    const auto [payload, payloadSize] = MdatPayload(whole);
    // AV1 has no checksum: dav1d decodes most damage in the coded picture
    // into wrong pixels without a word. Whatever it makes of it, the
    // reader gives the whole picture or nothing.
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const std::size_t at = payload + payloadSize * quarter / 4;
        const int result = Load(WithBytesFlipped(whole, at, 16));
        EXPECT_EQ(image_.Width(), result == 1 ? kWidth : 0);
        EXPECT_EQ(image_.Height(), result == 1 ? kHeight : 0);
    }
    // Damage to the sequence header at the data's start, or to the
    // header's boxes, fails.
    ExpectRefused(WithBytesFlipped(whole, payload, 4), "the first OBU");
    ExpectRefused(WithBytesFlipped(whole, FindBoxes(whole, "av1C").at(0) + 4, 4), "av1C's type");
    ExpectRefused(WithBytesFlipped(whole, FindBoxes(whole, "iloc").at(0) + 8, 8), "iloc's fields");
}

TEST_F(AvifReader, APictureClaimingMoreThanTheLimitIsRefusedBeforeDecoding)
{
    const Bytes whole = AvifOf(SmoothPicture(kWidth, kHeight));
    struct Case {
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{9000, 8000}, Case{70000, 1000}, Case{40000, 40000}}) {
        ExpectRefused(WithIspe(whole, c.width, c.height), std::to_string(c.width) + " x " + std::to_string(c.height));
    }
}

// libavif scales each frame to the item's stated size: an item claiming
// more than its AV1 stream's frames (a few kilobytes said to be a 64 Mpx
// picture) is refused from its headers; one that claims less is scaled
// down as libavif does.
TEST_F(AvifReader, AnItemLargerThanItsFramesIsRefused)
{
    const Bytes whole = AvifOf(SmoothPicture(kWidth, kHeight));
    struct Case {
        std::uint32_t width, height;
        int result;
    };
    for (const Case& c : {Case{8000, 8000, 0}, Case{kWidth + 1, kHeight, 0}, Case{kWidth, kHeight + 1, 0},
                          Case{kWidth, kHeight, 1}, Case{kWidth / 2, kHeight, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(Load(WithIspe(whole, c.width, c.height)), c.result);
        EXPECT_EQ(image_.Width(), c.result == 1 ? static_cast<int>(c.width) : 0);
    }
}

TEST_F(AvifReader, OtherFilesFail)
{
    ExpectRefused(Bytes(), "empty");
    ExpectRefused(PngOfPicture(SmoothPicture(8, 8)), "a PNG");
    ExpectRefused(Bytes(4096, 0xA5), "noise");
    ColorImage image;
    int orientation = 0;
    EXPECT_EQ(LoadAvif(nullptr, image, orientation), 0);
    EXPECT_EQ(ReadAvifSize(nullptr, orientation, orientation), 0);
    std::int32_t width = 0, height = 0;
    EXPECT_EQ(SizeThrough(ReadAvifSize, PngOfPicture(SmoothPicture(8, 8)), width, height), 0);
}

std::uint16_t PqSample(double nits)
{
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(nits / 10000.0, m1);
    return static_cast<std::uint16_t>(std::lround(std::pow((c1 + c2 * y) / (1 + c3 * y), m2) * 65535.0));
}

TEST_F(AvifReader, HdrIsToneMappedNeitherDarkNorPale)
{
    struct Case {
        const char* name;
        const char* cicp;
        std::uint16_t black, white, highlight;
    };
    const Case cases[] = {
        {"PQ", "9/16/9", PqSample(0), PqSample(203), PqSample(1000)},
        {"HLG", "9/18/9", 0, static_cast<std::uint16_t>(0.75 * 65535), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Black, reference white and a 1000 cd/m² highlight in bands.
        std::vector<std::uint16_t> samples;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint16_t value = x < kWidth / 3 ? c.black : x < 2 * kWidth / 3 ? c.white : c.highlight;
                samples.insert(samples.end(), {value, value, value});
            }
        }
        for (const char* depth : {"10", "12"}) {
            SCOPED_TRACE(depth);
            ASSERT_EQ(Load(Avifenc(Png16(kWidth, kHeight, samples), {"-d", depth, "--cicp", c.cicp})), 1);
            int black[3], white[3], highlight[3];
            image_.GetPixel24(kWidth / 6, kHeight / 2, black[0], black[1], black[2]);
            image_.GetPixel24(kWidth / 2, kHeight / 2, white[0], white[1], white[2]);
            image_.GetPixel24(5 * kWidth / 6, kHeight / 2, highlight[0], highlight[1], highlight[2]);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_LE(black[ch], 8) << "black stays black";
                EXPECT_GE(white[ch], 225) << "reference white is white";
                EXPECT_LE(white[ch], 250) << "with room above it";
                EXPECT_GT(highlight[ch], white[ch]) << "highlights are brighter still";
            }
        }
    }
}

}  // namespace
