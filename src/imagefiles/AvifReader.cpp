// AVIF files through libavif (with dav1d) into a 24-bit image: the primary
// image, or the first frame of an image sequence.
//
// libavif reads the file through the stream (an avifIO over it) with its
// limits set: no picture beyond kMaxPicturePixels or kMaxSide a side, and
// its strict checks left on. Every top-level box must lie whole within the
// file (IsoBoxes.h). libavif converts the YUV planes to blue, green, red
// (or blue, green, red, alpha, premultiplied: drawn over black) at 8 bits
// itself, straight into the image's rows for an opaque picture; an HDR
// picture (PQ, HLG) is converted at its own depth and tone mapped
// (HdrToSdr.h).
//
// libavif reports the file's cropping ('clap'), rotation ('irot') and
// mirroring ('imir') without applying them: the reader converts only the
// cropped part, then turns and mirrors the image through OrientImage with
// the EXIF orientation that the rotation followed by the mirroring makes
// (the order MIAF sets).
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/HdrToSdr.h"
#include "imagefiles/IsoBoxes.h"
#include "imagefiles/PhotoFit.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace {

// The longest side libavif accepts (its default).
constexpr std::uint32_t kMaxSide = 32768;
// dav1d decodes a large picture's tiles and filters on several threads; a
// photo gains little beyond eight.
constexpr unsigned kMaxThreads = 8;
constexpr int kBytesPerPixel = 3;

// The stream as libavif's input. Reads are not persistent: libavif copies
// what it keeps, and each read reuses the buffer.
struct StreamIo {
    avifIO io{};
    std::FILE* file = nullptr;
    std::int64_t start = 0;
    std::vector<std::uint8_t> buffer;
};

avifResult StreamRead(avifIO* io, std::uint32_t readFlags, std::uint64_t offset, std::size_t size, avifROData* out)
{
    auto* stream = reinterpret_cast<StreamIo*>(io);
    if (readFlags != 0 || offset > io->sizeHint) {
        return AVIF_RESULT_IO_ERROR;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, io->sizeHint - offset));
    stream->buffer.resize(size);
    if (size > 0 && (fseeko(stream->file, static_cast<off_t>(stream->start + static_cast<std::int64_t>(offset)),
                            SEEK_SET) != 0 ||
                     std::fread(stream->buffer.data(), 1, size, stream->file) != size)) {
        return AVIF_RESULT_IO_ERROR;
    }
    out->data = stream->buffer.data();
    out->size = size;
    return AVIF_RESULT_OK;
}

struct DecoderDestroy {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct ImageDestroy {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct RgbPixels {
    avifRGBImage rgb{};
    ~RgbPixels() { avifRGBImageFreePixels(&rgb); }
};

unsigned DecoderThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// A decoder over the stream, the file parsed: its limits set, every
// box whole when wholeFile.
bool OpenDecoder(std::FILE* file, bool wholeFile, StreamIo& stream, std::unique_ptr<avifDecoder, DecoderDestroy>& decoder)
{
    const off_t start = ftello(file);
    const std::int64_t end = OpenFileSize(file);
    if (start < 0 || end < start) {
        return false;
    }
    const std::int64_t size = end - static_cast<std::int64_t>(start);
    if (wholeFile && !IsoBoxesWhole(file, start, size)) {
        return false;
    }
    stream.file = file;
    stream.start = start;
    stream.io.read = StreamRead;
    stream.io.sizeHint = static_cast<std::uint64_t>(size);
    stream.io.persistent = AVIF_FALSE;
    decoder.reset(avifDecoderCreate());
    if (!decoder) {
        return false;
    }
    decoder->maxThreads = static_cast<int>(DecoderThreads());
    decoder->imageSizeLimit = static_cast<std::uint32_t>(kMaxPicturePixels);
    decoder->imageDimensionLimit = kMaxSide;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    avifDecoderSetIO(decoder.get(), &stream.io);
    return avifDecoderParse(decoder.get()) == AVIF_RESULT_OK;
}

// Bits of an AV1 header, most significant first; reading past the end
// fails.
struct BitReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t bit = 0;
    bool failed = false;

    std::uint32_t Take(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (bit >= size * 8) {
                failed = true;
                return 0;
            }
            value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
            ++bit;
        }
        return value;
    }
};

// The largest frame the AV1 sequence header at the start of the data
// allows (max_frame_width_minus_1 + 1 and its height), after any temporal
// delimiter or padding before it. False when the data opens with no
// readable sequence header.
bool Av1MaxFrameSize(const std::vector<unsigned char>& data, std::uint32_t& width, std::uint32_t& height)
{
    constexpr std::uint32_t kSequenceHeader = 1;
    std::size_t at = 0;
    for (int obus = 0; obus < 8 && at < data.size(); ++obus) {
        const unsigned header = data[at];
        const std::uint32_t type = (header >> 3) & 15;
        const bool extension = (header & 4) != 0;
        if ((header & 2) == 0) {
            return false;  // an OBU without its size: not as AVIF stores them
        }
        at += extension ? 2 : 1;
        std::uint64_t obuSize = 0;
        for (int i = 0;; ++i) {
            if (at >= data.size() || i == 8) {
                return false;
            }
            obuSize |= static_cast<std::uint64_t>(data[at] & 0x7F) << (7 * i);
            if ((data[at++] & 0x80) == 0) {
                break;
            }
        }
        if (type != kSequenceHeader) {
            at += static_cast<std::size_t>(std::min<std::uint64_t>(obuSize, data.size()));
            continue;
        }
        BitReader bits{data.data() + at, static_cast<std::size_t>(std::min<std::uint64_t>(obuSize, data.size() - at))};
        bits.Take(3);  // seq_profile
        bits.Take(1);  // still_picture
        if (bits.Take(1) != 0) {
            bits.Take(5);  // reduced_still_picture_header: seq_level_idx[0]
        } else {
            bool decoderModel = false;
            int bufferDelayBits = 0;
            if (bits.Take(1) != 0) {  // timing_info_present_flag
                bits.Take(32);        // num_units_in_display_tick
                bits.Take(32);        // time_scale
                if (bits.Take(1) != 0) {  // equal_picture_interval: uvlc
                    int zeros = 0;
                    while (bits.Take(1) == 0 && !bits.failed && zeros < 32) {
                        ++zeros;
                    }
                    bits.Take(zeros);
                }
                decoderModel = bits.Take(1) != 0;
                if (decoderModel) {
                    bufferDelayBits = static_cast<int>(bits.Take(5)) + 1;
                    bits.Take(32);  // num_units_in_decoding_tick
                    bits.Take(5);   // buffer_removal_time_length_minus_1
                    bits.Take(5);   // frame_presentation_time_length_minus_1
                }
            }
            const bool initialDisplayDelay = bits.Take(1) != 0;
            const std::uint32_t operatingPoints = bits.Take(5) + 1;
            for (std::uint32_t i = 0; i < operatingPoints && !bits.failed; ++i) {
                bits.Take(12);  // operating_point_idc
                if (bits.Take(5) > 7) {
                    bits.Take(1);  // seq_tier
                }
                if (decoderModel && bits.Take(1) != 0) {
                    bits.Take(bufferDelayBits);  // decoder_buffer_delay
                    bits.Take(bufferDelayBits);  // encoder_buffer_delay
                    bits.Take(1);                // low_delay_mode_flag
                }
                if (initialDisplayDelay && bits.Take(1) != 0) {
                    bits.Take(4);
                }
            }
        }
        const int widthBits = static_cast<int>(bits.Take(4)) + 1;
        const int heightBits = static_cast<int>(bits.Take(4)) + 1;
        width = bits.Take(widthBits) + 1;
        height = bits.Take(heightBits) + 1;
        return !bits.failed;
    }
    return false;
}

// libavif scales a decoded frame to the size the item's 'ispe' gives:
// an item that claims more than its AV1 stream's frames can be (a few
// bytes said to be 8000 x 8000) is refused before anything is decoded.
// Items whose data is not an AV1 stream that opens with its sequence
// header (grids, image sequences) are left to libavif.
bool FramesFillTheItem(std::FILE* file, const StreamIo& stream, const avifImage* item)
{
    constexpr std::size_t kHeaderBytes = 512;
    std::uint32_t itemId = 0;
    std::vector<unsigned char> start;
    std::uint32_t width = 0, height = 0;
    if (!PrimaryItemStart(file, stream.start, static_cast<std::int64_t>(stream.io.sizeHint), itemId, start,
                          kHeaderBytes) ||
        !Av1MaxFrameSize(start, width, height)) {
        return true;
    }
    return item->width <= width && item->height <= height;
}

// The part of the image that its clean aperture keeps: all of it without
// one. False for an aperture libavif cannot turn into a rectangle.
bool CropRect(const avifImage* image, avifCropRect& rect)
{
    rect = {0, 0, image->width, image->height};
    if ((image->transformFlags & AVIF_TRANSFORM_CLAP) == 0) {
        return true;
    }
    avifDiagnostics diagnostics{};
    return avifCropRectConvertCleanApertureBox(&rect, &image->clap, image->width, image->height, image->yuvFormat,
                                               &diagnostics) == AVIF_TRUE;
}

// The EXIF orientation (ExifOrientation.h) that turns the picture as its
// rotation (irot: angle x 90 degrees anticlockwise) and then its mirroring
// (imir mode 0: top and bottom exchanged; 1: left and right) do.
int OrientationOf(const avifImage* image)
{
    // By angle, then: no mirroring, mode 0, mode 1.
    static constexpr int kOrientations[4][3] = {{1, 4, 2}, {8, 5, 7}, {3, 2, 4}, {6, 7, 5}};
    const int angle = (image->transformFlags & AVIF_TRANSFORM_IROT) != 0 ? image->irot.angle & 3 : 0;
    const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) != 0 ? 1 + (image->imir.mode & 1) : 0;
    return kOrientations[angle][mirror];
}

// The image's rows put the other way up.
void ReverseRows(ColorImage& image)
{
    const std::size_t bytes = static_cast<std::size_t>(image.Width()) * kBytesPerPixel;
    std::vector<std::uint8_t> spare(bytes);
    for (std::int32_t top = 0, bottom = image.Height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(spare.data(), image.RowAddress(top), bytes);
        std::memcpy(image.RowAddress(top), image.RowAddress(bottom), bytes);
        std::memcpy(image.RowAddress(bottom), spare.data(), bytes);
    }
}

// An SDR picture at 8 bits. Opaque: libavif writes its rows from the top
// into the image's storage, which holds them from the bottom, so the rows
// are put back the right way up after. With alpha: through a premultiplied
// blue, green, red, alpha copy.
bool ConvertSdr(const avifImage* view, ColorImage& image)
{
    RgbPixels pixels;
    avifRGBImageSetDefaults(&pixels.rgb, view);
    pixels.rgb.depth = 8;
    if (view->alphaPlane == nullptr) {
        pixels.rgb.format = AVIF_RGB_FORMAT_BGR;
        pixels.rgb.pixels = image.RowAddress(image.Height() - 1);
        pixels.rgb.rowBytes = static_cast<std::uint32_t>(image.Stride());
        const avifResult result = avifImageYUVToRGB(view, &pixels.rgb);
        pixels.rgb.pixels = nullptr;  // the image's, not to be freed
        if (result != AVIF_RESULT_OK) {
            return false;
        }
        ReverseRows(image);
        return true;
    }
    pixels.rgb.format = AVIF_RGB_FORMAT_BGRA;
    pixels.rgb.alphaPremultiplied = AVIF_TRUE;
    avifRGBImageAllocatePixels(&pixels.rgb);
    if (pixels.rgb.pixels == nullptr || avifImageYUVToRGB(view, &pixels.rgb) != AVIF_RESULT_OK) {
        return false;
    }
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* in = pixels.rgb.pixels + static_cast<std::size_t>(y) * pixels.rgb.rowBytes;
        std::uint8_t* out = image.RowAddress(y);
        for (std::int32_t x = 0; x < image.Width(); ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return true;
}

// An HDR picture: red, green, blue (and alpha) at the picture's depth, tone
// mapped row by row.
bool ConvertHdr(const avifImage* view, HdrTransfer transfer, ColorImage& image)
{
    RgbPixels pixels;
    avifRGBImageSetDefaults(&pixels.rgb, view);
    pixels.rgb.depth = view->depth > 8 ? view->depth : 10;
    const bool alpha = view->alphaPlane != nullptr;
    pixels.rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    avifRGBImageAllocatePixels(&pixels.rgb);
    if (pixels.rgb.pixels == nullptr || avifImageYUVToRGB(view, &pixels.rgb) != AVIF_RESULT_OK) {
        return false;
    }
    // libavif 0.11 does not give the content light level: the tone map
    // takes its default peak.
    const HdrToneMap map(transfer, view->colorPrimaries, static_cast<int>(pixels.rgb.depth), 0);
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint16_t> row(static_cast<std::size_t>(image.Width()) * channels);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::memcpy(row.data(), pixels.rgb.pixels + static_cast<std::size_t>(y) * pixels.rgb.rowBytes,
                    row.size() * sizeof(std::uint16_t));
        map.MapRow(row.data(), channels, image.Width(), image.RowAddress(y));
    }
    return true;
}

int DecodeFirstImage(std::FILE* file, ColorImage& image)
{
    StreamIo stream;
    std::unique_ptr<avifDecoder, DecoderDestroy> decoder;
    if (!OpenDecoder(file, true, stream, decoder) ||
        !PictureSizeAllowed(decoder->image->width, decoder->image->height) ||
        !FramesFillTheItem(file, stream, decoder->image) || avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) {
        return 0;
    }
    const avifImage* decoded = decoder->image;
    avifCropRect rect{};
    if (!PictureSizeAllowed(decoded->width, decoded->height) || !CropRect(decoded, rect)) {
        return 0;
    }
    const std::unique_ptr<avifImage, ImageDestroy> view(avifImageCreateEmpty());
    if (!view || avifImageSetViewRect(view.get(), decoded, &rect) != AVIF_RESULT_OK ||
        !image.Create(static_cast<std::int32_t>(rect.width), static_cast<std::int32_t>(rect.height), 24)) {
        return 0;
    }
    const HdrTransfer transfer = HdrTransferOf(decoded->transferCharacteristics);
    const bool converted =
        transfer == HdrTransfer::None ? ConvertSdr(view.get(), image) : ConvertHdr(view.get(), transfer, image);
    return converted && OrientImage(image, OrientationOf(decoded)) != 0 ? 1 : 0;
}

}  // namespace

int LoadAvif(std::FILE* file, ColorImage& image, int& orientation)
{
    // The rotation and mirroring are applied here.
    orientation = 1;
    image.Empty();
    if (file == nullptr) {
        return 0;
    }
    const int result = DecodeFirstImage(file, image);
    if (result == 0) {
        image.Empty();
    }
    return result;
}

int ReadAvifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    StreamIo stream;
    std::unique_ptr<avifDecoder, DecoderDestroy> decoder;
    avifCropRect rect{};
    if (file == nullptr || !OpenDecoder(file, false, stream, decoder) || !CropRect(decoder->image, rect) ||
        rect.width < 1 || rect.height < 1) {
        return 0;
    }
    // Turned a quarter either way, the picture is as wide as it was high.
    const bool turned = OrientationOf(decoder->image) >= 5;
    width = static_cast<std::int32_t>(turned ? rect.height : rect.width);
    height = static_cast<std::int32_t>(turned ? rect.width : rect.height);
    return 1;
}

// Linked into the program, this reader is the decoder: there is one
// whenever the reader is there.
bool AvifDecoderPresent()
{
    return true;
}
