// HEIF/HEIC files through libheif: the primary image, decoded by libde265
// through the strict plugin of HevcDecoder.h, with the file's own
// cropping, rotation and mirroring applied by libheif, into a 24-bit image.
//
// libheif reads the file through the stream (a heif_reader over it), so a
// photo is never held twice in memory; the image's data is read when it is
// decoded. Before anything is decoded:
// - every top-level box must lie whole within the file (IsoBoxes.h): a file
//   cut short in its picture data otherwise gives libheif a picture with
//   its last rows missing or concealed;
// - the primary image's size, as shown and as stored (its 'ispe'), must be
//   one that PictureSizeAllowed takes, and libheif's own limit on a side is
//   set.
// The picture is asked of libheif as planar RGB at the file's bit depth,
// which is what libheif makes of the YCbCr planes anyway; the reader then
// interleaves the planes into the image's blue, green, red rows itself,
// reducing deeper samples to 8 bits, drawing alpha over black and tone
// mapping HDR (PQ, HLG) pictures (HdrToSdr.h) in the same pass, and checks
// that every plane, alpha included, has the picture's size.
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/HdrToSdr.h"
#include "imagefiles/HevcDecoder.h"
#include "imagefiles/IsoBoxes.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace {

// libheif's limit on either side of any image in the file (its default);
// the area is PictureSizeAllowed's to judge.
constexpr int kMaxSide = 32768;
constexpr int kMaxSampleBits = 16;

struct StreamInput {
    std::FILE* file = nullptr;
    std::int64_t start = 0;
    std::int64_t size = 0;
};

std::int64_t InputPosition(void* data)
{
    const auto* input = static_cast<StreamInput*>(data);
    const off_t at = ftello(input->file);
    return at < 0 ? -1 : at - input->start;
}

int InputRead(void* target, std::size_t size, void* data)
{
    const auto* input = static_cast<StreamInput*>(data);
    return std::fread(target, 1, size, input->file) == size ? 0 : 1;
}

int InputSeek(std::int64_t position, void* data)
{
    const auto* input = static_cast<StreamInput*>(data);
    if (position < 0 || position > input->size) {
        return 1;
    }
    return fseeko(input->file, static_cast<off_t>(input->start + position), SEEK_SET) == 0 ? 0 : 1;
}

heif_reader_grow_status InputWait(std::int64_t size, void* data)
{
    const auto* input = static_cast<StreamInput*>(data);
    return size <= input->size ? heif_reader_grow_status_size_reached : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kStreamReader = {1, InputPosition, InputRead, InputSeek, InputWait};

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// A file opened by libheif with its primary image's handle; the stream
// input lives as long as the context, which reads through it.
struct HeifFile {
    StreamInput input;
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> primary;
};

bool OpenPrimary(std::FILE* file, bool wholeFile, HeifFile& heif)
{
    const off_t start = ftello(file);
    const std::int64_t end = OpenFileSize(file);
    if (start < 0 || end < start) {
        return false;
    }
    heif.input = {file, static_cast<std::int64_t>(start), end - static_cast<std::int64_t>(start)};
    if (wholeFile && (!IsoBoxesWhole(file, heif.input.start, heif.input.size) ||
                      !ImageReferencesResolve(file, heif.input.start, heif.input.size))) {
        return false;
    }
    if (fseeko(file, start, SEEK_SET) != 0) {
        return false;
    }
    heif.context.reset(heif_context_alloc());
    if (!heif.context) {
        return false;
    }
    heif_context_set_maximum_image_size_limit(heif.context.get(), kMaxSide);
    if (heif_context_read_from_reader(heif.context.get(), &kStreamReader, &heif.input, nullptr).code !=
        heif_error_Ok) {
        return false;
    }
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(heif.context.get(), &handle).code != heif_error_Ok) {
        return false;
    }
    heif.primary.reset(handle);
    return true;
}

// The primary image's size as shown, and as stored where the file says.
bool PrimarySizeAllowed(const heif_image_handle* handle, int& width, int& height)
{
    width = heif_image_handle_get_width(handle);
    height = heif_image_handle_get_height(handle);
    const int storedWidth = heif_image_handle_get_ispe_width(handle);
    const int storedHeight = heif_image_handle_get_ispe_height(handle);
    return PictureSizeAllowed(width, height) &&
           ((storedWidth == 0 && storedHeight == 0) || PictureSizeAllowed(storedWidth, storedHeight));
}

// One plane of the decoded picture, checked against the picture's size.
struct Plane {
    const std::uint8_t* data = nullptr;
    int stride = 0;
    int bits = 0;
};

bool GetPlane(const heif_image* picture, heif_channel channel, int width, int height, Plane& plane)
{
    if (heif_image_get_width(picture, channel) != width || heif_image_get_height(picture, channel) != height) {
        return false;
    }
    plane.bits = heif_image_get_bits_per_pixel_range(picture, channel);
    plane.data = heif_image_get_plane_readonly(picture, channel, &plane.stride);
    return plane.data != nullptr && plane.bits >= 1 && plane.bits <= kMaxSampleBits && plane.stride > 0;
}

const std::uint8_t* PlaneRow(const Plane& plane, int y)
{
    return plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
}

// Samples of a plane at its depth to 8 bits, rounded.
std::vector<std::uint8_t> ReductionTable(int bits)
{
    const std::uint32_t max = (1u << bits) - 1;
    std::vector<std::uint8_t> table(max + 1);
    for (std::uint32_t value = 0; value <= max; ++value) {
        table[value] = static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
    return table;
}

void ReadSamples(const Plane& plane, int y, int width, std::vector<std::uint16_t>& samples)
{
    const std::uint8_t* row = PlaneRow(plane, y);
    if (plane.bits <= 8) {
        std::copy(row, row + width, samples.begin());
    } else {
        std::memcpy(samples.data(), row, static_cast<std::size_t>(width) * sizeof(std::uint16_t));
    }
}

// The picture's rows into the image, all planes at 8 bits.
void InterleaveBytes(const Plane (&rgb)[3], const Plane* alpha, bool premultiplied, ColorImage& image)
{
    const int width = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* red = PlaneRow(rgb[0], y);
        const std::uint8_t* green = PlaneRow(rgb[1], y);
        const std::uint8_t* blue = PlaneRow(rgb[2], y);
        std::uint8_t* out = image.RowAddress(y);
        if (alpha == nullptr || premultiplied) {
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = blue[x];
                out[1] = green[x];
                out[2] = red[x];
            }
            continue;
        }
        const std::uint8_t* a = PlaneRow(*alpha, y);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<std::uint8_t>((blue[x] * a[x] + 127) / 255);
            out[1] = static_cast<std::uint8_t>((green[x] * a[x] + 127) / 255);
            out[2] = static_cast<std::uint8_t>((red[x] * a[x] + 127) / 255);
        }
    }
}

// Deeper samples (or planes of different depths), reduced through tables.
void InterleaveReduced(const Plane (&rgb)[3], const Plane* alpha, bool premultiplied, ColorImage& image)
{
    const int width = image.Width();
    std::vector<std::uint8_t> tables[4];
    std::vector<std::uint16_t> samples[4];
    const int planes = alpha != nullptr && !premultiplied ? 4 : 3;
    for (int c = 0; c < planes; ++c) {
        const Plane& plane = c < 3 ? rgb[c] : *alpha;
        tables[c] = ReductionTable(plane.bits);
        samples[c].resize(static_cast<std::size_t>(width));
    }
    for (int y = 0; y < image.Height(); ++y) {
        for (int c = 0; c < planes; ++c) {
            ReadSamples(c < 3 ? rgb[c] : *alpha, y, width, samples[c]);
        }
        std::uint8_t* out = image.RowAddress(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const unsigned a = planes == 4 ? tables[3][samples[3][x]] : 255;
            for (int c = 0; c < 3; ++c) {
                const unsigned value = tables[c][samples[c][x]];
                out[2 - c] = static_cast<std::uint8_t>(planes == 4 ? (value * a + 127) / 255 : value);
            }
        }
    }
}

void InterleaveToneMapped(const Plane (&rgb)[3], const Plane* alpha, bool premultiplied, const HdrToneMap& map,
                          ColorImage& image)
{
    const int width = image.Width();
    const int channels = alpha != nullptr && !premultiplied ? 4 : 3;
    // Alpha at the colour planes' depth, as the tone map takes it.
    const int alphaShift = channels == 4 ? rgb[0].bits - alpha->bits : 0;
    std::vector<std::uint16_t> samples[4];
    for (auto& plane : samples) {
        plane.resize(static_cast<std::size_t>(width));
    }
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < image.Height(); ++y) {
        for (int c = 0; c < channels; ++c) {
            ReadSamples(c < 3 ? rgb[c] : *alpha, y, width, samples[c]);
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                pixels[static_cast<std::size_t>(x) * channels + c] = samples[c][x];
            }
            if (channels == 4) {
                const std::uint32_t a = samples[3][x];
                pixels[static_cast<std::size_t>(x) * 4 + 3] =
                    static_cast<std::uint16_t>(alphaShift >= 0 ? a << alphaShift : a >> -alphaShift);
            }
        }
        map.MapRow(pixels.data(), channels, width, image.RowAddress(y));
    }
}

int DecodePrimary(std::FILE* file, ColorImage& image)
{
    HeifFile heif;
    int width = 0, height = 0;
    if (!OpenPrimary(file, true, heif) || !PrimarySizeAllowed(heif.primary.get(), width, height)) {
        return 0;
    }
    const heif_image_handle* handle = heif.primary.get();
    // A grid's or an overlay's canvas is as large as its own description
    // says, which libheif checks only against the limit on a side: it must
    // not be larger than the item's stored size (or, without one, its
    // shown size).
    std::uint32_t canvasWidth = 0, canvasHeight = 0;
    heif_item_id primaryId = 0;
    if (heif_context_get_primary_image_ID(heif.context.get(), &primaryId).code != heif_error_Ok) {
        return 0;
    }
    switch (DerivedImageSize(file, heif.input.start, heif.input.size, primaryId, canvasWidth, canvasHeight)) {
    case DerivedImage::Unreadable:
        return 0;
    case DerivedImage::Sized: {
        const int storedWidth = heif_image_handle_get_ispe_width(handle);
        const int storedHeight = heif_image_handle_get_ispe_height(handle);
        const bool stored = storedWidth > 0 && storedHeight > 0;
        const std::uint32_t maxWidth = static_cast<std::uint32_t>(stored ? storedWidth : std::max(width, height));
        const std::uint32_t maxHeight = static_cast<std::uint32_t>(stored ? storedHeight : std::max(width, height));
        if (canvasWidth > maxWidth || canvasHeight > maxHeight) {
            return 0;
        }
        break;
    }
    case DerivedImage::NotDerived:
        break;
    }
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) {
        return 0;
    }
    options->decoder_id = RegisterHevcDecoder();
    options->strict_decoding = 1;
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_444, options.get()).code !=
        heif_error_Ok) {
        return 0;
    }
    const std::unique_ptr<heif_image, ImageRelease> picture(decoded);
    Plane rgb[3];
    const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        if (!GetPlane(decoded, channels[c], width, height, rgb[c]) || rgb[c].bits != rgb[0].bits) {
            return 0;
        }
    }
    Plane alphaPlane;
    const Plane* alpha = nullptr;
    if (heif_image_has_channel(decoded, heif_channel_Alpha)) {
        if (!GetPlane(decoded, heif_channel_Alpha, width, height, alphaPlane)) {
            return 0;
        }
        alpha = &alphaPlane;
    }
    const bool premultiplied = heif_image_is_premultiplied_alpha(decoded) != 0;
    // The file's colour description, or where it has none the stream's.
    HdrTransfer transfer = HdrTransfer::None;
    int primaries = 0;
    heif_color_profile_nclx* nclx = nullptr;
    if ((heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok ||
         heif_image_get_nclx_color_profile(decoded, &nclx).code == heif_error_Ok) &&
        nclx != nullptr) {
        transfer = HdrTransferOf(nclx->transfer_characteristics);
        primaries = nclx->color_primaries;
        heif_nclx_color_profile_free(nclx);
    }
    if (!image.Create(width, height, 24)) {
        return 0;
    }
    if (transfer != HdrTransfer::None) {
        double peakNits = 0;
        if (heif_image_has_content_light_level(decoded)) {
            heif_content_light_level level{};
            heif_image_get_content_light_level(decoded, &level);
            peakNits = level.max_content_light_level;
        }
        const HdrToneMap map(transfer, primaries, std::max(rgb[0].bits, 8), peakNits);
        InterleaveToneMapped(rgb, alpha, premultiplied, map, image);
    } else if (rgb[0].bits == 8 && (alpha == nullptr || alpha->bits == 8)) {
        InterleaveBytes(rgb, alpha, premultiplied, image);
    } else {
        InterleaveReduced(rgb, alpha, premultiplied, image);
    }
    return 1;
}

}  // namespace

int LoadHeif(std::FILE* file, ColorImage& image, int& orientation)
{
    // libheif has turned, mirrored and cropped the picture already.
    orientation = 1;
    image.Empty();
    if (file == nullptr) {
        return 0;
    }
    const int result = DecodePrimary(file, image);
    if (result == 0) {
        image.Empty();
    }
    return result;
}

int ReadHeifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    HeifFile heif;
    if (file == nullptr || !OpenPrimary(file, false, heif)) {
        return 0;
    }
    const int shownWidth = heif_image_handle_get_width(heif.primary.get());
    const int shownHeight = heif_image_handle_get_height(heif.primary.get());
    if (shownWidth < 1 || shownHeight < 1) {
        return 0;
    }
    width = shownWidth;
    height = shownHeight;
    return 1;
}

// Linked into the program, this reader is the decoder: there is one
// whenever the reader is there.
bool HeifDecoderPresent()
{
    return true;
}
