// The HEIF reader against files made by heif-enc (libheif's encoder, with
// x265): plain, lossless, deep, with alpha, turned, HDR, and cut short,
// damaged or claiming too large a picture.
#include "PhotoReaderChecks.h"

#include "imagefiles/HevcDecoder.h"
#include "imagefiles/PhotoFit.h"
#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

Bytes HeifEnc(const Bytes& input, const std::string& inName, std::vector<std::string> options)
{
    std::vector<std::string> arguments{"heif-enc"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", "{out}", "{in}"});
    return RunEncoder(arguments, input, inName, "out.heic");
}

Bytes HeicOf(const RgbPicture& picture, std::vector<std::string> options = {"-q", "90"})
{
    return HeifEnc(PngOfPicture(picture), "in.png", std::move(options));
}

// What heif-enc 1.15 cannot write: its colour options never reach the file
// (it leaves out the 'colr' box for macOS's sake, and x265's stream then
// says nothing either), and it drops a JPEG's EXIF orientation instead of
// writing irot and imir. These files are made by the same encoder (libheif
// with x265) through its API, with those options set.
struct HeicEncoding {
    int quality = 90;
    int bits = 8;            // 8, or 10 / 12 from the 16-bit samples' top bits
    int orientation = 1;     // EXIF, as libheif's heif_orientation
    bool nclx = false;       // a 'colr' box (and the stream's VUI) with:
    int primaries = 1, transfer = 13, matrix = 6;
    bool fullRange = true;
    const char* chroma = "420";
};

heif_error AppendBytes(heif_context*, const void* data, std::size_t size, void* userdata)
{
    auto* out = static_cast<Bytes*>(userdata);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// samples: red, green, blue a pixel at 16 bits, rows top-down.
Bytes EncodeHeic(int width, int height, const std::vector<std::uint16_t>& samples, const HeicEncoding& encoding)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        throw std::runtime_error("libheif has no HEVC encoder");
    }
    heif_encoder_set_lossy_quality(encoder, encoding.quality);
    heif_encoder_set_parameter_string(encoder, "chroma", encoding.chroma);
    heif_image* image = nullptr;
    const bool deep = encoding.bits > 8;
    heif_image_create(width, height, heif_colorspace_RGB,
                      deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, encoding.bits);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (int i = 0; i < width * 3; ++i) {
            const std::uint16_t value = samples[static_cast<std::size_t>(y) * width * 3 + i];
            if (deep) {
                const auto sample = static_cast<std::uint16_t>(value >> (16 - encoding.bits));
                row[2 * i] = static_cast<std::uint8_t>(sample);
                row[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
            } else {
                row[i] = static_cast<std::uint8_t>(value >> 8);
            }
        }
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(encoding.primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, static_cast<std::uint16_t>(encoding.transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<std::uint16_t>(encoding.matrix));
    nclx->full_range_flag = encoding.fullRange ? 1 : 0;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(encoding.orientation);
    if (encoding.nclx) {
        heif_image_set_nclx_color_profile(image, nclx);
        options->output_nclx_profile = nclx;
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    const heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
    Bytes out;
    heif_writer writer{1, AppendBytes};
    if (encoded.code == heif_error_Ok) {
        heif_context_write(context, &writer, &out);
    }
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    if (out.empty()) {
        throw std::runtime_error(std::string("libheif could not encode: ") + encoded.message);
    }
    return out;
}

std::vector<std::uint16_t> Samples16(const RgbPicture& picture)
{
    std::vector<std::uint16_t> samples(picture.pixels.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(picture.pixels[i] * 257);
    }
    return samples;
}

Bytes EncodeHeic(const RgbPicture& picture, const HeicEncoding& encoding)
{
    return EncodeHeic(picture.width, picture.height, Samples16(picture), encoding);
}

class HeifReader : public testing::Test {
protected:
    int Load(const Bytes& file)
    {
        orientation_ = 0;
        return LoadThrough(LoadHeif, file, image_, orientation_);
    }

    // A failed read leaves the image empty.
    void ExpectRefused(const Bytes& file, const std::string& what)
    {
        EXPECT_EQ(Load(file), 0) << what;
        EXPECT_EQ(image_.Width(), 0) << what;
        EXPECT_EQ(image_.Height(), 0) << what;
    }

    ColorImage image_;
    int orientation_ = 0;
};

TEST_F(HeifReader, PlainFilesMatchTheirSource)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double tolerance;
    };
    const Case cases[] = {
        {"4:2:0", {"-q", "90"}, 3.0},
        {"4:4:4", {"-q", "90", "-p", "chroma=444"}, 2.5},
        {"quality 50", {"-q", "50"}, 5.0},
        // x265 lossless, of heif-enc's YCbCr: only the conversion's rounding
        {"lossless", {"-L", "-p", "chroma=444", "--matrix_coefficients=0"}, 0.6},
    };
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(HeicOf(picture, c.options)), 1);
        EXPECT_EQ(orientation_, 1);
        EXPECT_EQ(image_.Depth(), 24);
        EXPECT_LT(MeanDifference(image_, picture), c.tolerance);
    }
}

TEST_F(HeifReader, TheFilesColourDescriptionIsFollowed)
{
    struct Case {
        const char* name;
        int matrix;
        bool fullRange;
    };
    const Case cases[] = {
        {"BT.601, full range", 6, true},
        {"BT.709", 1, true},
        {"BT.2020", 9, true},
        {"BT.709, limited range", 1, false},
    };
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeicEncoding encoding;
        encoding.nclx = true;
        encoding.matrix = c.matrix;
        encoding.fullRange = c.fullRange;
        ASSERT_EQ(Load(EncodeHeic(picture, encoding)), 1);
        EXPECT_LT(MeanDifference(image_, picture), 3.0);
    }
}

TEST_F(HeifReader, AnOddSizedPictureIsCroppedToItsSize)
{
    // heif-enc stores it as a grid of one larger tile.
    const RgbPicture picture = SmoothPicture(97, 63);
    ASSERT_EQ(Load(HeicOf(picture)), 1);
    EXPECT_LT(MeanDifference(image_, picture), 3.0);
}

TEST_F(HeifReader, AlphaIsDrawnOverBlack)
{
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    Bytes alpha(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            alpha[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(x < 8 ? 0 : x * 255 / kWidth);
        }
    }
    ASSERT_EQ(Load(HeifEnc(PngOfPicture(picture, alpha), "in.png", {"-q", "95"})), 1);
    EXPECT_LT(MeanDifferenceOverBlack(image_, picture, alpha), 3.0);
    int red = 0, green = 0, blue = 0;
    image_.GetPixel24(2, 30, red, green, blue);
    EXPECT_LE(red + green + blue, 12) << "fully transparent is black";
}

TEST_F(HeifReader, DeepSamplesAreReducedToEightBits)
{
    const RgbPicture picture = SmoothPicture(kWidth, kHeight);
    for (const char* bits : {"10", "12"}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(Load(HeifEnc(Png16OfPicture(picture), "in.png", {"-q", "90", "-b", bits})), 1);
        EXPECT_LT(MeanDifference(image_, picture), 3.0);
    }
}

TEST_F(HeifReader, AGreyPictureLoads)
{
    RgbPicture grey = SmoothPicture(kWidth, kHeight);
    for (std::size_t i = 0; i < grey.pixels.size(); i += 3) {
        grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
    }
    ASSERT_EQ(Load(HeicOf(grey)), 1);
    EXPECT_LT(MeanDifference(image_, grey), 3.0);
}

// Where the stored picture's pixel lies for the upright picture's (ux, uy),
// for each EXIF orientation (the JPEG reader's own tests have the same).
void StoredPosition(int orientation, int ux, int uy, int uw, int uh, int& sx, int& sy)
{
    switch (orientation) {
    case 2: sx = uw - 1 - ux; sy = uy; break;
    case 3: sx = uw - 1 - ux; sy = uh - 1 - uy; break;
    case 4: sx = ux; sy = uh - 1 - uy; break;
    case 5: sx = uy; sy = ux; break;
    case 6: sx = uy; sy = uw - 1 - ux; break;
    case 7: sx = uh - 1 - uy; sy = uw - 1 - ux; break;
    case 8: sx = uh - 1 - uy; sy = ux; break;
    default: sx = ux; sy = uy; break;
    }
}

TEST_F(HeifReader, RotationAndMirroringComeOutUpright)
{
    // The stored picture with irot and imir properties for each EXIF
    // orientation; libheif applies them while decoding.
    const RgbPicture upright = Quadrants(kWidth, kHeight);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool turned = orientation >= 5;
        RgbPicture stored{turned ? kHeight : kWidth, turned ? kWidth : kHeight, {}};
        stored.pixels.resize(upright.pixels.size());
        for (int uy = 0; uy < kHeight; ++uy) {
            for (int ux = 0; ux < kWidth; ++ux) {
                int sx = 0, sy = 0;
                StoredPosition(orientation, ux, uy, kWidth, kHeight, sx, sy);
                std::memcpy(stored.pixels.data() + (static_cast<std::size_t>(sy) * stored.width + sx) * 3,
                            upright.At(ux, uy), 3);
            }
        }
        HeicEncoding encoding;
        encoding.orientation = orientation;
        const Bytes file = EncodeHeic(stored, encoding);
        EXPECT_EQ(FindBoxes(file, "irot").empty() && FindBoxes(file, "imir").empty(), orientation == 1);
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(orientation_, 1) << "libheif has turned it already";
        ASSERT_EQ(image_.Width(), kWidth);
        ASSERT_EQ(image_.Height(), kHeight);
        EXPECT_LT(MeanDifference(image_, upright), 6.0);
        std::int32_t width = 0, height = 0;
        ASSERT_EQ(SizeThrough(ReadHeifSize, file, width, height), 1);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
    }
}

TEST_F(HeifReader, AFileCutShortFails)
{
    const Bytes whole = HeicOf(SmoothPicture(kWidth, kHeight));
    const auto [payload, payloadSize] = MdatPayload(whole);
    const std::size_t cuts[] = {0,
                                16,
                                payload / 2,                        // in the header
                                payload + 10,                       // at the data's start
                                payload + payloadSize / 2,          // in the middle of the picture
                                payload + payloadSize * 9 / 10,     // near its end
                                whole.size() - 1};
    for (std::size_t cut : cuts) {
        ExpectRefused(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                      "cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    }
}

TEST_F(HeifReader, DamagedPictureDataFails)
{
    const Bytes whole = HeicOf(SmoothPicture(kWidth, kHeight));
    const auto [payload, payloadSize] = MdatPayload(whole);
    ASSERT_GT(payloadSize, 400u);
    // libde265 conceals such errors; its warnings fail the picture.
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const std::size_t at = payload + payloadSize * quarter / 4;
        ExpectRefused(WithBytesFlipped(whole, at, 16), "16 bytes at " + std::to_string(at));
    }
    // Damage in the header of a box is caught too.
    ExpectRefused(WithBytesFlipped(whole, FindBoxes(whole, "hvcC").at(0) + 4, 4), "hvcC's type");
}

TEST_F(HeifReader, APictureClaimingMoreThanTheLimitIsRefusedBeforeDecoding)
{
    const Bytes whole = HeicOf(SmoothPicture(kWidth, kHeight));
    struct Case {
        std::uint32_t width, height;
    };
    // 72 Mpx (within libheif's own limit on a side, refused by ours), and
    // beyond libheif's limit.
    for (const Case& c : {Case{9000, 8000}, Case{70000, 1000}, Case{40000, 40000}}) {
        const Bytes claimed = WithIspe(whole, c.width, c.height);
        ExpectRefused(claimed, std::to_string(c.width) + " x " + std::to_string(c.height));
    }
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadHeifSize, WithIspe(whole, 9000, 8000), width, height), 1);
    EXPECT_EQ(width, 9000) << "the header is read, the picture never decoded";
    EXPECT_EQ(height, 8000);
}

TEST_F(HeifReader, AGridWhoseOutputIsLargerThanItsSizeSaysIsRefused)
{
    // The odd-sized picture is a grid of one tile; its 'grid' description
    // (in the 'idat' box: version, flags, rows - 1, columns - 1, output
    // width and height as 16-bit values) is edited to claim 30000 x 30000.
    Bytes file = HeicOf(SmoothPicture(97, 63));
    const std::size_t idat = FindBoxes(file, "idat").at(0);
    ASSERT_EQ(file[idat + 8 + 1] & 1, 0) << "16-bit fields";
    for (std::size_t at : {idat + 12, idat + 14}) {
        file[at] = 30000 >> 8;
        file[at + 1] = 30000 & 0xFF;
    }
    ExpectRefused(file, "grid of 30000 x 30000");
}

// A derived picture whose reference names an item the file does not have:
// a grid's tile, and the picture an 'iden' shows (the grid's item type
// changed), on which libheif 1.15 stops the process. Both refused.
TEST_F(HeifReader, AReferenceToAMissingPictureIsRefused)
{
    const Bytes whole = HeicOf(SmoothPicture(97, 63));
    ASSERT_EQ(Load(whole), 1);
    const std::size_t dimg = FindBoxes(whole, "dimg").at(0);
    std::size_t gridType = 0;
    for (const std::size_t infe : FindBoxes(whole, "infe")) {
        // size, 'infe', version and flags, item (16 bits), protection
        // (16 bits), then the item's type.
        if (std::equal(whole.begin() + static_cast<std::ptrdiff_t>(infe + 16),
                       whole.begin() + static_cast<std::ptrdiff_t>(infe + 20), "grid")) {
            gridType = infe + 16;
        }
    }
    ASSERT_GT(gridType, 0u);
    for (const bool iden : {false, true}) {
        for (const std::uint16_t item : {std::uint16_t{0x7777}, std::uint16_t{0}}) {
            Bytes file = whole;
            // size, 'dimg', from (16 bits), count (16 bits), then the pictures.
            file[dimg + 12] = static_cast<std::uint8_t>(item >> 8);
            file[dimg + 13] = static_cast<std::uint8_t>(item);
            if (iden) {
                std::copy_n("iden", 4, file.begin() + static_cast<std::ptrdiff_t>(gridType));
            }
            ExpectRefused(file, std::string(iden ? "iden" : "grid") + " of item " + std::to_string(item));
        }
    }
}

TEST_F(HeifReader, HeaderSizeIsTheShownPicturesSize)
{
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadHeifSize, HeicOf(SmoothPicture(97, 63)), width, height), 1);
    EXPECT_EQ(width, 97);
    EXPECT_EQ(height, 63);
    EXPECT_EQ(SizeThrough(ReadHeifSize, PngOfPicture(SmoothPicture(8, 8)), width, height), 0);
    EXPECT_EQ(SizeThrough(ReadHeifSize, Bytes(), width, height), 0);
}

TEST_F(HeifReader, OtherFilesFail)
{
    ExpectRefused(Bytes(), "empty");
    ExpectRefused(PngOfPicture(SmoothPicture(8, 8)), "a PNG");
    ExpectRefused(Bytes(4096, 0xA5), "noise");
    ColorImage image;
    int orientation = 0;
    EXPECT_EQ(LoadHeif(nullptr, image, orientation), 0);
    EXPECT_EQ(ReadHeifSize(nullptr, orientation, orientation), 0);
}

// The PQ signal (SMPTE ST 2084) for a light in cd/m², as a 16-bit sample.
std::uint16_t PqSample(double nits)
{
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(nits / 10000.0, m1);
    return static_cast<std::uint16_t>(std::lround(std::pow((c1 + c2 * y) / (1 + c3 * y), m2) * 65535.0));
}

// Three grey bands, black, SDR reference white (203 cd/m²) and a 1000
// cd/m² highlight, as 16-bit signal samples of the transfer.
std::vector<std::uint16_t> HdrBands(std::uint16_t black, std::uint16_t white, std::uint16_t highlight)
{
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint16_t value = x < kWidth / 3 ? black : x < 2 * kWidth / 3 ? white : highlight;
            samples.insert(samples.end(), {value, value, value});
        }
    }
    return samples;
}

TEST_F(HeifReader, HdrIsToneMappedNeitherDarkNorPale)
{
    struct Case {
        const char* name;
        int transfer;
        std::uint16_t black, white, highlight;
    };
    const Case cases[] = {
        {"PQ", 16, PqSample(0), PqSample(203), PqSample(1000)},
        // HLG: reference white at 75 % of the signal, 1000 cd/m² at 100 %.
        {"HLG", 18, 0, static_cast<std::uint16_t>(0.75 * 65535), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeicEncoding encoding;
        encoding.quality = 95;
        encoding.bits = 10;
        encoding.nclx = true;
        encoding.primaries = 9;
        encoding.transfer = c.transfer;
        encoding.matrix = 9;
        ASSERT_EQ(Load(EncodeHeic(kWidth, kHeight, HdrBands(c.black, c.white, c.highlight), encoding)), 1);
        int black[3], white[3], highlight[3];
        image_.GetPixel24(kWidth / 6, kHeight / 2, black[0], black[1], black[2]);
        image_.GetPixel24(kWidth / 2, kHeight / 2, white[0], white[1], white[2]);
        image_.GetPixel24(5 * kWidth / 6, kHeight / 2, highlight[0], highlight[1], highlight[2]);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(black[ch], 8) << "black stays black";
            // Shown as its raw signal, reference white would be about 148.
            EXPECT_GE(white[ch], 225) << "reference white is white";
            EXPECT_LE(white[ch], 250) << "with room above it";
            EXPECT_GT(highlight[ch], white[ch]) << "highlights are brighter still";
        }
    }
}

TEST(HevcSequenceSize, ReadsTheSizeFromAnEncodersSequenceHeader)
{
    // hvcC: 22 bytes of configuration, the number of arrays, then each
    // array's NAL type, count and NAL units with 16-bit lengths.
    const Bytes file = HeicOf(SmoothPicture(kWidth, kHeight));
    const std::size_t hvcc = FindBoxes(file, "hvcC").at(0) + 8;
    std::size_t at = hvcc + 23;
    bool found = false;
    for (int array = 0; array < file[hvcc + 22]; ++array) {
        const int type = file[at] & 0x3F;
        const int count = (file[at + 1] << 8) | file[at + 2];
        at += 3;
        for (int i = 0; i < count; ++i) {
            const std::size_t length = (std::size_t{file[at]} << 8) | file[at + 1];
            if (type == 33) {
                std::uint32_t width = 0, height = 0;
                ASSERT_TRUE(HevcSequenceSize(file.data() + at + 2, length, width, height));
                EXPECT_EQ(width, static_cast<std::uint32_t>(kWidth));
                EXPECT_EQ(height, static_cast<std::uint32_t>(kHeight));
                found = true;
                EXPECT_FALSE(HevcSequenceSize(file.data() + at + 2, 6, width, height)) << "cut short";
            }
            at += 2 + length;
        }
    }
    EXPECT_TRUE(found);
}

TEST(HevcDecoderThreads, SmallPicturesGetOneThreadLargeOnesSeveral)
{
    EXPECT_EQ(HevcDecoderThreads(512 * 512), 1);
    EXPECT_GE(HevcDecoderThreads(4000 * 3000), 1);
    EXPECT_LE(HevcDecoderThreads(4000 * 3000), 8);
}

}  // namespace
