// JPEG XL files through libjxl's decoder into a 24-bit image.
//
// The file is handed to the decoder in pieces as it asks for more, so that
// only the part it has not yet consumed is held in memory. The decoder
// gives the picture as stored (its orientation is reported, not applied),
// 8 bits a sample rounded from its own precision. An opaque colour picture
// is decoded straight into the image storage and then put in the image's
// row and channel order; grey pictures, pictures with alpha (drawn over
// black) and HDR ones arrive a scan line at a time through a callback that
// converts them into the image rows. HDR pictures (PQ, HLG) come out as
// sRGB. Only the first frame of an animation is decoded: the read stops at
// its end.
//
// libjxl has no memory limit of its own: the picture's size, read from the
// header before any pixel is decoded, is the limit, and the image is made
// only once the first frame's header has been read. A file whose picture
// ends early or is damaged fails, even when some rows have already been
// drawn.
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/resizable_parallel_runner_cxx.h>

namespace {

// A JPEG XL photo is far smaller than its 64 million pixels could make it,
// even lossless at 16 bits a sample; a larger file is refused unread.
constexpr std::int64_t kMaxFileBytes = 256'000'000;
// The file is read in pieces of at least this much; a piece grows with
// what the decoder holds back, so that a section it needs whole arrives in
// a few reads.
constexpr std::size_t kPieceBytes = 1 << 20;
// The decoder's threads: as many as it suggests for the picture's size, up
// to the processor count and never more than this, the saver being one
// program among others.
constexpr std::size_t kMaxThreads = 8;
constexpr int kMaxSample = 255;
constexpr std::uint32_t kMaxSigned32 = 0x7FFFFFFF;

// The file as the decoder takes it: what it has not consumed, and the
// bytes after it read when it asks for more.
class FileFeed {
public:
    FileFeed(std::FILE* file, std::int64_t size) : file_(file), left_(size) {}

    // Gives the decoder the bytes it left, with the next piece of the file
    // after them; false when the file has nothing more, or cannot be read.
    bool Refill(JxlDecoder* decoder)
    {
        const std::size_t unused = JxlDecoderReleaseInput(decoder);
        buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(std::min(unused, buffer_.size())));
        if (left_ <= 0) {
            return false;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(left_, std::max(kPieceBytes, buffer_.size())));
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + want);
        const std::size_t got = std::fread(buffer_.data() + kept, 1, want, file_);
        buffer_.resize(kept + got);
        if (got == 0) {
            return false;
        }
        left_ -= static_cast<std::int64_t>(got);
        if (JxlDecoderSetInput(decoder, buffer_.data(), buffer_.size()) != JXL_DEC_SUCCESS) {
            return false;
        }
        if (left_ <= 0 || got < want) {
            left_ = 0;
            JxlDecoderCloseInput(decoder);
        }
        return true;
    }

private:
    std::FILE* file_;
    std::int64_t left_;
    std::vector<std::uint8_t> buffer_;
};

// How the samples of an HDR picture that the decoder leaves in its PQ or
// HLG transfer become sRGB: the light of each 16-bit code, 1 being the 255
// nits libjxl itself takes for an ordinary display's white (lighter
// samples are clipped), mixed into sRGB primaries when the picture's are
// wider, then encoded in the sRGB transfer.
struct HdrConversion {
    std::vector<float> light;           // by 16-bit code
    std::vector<std::uint8_t> encoded;  // by light in kEncodedSteps steps from 0 to 1
    bool mix = false;
    float matrix[9] = {};
};

constexpr int kEncodedSteps = 4096;
constexpr double kSdrWhiteNits = 255;
// Light in BT.2020 and in Display P3 primaries into sRGB's (BT.709), white
// point D65 for all three.
constexpr float kFrom2020[9] = {1.6605f, -0.5876f, -0.0728f, -0.1246f, 1.1329f, -0.0083f, -0.0182f, -0.1006f, 1.1187f};
constexpr float kFromP3[9] = {1.2249f, -0.2247f, 0.0f, -0.0420f, 1.0419f, 0.0f, -0.0197f, -0.0786f, 1.0979f};

// Display light in nits of a PQ code from 0 to 1 (SMPTE ST 2084).
double PqNits(double code)
{
    constexpr double kM1 = 2610.0 / 16384;
    constexpr double kM2 = 2523.0 / 4096 * 128;
    constexpr double kC1 = 3424.0 / 4096;
    constexpr double kC2 = 2413.0 / 4096 * 32;
    constexpr double kC3 = 2392.0 / 4096 * 32;
    const double power = std::pow(code, 1 / kM2);
    return 10000 * std::pow(std::max(power - kC1, 0.0) / (kC2 - kC3 * power), 1 / kM1);
}

// Display light in nits of an HLG code from 0 to 1 (BT.2100) on a display
// of 1000 nits: the scene's light, raised to the system gamma of 1.2 for
// each channel (an approximation of the luminance-based OOTF).
double HlgNits(double code)
{
    constexpr double kA = 0.17883277;
    constexpr double kB = 0.28466892;
    constexpr double kC = 0.55991073;
    const double scene = code <= 0.5 ? code * code / 3 : (std::exp((code - kC) / kA) + kB) / 12;
    return 1000 * std::pow(scene, 1.2);
}

// A field of a colour encoding the decoder filled in, as the number it
// holds: a damaged file can leave a value that no enumerator names, which
// C++ may not read as the enumeration.
template <typename Field>
long FieldValue(const Field& field)
{
    std::underlying_type_t<Field> value;
    std::memcpy(&value, &field, sizeof value);
    return static_cast<long>(value);
}

void BuildHdrConversion(const JxlColorEncoding& encoding, HdrConversion& conversion)
{
    const bool pq = FieldValue(encoding.transfer_function) == JXL_TRANSFER_FUNCTION_PQ;
    conversion.light.resize(65536);
    for (std::size_t code = 0; code < conversion.light.size(); ++code) {
        const double value = static_cast<double>(code) / 65535;
        conversion.light[code] = static_cast<float>((pq ? PqNits(value) : HlgNits(value)) / kSdrWhiteNits);
    }
    conversion.encoded.resize(kEncodedSteps + 1);
    for (int step = 0; step <= kEncodedSteps; ++step) {
        const double light = static_cast<double>(step) / kEncodedSteps;
        const double value = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
        conversion.encoded[static_cast<std::size_t>(step)] = static_cast<std::uint8_t>(std::lround(value * kMaxSample));
    }
    const long primaries = FieldValue(encoding.primaries);
    const float* matrix = primaries == JXL_PRIMARIES_2100 ? kFrom2020 : primaries == JXL_PRIMARIES_P3 ? kFromP3 : nullptr;
    conversion.mix = matrix != nullptr && FieldValue(encoding.color_space) == JXL_COLOR_SPACE_RGB;
    if (conversion.mix) {
        std::copy(matrix, matrix + 9, conversion.matrix);
    }
}

inline std::uint8_t EncodeLight(const HdrConversion& conversion, float light)
{
    const float step = std::clamp(light, 0.0f, 1.0f) * kEncodedSteps + 0.5f;
    return conversion.encoded[static_cast<std::size_t>(step)];
}

// Where the decoder's scan lines go: the image, and the layout of the
// pixels it delivers.
struct RowTarget {
    ColorImage* image;
    bool grey;           // one colour sample a pixel, not three
    bool alpha;          // an alpha sample after the colour
    bool premultiplied;  // colour already multiplied by alpha
    const HdrConversion* hdr;  // 16-bit HDR samples to convert, or null for 8-bit ones
};

inline std::uint8_t OverBlack(unsigned sample, unsigned alpha)
{
    return static_cast<std::uint8_t>((sample * alpha + kMaxSample / 2) / kMaxSample);
}

// Part of one scan line (grey or red, green, blue, then maybe alpha, 8 bits
// each) into the image row. Different threads call it at once for
// different pixels.
void WriteScanLine(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels)
{
    const RowTarget& target = *static_cast<const RowTarget*>(opaque);
    ColorImage& image = *target.image;
    if (y >= static_cast<std::size_t>(image.Height()) || x > static_cast<std::size_t>(image.Width()) ||
        count > static_cast<std::size_t>(image.Width()) - x) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    std::uint8_t* out = image.RowAddress(static_cast<std::int32_t>(y)) + x * 3;
    const std::size_t step = (target.grey ? 1 : 3) + (target.alpha ? 1 : 0);
    const std::size_t red = 0;
    const std::size_t green = target.grey ? 0 : 1;
    const std::size_t blue = target.grey ? 0 : 2;
    if (!target.alpha || target.premultiplied) {
        for (std::size_t i = 0; i < count; ++i, in += step, out += 3) {
            out[0] = in[blue];
            out[1] = in[green];
            out[2] = in[red];
        }
    } else {
        const std::size_t alpha = step - 1;
        for (std::size_t i = 0; i < count; ++i, in += step, out += 3) {
            out[0] = OverBlack(in[blue], in[alpha]);
            out[1] = OverBlack(in[green], in[alpha]);
            out[2] = OverBlack(in[red], in[alpha]);
        }
    }
}

// The same for 16-bit samples of an HDR picture, converted to sRGB.
void WriteHdrScanLine(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels)
{
    const RowTarget& target = *static_cast<const RowTarget*>(opaque);
    ColorImage& image = *target.image;
    const HdrConversion& conversion = *target.hdr;
    if (y >= static_cast<std::size_t>(image.Height()) || x > static_cast<std::size_t>(image.Width()) ||
        count > static_cast<std::size_t>(image.Width()) - x) {
        return;
    }
    const auto* in = static_cast<const std::uint16_t*>(pixels);
    std::uint8_t* out = image.RowAddress(static_cast<std::int32_t>(y)) + x * 3;
    const std::size_t step = (target.grey ? 1 : 3) + (target.alpha ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i, in += step, out += 3) {
        float light[3];
        for (int c = 0; c < 3; ++c) {
            light[c] = conversion.light[in[target.grey ? 0 : c]];
        }
        if (conversion.mix) {
            const float* m = conversion.matrix;
            const float red = m[0] * light[0] + m[1] * light[1] + m[2] * light[2];
            const float green = m[3] * light[0] + m[4] * light[1] + m[5] * light[2];
            const float blue = m[6] * light[0] + m[7] * light[1] + m[8] * light[2];
            light[0] = red;
            light[1] = green;
            light[2] = blue;
        }
        std::uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            rgb[c] = EncodeLight(conversion, light[c]);
        }
        if (target.alpha && !target.premultiplied) {
            const unsigned alpha = (in[step - 1] * 255u + 32767u) / 65535u;
            for (std::uint8_t& sample : rgb) {
                sample = OverBlack(sample, alpha);
            }
        }
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
    }
}

// A picture the decoder wrote straight into the image storage: rows from
// the top at the lowest address, red first. Turned into the image's order
// (the bottom row first, blue first) in place.
void ToImageOrder(ColorImage& image)
{
    const std::int32_t width = image.Width();
    const std::int32_t height = image.Height();
    for (std::int32_t top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        std::uint8_t* upper = image.RowAddress(top);
        std::uint8_t* lower = image.RowAddress(bottom);
        for (std::int32_t x = 0; x < width * 3; x += 3) {
            const std::uint8_t red = upper[x];
            const std::uint8_t green = upper[x + 1];
            const std::uint8_t blue = upper[x + 2];
            upper[x] = lower[x + 2];
            upper[x + 1] = lower[x + 1];
            upper[x + 2] = lower[x];
            lower[x] = blue;
            lower[x + 1] = green;
            lower[x + 2] = red;
        }
    }
}

// Has the decoder write an opaque colour picture straight into the image
// storage, which the image's rows fill end to end; false when the decoder
// wants another layout.
bool DecodeIntoStorage(JxlDecoder* decoder, ColorImage& image)
{
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, static_cast<std::size_t>(image.Stride())};
    const std::size_t bytes = static_cast<std::size_t>(image.Stride()) * static_cast<std::size_t>(image.Height());
    std::size_t needed = 0;
    return JxlDecoderImageOutBufferSize(decoder, &format, &needed) == JXL_DEC_SUCCESS && needed <= bytes &&
           JxlDecoderSetImageOutBuffer(decoder, &format, image.Storage(), bytes) == JXL_DEC_SUCCESS;
}

// An HDR picture (PQ or HLG transfer) comes out as sRGB: otherwise its
// samples, meant for a display of a thousand nits or more, look pale and
// grey. The decoder converts the pictures it stores in its own colour
// space (lossy ones) when asked; for the others (lossless ones), libjxl 0.7
// gives the samples as stored, and conversion is set to turn them into
// sRGB here. False when the decoder cannot tell the colour space.
bool PreferSdrOutput(JxlDecoder* decoder, bool grey, HdrConversion& conversion, bool& convertHere)
{
    convertHere = false;
    JxlColorEncoding stored;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &stored) !=
        JXL_DEC_SUCCESS) {
        // An ICC profile: the samples are taken as they come.
        return true;
    }
    const long storedTransfer = FieldValue(stored.transfer_function);
    if (storedTransfer == JXL_TRANSFER_FUNCTION_HLG) {
        // libjxl 0.7's own conversion of HLG to sRGB strays far from
        // BT.2100's rendering of it (by some 40 of 255 a sample on a
        // lossy test picture): the reader converts it, lossy or not.
        BuildHdrConversion(stored, conversion);
        convertHere = true;
        return true;
    }
    if (storedTransfer != JXL_TRANSFER_FUNCTION_PQ) {
        return true;
    }
    JxlColorEncoding srgb{};
    srgb.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
    JxlColorEncoding given;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &given) !=
        JXL_DEC_SUCCESS) {
        return false;
    }
    const long givenTransfer = FieldValue(given.transfer_function);
    if (givenTransfer == JXL_TRANSFER_FUNCTION_PQ || givenTransfer == JXL_TRANSFER_FUNCTION_HLG) {
        BuildHdrConversion(given, conversion);
        convertHere = true;
    }
    return true;
}

// Reads the header and, when image is not null, the first frame's
// picture. 1 on success.
int Decode(std::FILE* file, ColorImage* image, int& orientation, std::int32_t& width, std::int32_t& height)
{
    const std::int64_t size = OpenFileSize(file);
    if (size <= 0 || size > kMaxFileBytes) {
        return 0;
    }
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) {
        return 0;
    }
    JxlDecoder* dec = decoder.get();
    JxlResizableParallelRunnerPtr runner;
    int events = JXL_DEC_BASIC_INFO;
    if (image != nullptr) {
        runner = JxlResizableParallelRunnerMake(nullptr);
        if (!runner || JxlDecoderSetParallelRunner(dec, JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS) {
            return 0;
        }
        events |= JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
    }
    if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS) {
        return 0;
    }
    FileFeed feed(file, size);
    JxlBasicInfo info{};
    HdrConversion hdr;
    RowTarget target{image, false, false, false, nullptr};
    const JxlPixelFormat format{0, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlPixelFormat output = format;
    bool intoStorage = false;
    for (;;) {
        switch (JxlDecoderProcessInput(dec)) {
        case JXL_DEC_NEED_MORE_INPUT:
            if (!feed.Refill(dec)) {
                return 0;
            }
            break;
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) {
                return 0;
            }
            // The format's sides are at most 2^30.
            width = static_cast<std::int32_t>(std::min<std::uint32_t>(info.xsize, kMaxSigned32));
            height = static_cast<std::int32_t>(std::min<std::uint32_t>(info.ysize, kMaxSigned32));
            if (image == nullptr) {
                return 1;
            }
            // Refused from the header, before the image is made or any
            // pixel decoded.
            if (!PictureSizeAllowed(info.xsize, info.ysize)) {
                return 0;
            }
            // The codestream's orientation values are EXIF's.
            orientation = info.orientation >= 1 && info.orientation <= 8 ? static_cast<int>(info.orientation) : 1;
            const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
            const std::size_t suggested = JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize);
            JxlResizableParallelRunnerSetThreads(runner.get(), std::min({suggested, processors, kMaxThreads}));
            const bool alpha = info.alpha_bits > 0;
            const bool grey = info.num_color_channels == 1;
            // Grey pictures are asked for as grey (and alpha) too: the
            // decoder refuses colour output for them.
            output.num_channels = (grey ? 1u : 3u) + (alpha ? 1u : 0u);
            target.grey = grey;
            target.alpha = alpha;
            target.premultiplied = info.alpha_premultiplied != 0;
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            bool convertHere = false;
            if (!PreferSdrOutput(dec, info.num_color_channels == 1, hdr, convertHere)) {
                return 0;
            }
            if (convertHere) {
                output.data_type = JXL_TYPE_UINT16;
                target.hdr = &hdr;
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            // Asked for once the frame's header and table of contents have
            // been read: a file that claims a large picture but holds no
            // frame fails before the image is made.
            // An opaque colour picture is decoded straight into the image,
            // the others a scan line at a time through WriteScanLine (which
            // libjxl 0.7 serves at about half the speed).
            if (!image->Create(width, height, 24)) {
                return 0;
            }
            intoStorage = !target.grey && !target.alpha && target.hdr == nullptr && DecodeIntoStorage(dec, *image);
            if (!intoStorage && JxlDecoderSetImageOutCallback(dec, &output,
                                                              target.hdr != nullptr ? WriteHdrScanLine : WriteScanLine,
                                                              &target) != JXL_DEC_SUCCESS) {
                return 0;
            }
            break;
        case JXL_DEC_FULL_IMAGE:
            // The first frame is whole; later ones are never decoded.
            if (intoStorage) {
                ToImageOrder(*image);
            }
            return 1;
        default:
            // JXL_DEC_ERROR, or the end of a file that held no picture.
            return 0;
        }
    }
}

}  // namespace

int LoadJxl(std::FILE* file, ColorImage& image, int& orientation)
{
    orientation = 1;
    image.Empty();
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (file == nullptr || Decode(file, &image, orientation, width, height) == 0) {
        image.Empty();
        orientation = 1;
        return 0;
    }
    return 1;
}

int ReadJxlSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    int orientation = 1;
    return file != nullptr ? Decode(file, nullptr, orientation, width, height) : 0;
}

// Linked into the program, this reader is the decoder: there is one
// whenever the reader is there.
bool JxlDecoderPresent()
{
    return true;
}
