// libde265 behind libheif's decoder plugin interface (version 3), strict:
// every warning libde265 records while decoding (a slice that ends early,
// a coding tree block outside the picture, a broken header: the signs of
// damaged data, which it conceals) fails the picture, and so does any
// number of pictures other than one.
#include "imagefiles/HevcDecoder.h"

#include "imagefiles/PictureLimits.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr char kPluginId[] = "mosaira-libde265";
// Ahead of libheif's own libde265 plugin (priority 100), so that libheif
// takes this one also where it decodes without the caller's options (the
// tiles of a grid, an alpha plane).
constexpr int kPluginPriority = 200;
constexpr int kHevcSequenceParameterSet = 33;
constexpr int kNalLengthBytes = 4;
// A sequence parameter set is a few dozen bytes; the fields read lie in its
// first hundred or so.
constexpr std::size_t kMaxParameterSetBytes = 4096;
// Below this many pixels a picture is decoded by one worker thread.
constexpr std::uint64_t kParallelPixels = 1'000'000;
// Beyond about eight threads the wavefront rows of a photo no longer
// shorten the decode.
constexpr unsigned kMaxThreads = 8;

heif_error Ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error Failure(heif_suberror_code code, const char* message)
{
    return {heif_error_Decoder_plugin_error, code, message};
}

// Reads bits of a NAL unit's payload with its emulation prevention bytes
// (0x03 after two zero bytes) taken out.
class RbspBits {
public:
    RbspBits(const std::uint8_t* data, std::size_t size)
    {
        int zeros = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }

    bool Bits(int count, std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= bytes_.size() * 8) {
                return false;
            }
            const int bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
            value = (value << 1) | static_cast<std::uint32_t>(bit);
            ++position_;
        }
        return true;
    }

    bool Skip(int count)
    {
        std::uint32_t ignored = 0;
        while (count > 0) {
            const int step = std::min(count, 32);
            if (!Bits(step, ignored)) {
                return false;
            }
            count -= step;
        }
        return true;
    }

    // Exp-Golomb ue(v), up to 32 bits of value.
    bool Unsigned(std::uint32_t& value)
    {
        int zeros = 0;
        std::uint32_t bit = 0;
        while (Bits(1, bit) && bit == 0) {
            if (++zeros > 31) {
                return false;
            }
        }
        if (bit != 1) {
            return false;
        }
        std::uint32_t rest = 0;
        if (!Bits(zeros, rest)) {
            return false;
        }
        value = static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + rest);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

struct Decoder {
    de265_decoder_context* context = nullptr;
    std::uint64_t pixels = 0;  // the largest picture a sequence header codes
};

const char* PluginName()
{
    return "libde265, strict (Mosaira)";
}

int SupportsFormat(heif_compression_format format)
{
    return format == heif_compression_HEVC ? kPluginPriority : 0;
}

heif_error NewDecoder(void** decoder)
{
    auto* state = new (std::nothrow) Decoder;
    if (state == nullptr) {
        return Failure(heif_suberror_Unspecified, "out of memory");
    }
    state->context = de265_new_decoder();
    if (state->context == nullptr) {
        delete state;
        return Failure(heif_suberror_Unspecified, "libde265 has no decoder");
    }
    // A picture with errors is not handed out at all, and a picture hash,
    // where the encoder wrote one, is checked.
    de265_set_parameter_bool(state->context, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    de265_set_parameter_bool(state->context, DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 1);
    *decoder = state;
    return Ok();
}

void FreeDecoder(void* decoder)
{
    auto* state = static_cast<Decoder*>(decoder);
    de265_free_decoder(state->context);
    delete state;
}

// libheif hands over the parameter sets and the picture's data as NAL
// units, each after a 4-byte big-endian length.
heif_error PushData(void* decoder, const void* data, std::size_t size)
{
    auto* state = static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < kNalLengthBytes) {
            return Failure(heif_suberror_End_of_data, "NAL unit length cut short");
        }
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        at += kNalLengthBytes;
        if (length > size - at || length > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            return Failure(heif_suberror_End_of_data, "NAL unit beyond the data");
        }
        const std::uint8_t* nal = bytes + at;
        if (length >= 2 && ((nal[0] >> 1) & 0x3F) == kHevcSequenceParameterSet) {
            std::uint32_t width = 0, height = 0;
            if (!HevcSequenceSize(nal, length, width, height) || !PictureSizeAllowed(width, height)) {
                return Failure(heif_suberror_Security_limit_exceeded, "sequence header refused");
            }
            state->pixels = std::max(state->pixels, std::uint64_t{width} * height);
        }
        if (de265_push_NAL(state->context, nal, static_cast<int>(length), 0, nullptr) != DE265_OK) {
            return Failure(heif_suberror_Unspecified, "libde265 refused a NAL unit");
        }
        at += length;
    }
    return Ok();
}

// libde265's picture as libheif's: the same planes, bit depth and
// colour description.
heif_error ConvertPicture(const de265_image* picture, heif_image** out)
{
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         static_cast<heif_chroma>(chroma), out);
    if (error.code != heif_error_Ok) {
        return error;
    }
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = de265_get_bits_per_pixel(picture, 0);
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = de265_get_image_width(picture, c);
        const int height = de265_get_image_height(picture, c);
        if (de265_get_bits_per_pixel(picture, c) != bits || width <= 0 || height <= 0) {
            heif_image_release(*out);
            *out = nullptr;
            return Failure(heif_suberror_Invalid_image_size, "planes of different depths or no size");
        }
        error = heif_image_add_plane(*out, channels[c], width, height, bits);
        if (error.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
            return error;
        }
        int inStride = 0, outStride = 0;
        const std::uint8_t* in = de265_get_image_plane(picture, c, &inStride);
        std::uint8_t* target = heif_image_get_plane(*out, channels[c], &outStride);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * ((bits + 7) / 8);
        for (int y = 0; y < height; ++y) {
            std::memcpy(target + static_cast<std::ptrdiff_t>(y) * outStride,
                        in + static_cast<std::ptrdiff_t>(y) * inStride, rowBytes);
        }
    }
    // The stream's own colour description; libheif puts the file's in its
    // place when the file has one. Values outside H.273 are left at the
    // defaults.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx != nullptr) {
        heif_nclx_color_profile_set_color_primaries(nclx,
                                                    static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture)));
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture)));
        heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture)));
        nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(picture) != 0);
        heif_image_set_nclx_color_profile(*out, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return Ok();
}

// Warnings that say nothing about the data: a picture coded without
// wavefronts decodes on one thread, and the thread count was capped.
bool HarmlessWarning(de265_error warning)
{
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

heif_error DecodeImage(void* decoder, heif_image** out)
{
    auto* state = static_cast<Decoder*>(decoder);
    *out = nullptr;
    if (de265_start_worker_threads(state->context, HevcDecoderThreads(state->pixels)) != DE265_OK) {
        return Failure(heif_suberror_Unspecified, "libde265 cannot start its threads");
    }
    de265_flush_data(state->context);
    int pictures = 0;
    heif_error result = Ok();
    int more = 1;
    while (more != 0) {
        more = 0;
        const de265_error status = de265_decode(state->context, &more);
        if (status == DE265_ERROR_WAITING_FOR_INPUT_DATA) {
            break;
        }
        if (status != DE265_OK) {
            result = Failure(heif_suberror_Unspecified, "libde265 failed to decode");
            break;
        }
        while (const de265_image* picture = de265_get_next_picture(state->context)) {
            if (++pictures == 1 && result.code == heif_error_Ok) {
                result = ConvertPicture(picture, out);
            }
            de265_release_next_picture(state->context);
        }
    }
    for (de265_error warning = de265_get_warning(state->context); warning != DE265_OK;
         warning = de265_get_warning(state->context)) {
        if (!HarmlessWarning(warning) && result.code == heif_error_Ok) {
            result = Failure(heif_suberror_Unspecified, "damaged picture data");
        }
    }
    if (result.code == heif_error_Ok && pictures != 1) {
        result = Failure(heif_suberror_Unspecified, "not exactly one picture");
    }
    if (result.code != heif_error_Ok && *out != nullptr) {
        heif_image_release(*out);
        *out = nullptr;
    }
    return result;
}

// Always strict, whatever the caller asks.
void SetStrictDecoding(void*, int) {}

const heif_decoder_plugin kPlugin = {
    3,                  // plugin_api_version
    PluginName,         // get_plugin_name
    nullptr,            // init_plugin
    nullptr,            // deinit_plugin
    SupportsFormat,     // does_support_format
    NewDecoder,         // new_decoder
    FreeDecoder,        // free_decoder
    PushData,           // push_data
    DecodeImage,        // decode_image
    SetStrictDecoding,  // set_strict_decoding
    kPluginId,          // id_name
};

}  // namespace

const char* RegisterHevcDecoder()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
    return kPluginId;
}

bool HevcSequenceSize(const std::uint8_t* nal, std::size_t size, std::uint32_t& width, std::uint32_t& height)
{
    if (size < 2 || size > kMaxParameterSetBytes) {
        return false;
    }
    RbspBits bits(nal + 2, size - 2);
    std::uint32_t value = 0, subLayersMinus1 = 0;
    // sps_video_parameter_set_id, sps_max_sub_layers_minus1,
    // sps_temporal_id_nesting_flag
    if (!bits.Bits(4, value) || !bits.Bits(3, subLayersMinus1) || !bits.Bits(1, value)) {
        return false;
    }
    // profile_tier_level: the general profile (88 bits) and level (8),
    // then what each sub-layer has of the same.
    constexpr int kProfileBits = 88;
    constexpr int kLevelBits = 8;
    if (!bits.Skip(kProfileBits + kLevelBits)) {
        return false;
    }
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (std::uint32_t i = 0; i < subLayersMinus1; ++i) {
        std::uint32_t profile = 0, level = 0;
        if (!bits.Bits(1, profile) || !bits.Bits(1, level)) {
            return false;
        }
        profilePresent[i] = profile != 0;
        levelPresent[i] = level != 0;
    }
    if (subLayersMinus1 > 0 && !bits.Skip(2 * static_cast<int>(8 - subLayersMinus1))) {
        return false;
    }
    for (std::uint32_t i = 0; i < subLayersMinus1; ++i) {
        if ((profilePresent[i] && !bits.Skip(kProfileBits)) || (levelPresent[i] && !bits.Skip(kLevelBits))) {
            return false;
        }
    }
    std::uint32_t chromaFormat = 0;
    if (!bits.Unsigned(value) || !bits.Unsigned(chromaFormat)) {  // sps_seq_parameter_set_id, chroma_format_idc
        return false;
    }
    if (chromaFormat == 3 && !bits.Bits(1, value)) {  // separate_colour_plane_flag
        return false;
    }
    return bits.Unsigned(width) && bits.Unsigned(height);
}

int HevcDecoderThreads(std::uint64_t pixels)
{
    if (pixels < kParallelPixels) {
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min(cores, kMaxThreads));
}
