// The JPEG XL reader against files made by cjxl from pictures the fixtures
// drew, compared with the pictures themselves and with djxl's decoding, and
// against codestreams and containers laid out by hand.
#include "EncoderTools.h"
#include "JxlFixtures.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 67;
constexpr int kHeight = 45;

// The picture drawn over black through the alpha (one byte a pixel),
// rounded as the reader rounds.
RgbPicture OverBlack(const RgbPicture& picture, const Bytes& alpha)
{
    RgbPicture out = picture;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = static_cast<std::uint8_t>((out.pixels[i] * alpha[i / 3] + 127) / 255);
    }
    return out;
}

// An alpha that rises across the picture, fully transparent at the left
// and opaque at the right, with a transparent hole in the middle.
Bytes RisingAlpha(int width, int height)
{
    Bytes alpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool hole = std::abs(x - width / 2) < 4 && std::abs(y - height / 2) < 4;
            alpha.push_back(hole ? 0 : static_cast<std::uint8_t>(x * 255 / (width - 1)));
        }
    }
    return alpha;
}

// A binary PPM (P6, maxval 255) as djxl writes it.
RgbPicture ParsePpm(const Bytes& file)
{
    RgbPicture picture;
    std::size_t at = 0;
    int fields[4] = {};
    for (int& field : fields) {
        while (at < file.size() && (file[at] < '0' || file[at] > '9')) {
            ++at;
        }
        while (at < file.size() && file[at] >= '0' && file[at] <= '9') {
            field = field * 10 + (file[at++] - '0');
        }
    }
    picture.width = fields[1];
    picture.height = fields[2];
    ++at;  // the single blank after maxval
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * picture.height * 3;
    if (fields[3] == 255 && file.size() >= at + bytes) {
        picture.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    }
    return picture;
}

RgbPicture DecodeWithDjxl(const Bytes& jxl)
{
    return ParsePpm(RunEncoder({"djxl", "{in}", "{out}"}, jxl, "in.jxl", "out.ppm"));
}

struct Difference {
    double mean = 1e9;  // mean absolute difference per sample
    int most = 1 << 30;
};

class JxlReader : public testing::Test {
protected:
    int Load(const Bytes& content)
    {
        const std::string path = dir_.Write("photo.jxl", content);
        const int before = OpenDescriptorCount();
        std::FILE* file = OpenFileForReading(path.c_str());
        EXPECT_NE(file, nullptr);
        orientation_ = -1;
        const int result = file != nullptr ? LoadJxl(file, image_, orientation_) : -1;
        if (file != nullptr) {
            std::fclose(file);
        }
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        return result;
    }

    int ReadSize(const Bytes& content, std::int32_t& width, std::int32_t& height)
    {
        const std::string path = dir_.Write("header.jxl", content);
        std::FILE* file = OpenFileForReading(path.c_str());
        EXPECT_NE(file, nullptr);
        const int result = file != nullptr ? ReadJxlSize(file, width, height) : -1;
        if (file != nullptr) {
            std::fclose(file);
        }
        return result;
    }

    // The image against a picture of its size, sample by sample.
    Difference Compare(const RgbPicture& expected)
    {
        Difference difference;
        if (image_.Width() != expected.width || image_.Height() != expected.height || image_.Depth() != 24) {
            ADD_FAILURE() << "the image is " << image_.Width() << "x" << image_.Height() << " at "
                          << image_.Depth() << " bits, the picture " << expected.width << "x" << expected.height;
            return difference;
        }
        double sum = 0;
        difference.most = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                int rgb[3] = {-1, -1, -1};
                image_.GetPixel24(x, y, rgb[0], rgb[1], rgb[2]);
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(rgb[c] - expected.At(x, y)[c]);
                    sum += d;
                    difference.most = std::max(difference.most, d);
                }
            }
        }
        difference.mean = sum / (3.0 * expected.width * expected.height);
        return difference;
    }

    void ExpectFailed(int result)
    {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(image_.Width(), 0);
        EXPECT_EQ(image_.Height(), 0);
        EXPECT_EQ(image_.Storage(), nullptr);
        EXPECT_EQ(orientation_, 1);
    }

    TempFolder dir_;
    ColorImage image_;
    int orientation_ = -1;
};

// Every kind of input cjxl takes, lossless and lossy: the picture comes
// back top-down in its colours, alpha drawn over black.
TEST_F(JxlReader, FilesFromCjxlGiveTheSourcePicture)
{
    const RgbPicture photo = PhotoLikePicture(kWidth, kHeight);
    const Bytes alpha = RisingAlpha(kWidth, kHeight);
    RgbPicture grey = photo;
    for (std::size_t i = 0; i < grey.pixels.size(); i += 3) {
        grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
    }
    struct Case {
        const char* name;
        Bytes input;
        const char* inName;
        const char* distance;
        RgbPicture expected;
        double meanBound;
        int mostBound;
    };
    const Case cases[] = {
        {"PNG lossless", PngOfPicture(photo), "in.png", "0", photo, 0, 0},
        {"PNG lossy", PngOfPicture(photo), "in.png", "1", photo, 2.5, 40},
        {"PNG with alpha lossless", PngOfPicture(photo, alpha), "in.png", "0", OverBlack(photo, alpha), 0, 0},
        {"PNG with alpha lossy", PngOfPicture(photo, alpha), "in.png", "1", OverBlack(photo, alpha), 2.5, 40},
        {"PAM lossless", PamOfPicture(photo), "in.pam", "0", photo, 0, 0},
        {"PAM with alpha lossless", PamOfPicture(photo, alpha), "in.pam", "0", OverBlack(photo, alpha), 0, 0},
        {"PGM lossless", PgmOfRed(photo), "in.pgm", "0", grey, 0, 0},
        {"PGM lossy", PgmOfRed(photo), "in.pgm", "1", grey, 2.5, 40},
        {"quadrants lossless", PngOfPicture(Quadrants(kWidth, kHeight)), "in.png", "0", Quadrants(kWidth, kHeight),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeJxl(c.input, c.inName, {"-d", c.distance});
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(orientation_, 1);
        const Difference difference = Compare(c.expected);
        EXPECT_LE(difference.mean, c.meanBound);
        EXPECT_LE(difference.most, c.mostBound);
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(ReadSize(file, width, height), 1);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
    }
}

// A lossy file gives what libjxl's own command-line decoder gives.
TEST_F(JxlReader, LossyFilesGiveDjxlsPixels)
{
    for (const char* distance : {"1", "4"}) {
        SCOPED_TRACE(distance);
        const Bytes file = EncodeJxl(PngOfPicture(PhotoLikePicture(kWidth, kHeight)), "in.png", {"-d", distance});
        ASSERT_EQ(Load(file), 1);
        const Difference difference = Compare(DecodeWithDjxl(file));
        EXPECT_LE(difference.mean, 0.05);
        EXPECT_LE(difference.most, 1);
    }
}

// 16-bit samples become 8 bits rounded to the nearest, not cut to their
// high byte: 0x80FF is 128.5 / 255 of full scale, nearer 129 than 128.
TEST_F(JxlReader, SixteenBitSamplesAreRoundedTo8Bits)
{
    PngLayout layout;
    layout.width = 64;
    layout.height = 8;
    layout.bitDepth = 16;
    RgbPicture expected;
    expected.width = layout.width;
    expected.height = layout.height;
    for (int y = 0; y < layout.height; ++y) {
        Bytes row;
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const unsigned value = (static_cast<unsigned>(x) * 1031 + y * 7919 + c * 20011) * 13 % 65536;
                row.push_back(static_cast<std::uint8_t>(value >> 8));
                row.push_back(static_cast<std::uint8_t>(value));
                expected.pixels.push_back(static_cast<std::uint8_t>((value * 255 + 32767) / 65535));
            }
        }
        layout.rows.push_back(row);
    }
    const Bytes file = EncodeJxl(EncodePng(layout), "in.png", {"-d", "0"});
    ASSERT_EQ(Load(file), 1);
    const Difference difference = Compare(expected);
    EXPECT_LE(difference.mean, 0.01);
    EXPECT_LE(difference.most, 1);
}

// An HDR picture (PQ or HLG) comes out as sRGB, white at the 255 nits
// libjxl takes for an ordinary display: neither dark (its light read
// against PQ's 10000 nits) nor pale and grey (its codes taken for sRGB
// samples), and in sRGB's primaries. The decoder converts lossy pictures;
// the reader, lossless ones.
TEST_F(JxlReader, HdrPicturesComeOutAsSrgb)
{
    const RgbPicture photo = PhotoLikePicture(kWidth, kHeight);
    constexpr double kWhiteNits = 203;
    RgbPicture expected = photo;
    for (std::uint8_t& sample : expected.pixels) {
        sample = LinearToSrgb(SrgbToLinear(sample) * kWhiteNits / 255);
    }
    struct Case {
        HdrTransfer transfer;
        bool rec2020;
        const char* colourSpace;
    };
    const Case cases[] = {
        {HdrTransfer::Pq, false, "color_space=RGB_D65_SRG_Rel_PeQ"},
        {HdrTransfer::Pq, true, "color_space=RGB_D65_202_Rel_PeQ"},
        {HdrTransfer::Hlg, true, "color_space=RGB_D65_202_Rel_HLG"},
    };
    for (const Case& c : cases) {
        const Bytes png = HdrPngOfPicture(photo, kWhiteNits, c.transfer, c.rec2020);
        for (const char* distance : {"0", "1"}) {
            SCOPED_TRACE(std::string(c.colourSpace) + " at distance " + distance);
            ASSERT_EQ(Load(EncodeJxl(png, "in.png", {"-d", distance, "-x", c.colourSpace})), 1);
            EXPECT_LE(Compare(expected).mean, 2.5);
        }
    }
}

// An animation gives its first frame, not the second, nor the two blended.
TEST_F(JxlReader, AnimationGivesItsFirstFrame)
{
    GifFrames frames;
    frames.width = 48;
    frames.height = 32;
    frames.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    RgbPicture first;
    RgbPicture second;
    first.width = second.width = frames.width;
    first.height = second.height = frames.height;
    const auto colour = [&frames](RgbPicture& picture, std::uint8_t index) {
        picture.pixels.insert(picture.pixels.end(), frames.palette.begin() + index * 3,
                              frames.palette.begin() + index * 3 + 3);
    };
    for (int y = 0; y < frames.height; ++y) {
        for (int x = 0; x < frames.width; ++x) {
            const std::uint8_t index = static_cast<std::uint8_t>((x / 16 + y / 16) % 4);
            const std::uint8_t later = static_cast<std::uint8_t>((index + 2) % 4);
            frames.first.push_back(index);
            frames.second.push_back(later);
            colour(first, index);
            colour(second, later);
        }
    }
    const Bytes gif = TwoFrameGif(frames);
    for (const char* distance : {"0", "1"}) {
        SCOPED_TRACE(distance);
        const Bytes file = EncodeJxl(gif, "in.gif", {"-d", distance});
        ASSERT_EQ(Load(file), 1);
        const Difference difference = Compare(first);
        EXPECT_LE(difference.mean, distance[0] == '0' ? 0.0 : 8.0);
        EXPECT_GE(Compare(second).mean, 100.0);
    }
}

// cjxl takes a PNG's EXIF orientation into the codestream; the picture
// comes back as stored, its orientation reported.
TEST_F(JxlReader, OrientationIsReportedAndThePictureLeftAsStored)
{
    const RgbPicture photo = PhotoLikePicture(kWidth, kHeight);
    const Bytes png = PngOfPicture(photo);
    // The PNG's chunks up to IDAT, then an eXIf chunk (the TIFF data
    // without the "Exif\0\0" of a JPEG's APP1), then the rest.
    constexpr std::size_t kHeaderEnd = 8 + 25;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Bytes exif = ExifWithOrientation(static_cast<std::uint16_t>(orientation));
        const Bytes chunk = AssemblePng({{"eXIf", Bytes(exif.begin() + 6, exif.end())}});
        Bytes oriented(png.begin(), png.begin() + kHeaderEnd);
        oriented.insert(oriented.end(), chunk.begin() + 8, chunk.end());
        oriented.insert(oriented.end(), png.begin() + kHeaderEnd, png.end());
        const Bytes file = EncodeJxl(oriented, "in.png", {"-d", "0"});
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(orientation_, orientation);
        EXPECT_EQ(Compare(photo).most, 0);
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(ReadSize(file, width, height), 1);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
    }
}

// A file cut anywhere fails, never giving the rows it got: a bare
// codestream and a container (which the EXIF data makes cjxl write).
TEST_F(JxlReader, TruncatedFilesFail)
{
    const RgbPicture photo = PhotoLikePicture(kWidth, kHeight);
    const Bytes exif = ExifWithOrientation(6);
    Bytes withExif = PngOfPicture(photo);
    const Bytes chunk = AssemblePng({{"eXIf", Bytes(exif.begin() + 6, exif.end())}});
    withExif.insert(withExif.begin() + 33, chunk.begin() + 8, chunk.end());
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"lossless", EncodeJxl(PngOfPicture(photo), "in.png", {"-d", "0"})},
        {"lossy", EncodeJxl(PngOfPicture(photo), "in.png", {"-d", "1"})},
        {"container", EncodeJxl(withExif, "in.png", {"-d", "1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(c.file), 1);
        const std::size_t size = c.file.size();
        for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{12},
                                 std::size_t{40}, size / 4, size / 2, size * 3 / 4, size - 2, size - 1}) {
            SCOPED_TRACE(keep);
            ExpectFailed(Load(Bytes(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(keep))));
        }
    }
}

// Damage the decoder can see fails the read: a broken signature, the
// picture's data overwritten, garbage in place of the frame.
TEST_F(JxlReader, DamagedFilesFail)
{
    const Bytes file = EncodeJxl(PngOfPicture(PhotoLikePicture(kWidth, kHeight)), "in.png", {"-d", "1"});
    ASSERT_GT(file.size(), 100u);
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"signature", 0, 1, 0x00},
        {"second signature byte", 1, 2, 0xFF},
        {"second half all ones", file.size() / 2, file.size(), 0xFF},
        {"everything after the header all ones", 20, file.size(), 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = file;
        std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(c.from),
                  damaged.begin() + static_cast<std::ptrdiff_t>(c.to), c.value);
        ExpectFailed(Load(damaged));
    }
    // A header whose colour encoding holds primaries numbered 144, which no
    // name of libjxl's gives: read as a number, never as the enumeration.
    ExpectFailed(Load(Bytes{0xFF, 0x0A, 0x63, 0x40, 0x90, 0x50, 0x5C, 0x08, 0x00, 0x12, 0x88, 0x01, 0x00, 0x5A, 0x70}));
    ExpectFailed(Load(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    ExpectFailed(Load(Bytes()));
}

// Any one byte changed anywhere: the read either fails with nothing kept
// or gives a whole picture of the size the header gives.
TEST_F(JxlReader, EveryChangedByteFailsClosedOrGivesAWholePicture)
{
    const Bytes file = EncodeJxl(PngOfPicture(PhotoLikePicture(24, 16)), "in.png", {"-d", "1"});
    for (std::size_t at = 0; at < file.size(); ++at) {
        SCOPED_TRACE(at);
        Bytes damaged = file;
        damaged[at] ^= 0x5A;
        std::int32_t width = 0, height = 0;
        const bool header = ReadSize(damaged, width, height) == 1;
        const int result = Load(damaged);
        if (result == 1) {
            ASSERT_TRUE(header);
            EXPECT_EQ(image_.Width(), width);
            EXPECT_EQ(image_.Height(), height);
            EXPECT_EQ(image_.Depth(), 24);
            EXPECT_GE(orientation_, 1);
            EXPECT_LE(orientation_, 8);
        } else {
            ExpectFailed(result);
        }
    }
}

// Headers that claim more pixels than the readers accept are refused
// before any picture is made; ReadJxlSize still tells the size they
// claim, bare or in a container, so it is the limit that refuses them.
TEST_F(JxlReader, PicturesBeyondThePixelLimitAreRefusedFromTheHeader)
{
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"just above the limit", 8001, 8000},
        {"one very long row", 64'000'001, 1},
        {"the format's largest sides", 1u << 30, 1u << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes codestream = JxlCodestreamHeader(c.width, c.height);
        for (const Bytes& file : {codestream, JxlContainer(codestream, "jxlc"), JxlContainer(codestream, "jxlp")}) {
            std::int32_t width = 0, height = 0;
            ASSERT_EQ(ReadSize(file, width, height), 1);
            EXPECT_EQ(static_cast<std::uint32_t>(width), c.width);
            EXPECT_EQ(static_cast<std::uint32_t>(height), c.height);
            ExpectFailed(Load(file));
        }
    }
}

// A container box that claims far more than the file holds: the read ends
// with the file, without waiting for or allocating what the box claims. A
// whole codestream in it still gives its picture; one cut short fails.
TEST_F(JxlReader, BoxClaimingMoreThanTheFileEndsWithTheFile)
{
    const RgbPicture photo = PhotoLikePicture(kWidth, kHeight);
    const Bytes good = EncodeJxl(PngOfPicture(photo), "in.png", {"-d", "1"});
    const Bytes half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    constexpr std::uint64_t kClaimed = 0xFFFFFFF0;
    for (const char* type : {"jxlc", "jxlp"}) {
        SCOPED_TRACE(type);
        for (std::uint64_t claimed : {std::uint64_t{0}, kClaimed}) {
            SCOPED_TRACE(claimed);
            ASSERT_EQ(Load(JxlContainer(good, type, claimed)), 1);
            EXPECT_LE(Compare(photo).mean, 2.5);
        }
        ExpectFailed(Load(JxlContainer(half, type, kClaimed)));
        ExpectFailed(Load(JxlContainer(JxlCodestreamHeader(1u << 20, 1u << 20), type, kClaimed)));
        ExpectFailed(Load(JxlContainer(JxlCodestreamHeader(100, 100), type, kClaimed)));
    }
}

// The image is made afresh: what an earlier load left is gone whether the
// next one succeeds or fails.
TEST_F(JxlReader, AFailedLoadLeavesNothingOfTheLastPicture)
{
    ASSERT_EQ(Load(EncodeJxl(PngOfPicture(Quadrants(8, 8)), "in.png", {"-d", "0"})), 1);
    ExpectFailed(Load(JxlCodestreamHeader(100, 100)));
}

}  // namespace
