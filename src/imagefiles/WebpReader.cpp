// WebP files through libwebp and its demuxer into a 24-bit image: the
// first frame, drawn on a black canvas of the file's canvas size at the
// frame's offset. That is what an animation shows first (its first frame
// has nothing before it to blend with or dispose of), and for a still
// picture the frame is the whole canvas.
//
// The whole file is read into memory first (files beyond kMaxWebpFileBytes
// are refused unread): the demuxer and the decoder work on a buffer. The
// canvas and frame sizes are checked from the headers before any pixel is
// decoded. Frames with alpha are decoded premultiplied, which is the frame
// over black; frames without are decoded straight into the image rows.
//
// The EXIF chunk, when there is one, gives the orientation. WebP stores the
// TIFF header at the chunk's start, without the "Exif\0\0" that JPEG's APP1
// segment begins with; writers that copied a JPEG segment whole are taken
// as they are.
#include "imagefiles/PhotoReaders.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

constexpr int kRgbDepth = 24;
// The largest file read into memory. A lossless file of the largest
// picture accepted rarely reaches a quarter of this.
constexpr std::int64_t kMaxWebpFileBytes = 256LL * 1024 * 1024;
// Enough of a file's start for the size of any WebP picture: the RIFF
// header and the VP8X, VP8 or VP8L chunk that opens it.
constexpr std::size_t kHeaderBytes = 64 * 1024;
constexpr unsigned char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kExifSignatureBytes = sizeof kExifSignature;
// ExifOrientation reads at most one APP1 segment's payload; IFD0, which
// holds the orientation, comes first in the data.
constexpr std::size_t kMaxExifBytes = 0xFFFF;

using Bytes = std::vector<std::uint8_t>;

// Reads the file's first `count` bytes; false when it holds fewer.
bool ReadBytes(std::FILE* file, std::size_t count, Bytes& data)
{
    data.resize(count);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fread(data.data(), 1, count, file) == count;
}

bool ReadWholeFile(std::FILE* file, Bytes& data)
{
    const std::int64_t size = OpenFileSize(file);
    if (size < 1 || size > kMaxWebpFileBytes) {
        return false;
    }
    return ReadBytes(file, static_cast<std::size_t>(size), data);
}

struct DemuxerRelease {
    WebPDemuxer* demuxer;
    ~DemuxerRelease() { WebPDemuxDelete(demuxer); }
};

int ExifChunkOrientation(const WebPDemuxer* demuxer)
{
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer, "EXIF", 1, &chunk) == 0) {
        return kUpright;
    }
    const std::uint8_t* bytes = chunk.chunk.bytes;
    const std::size_t size = chunk.chunk.size;
    int orientation = kUpright;
    if (size >= kExifSignatureBytes && std::memcmp(bytes, kExifSignature, kExifSignatureBytes) == 0) {
        orientation = ExifOrientation(bytes, std::min(size, kMaxExifBytes));
    } else {
        Bytes payload(kExifSignature, kExifSignature + kExifSignatureBytes);
        payload.insert(payload.end(), bytes, bytes + std::min(size, kMaxExifBytes - kExifSignatureBytes));
        orientation = ExifOrientation(payload.data(), payload.size());
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

// A frame that covers the canvas and has no alpha: decoded in blue, green,
// red straight into the image. The image's rows are stored bottom-up, so
// the decoder writes from the last stored row with its output flipped.
bool DecodeIntoImage(const WebPData& fragment, ColorImage& image)
{
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return false;
    }
    config.options.flip = 1;
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.RowAddress(image.Height() - 1);
    config.output.u.RGBA.stride = image.Stride();
    config.output.u.RGBA.size = static_cast<std::size_t>(image.Stride()) * static_cast<std::size_t>(image.Height());
    const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
    const bool whole =
        status == VP8_STATUS_OK && config.output.width == image.Width() && config.output.height == image.Height();
    WebPFreeDecBuffer(&config.output);
    return whole;
}

// Any other frame: decoded premultiplied (blue, green, red, alpha), then
// its colours copied onto the black canvas at the frame's offset.
bool DecodeOntoCanvas(const WebPIterator& frame, ColorImage& image)
{
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return false;
    }
    config.output.colorspace = MODE_bgrA;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    const bool whole = status == VP8_STATUS_OK && config.output.width == frame.width &&
                       config.output.height == frame.height && rgba.rgba != nullptr;
    if (whole) {
        const int columns = std::min(frame.width, image.Width() - frame.x_offset);
        const int rows = std::min(frame.height, image.Height() - frame.y_offset);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* in = rgba.rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba.stride);
            std::uint8_t* out = image.RowAddress(frame.y_offset + y) + static_cast<std::ptrdiff_t>(frame.x_offset) * 3;
            for (int x = 0; x < columns; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    WebPFreeDecBuffer(&config.output);
    return whole;
}

int DecodeWebp(const Bytes& data, ColorImage& image, int& orientation)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK ||
        !PictureSizeAllowed(features.width, features.height)) {
        return 0;
    }
    const WebPData file{data.data(), data.size()};
    // The demuxer refuses a file whose chunks run past its end.
    DemuxerRelease demuxer{WebPDemux(&file)};
    if (demuxer.demuxer == nullptr) {
        return 0;
    }
    const auto canvasWidth = WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_WIDTH);
    const auto canvasHeight = WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_HEIGHT);
    // Refused from the headers, before anything is allocated or decoded.
    if (!PictureSizeAllowed(canvasWidth, canvasHeight)) {
        return 0;
    }
    WebPIterator frame;
    if (WebPDemuxGetFrame(demuxer.demuxer, 1, &frame) == 0) {
        return 0;
    }
    int result = 0;
    if (frame.complete != 0 && frame.x_offset >= 0 && frame.y_offset >= 0 &&
        PictureSizeAllowed(frame.width, frame.height) &&
        image.Create(static_cast<std::int32_t>(canvasWidth), static_cast<std::int32_t>(canvasHeight), kRgbDepth)) {
        const bool wholeCanvas = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == image.Width() &&
                                 frame.height == image.Height();
        const bool decoded = wholeCanvas && frame.has_alpha == 0 ? DecodeIntoImage(frame.fragment, image)
                                                                 : DecodeOntoCanvas(frame, image);
        if (decoded) {
            orientation = ExifChunkOrientation(demuxer.demuxer);
            result = 1;
        }
    }
    WebPDemuxReleaseIterator(&frame);
    return result;
}

}  // namespace

int LoadWebp(std::FILE* file, ColorImage& image, int& orientation)
{
    orientation = kUpright;
    image.Empty();
    int result = 0;
    try {
        Bytes data;
        result = file != nullptr && ReadWholeFile(file, data) ? DecodeWebp(data, image, orientation) : 0;
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    if (result == 0) {
        image.Empty();
        orientation = kUpright;
    }
    return result;
}

int ReadWebpSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    if (file == nullptr) {
        return 0;
    }
    const std::int64_t size = OpenFileSize(file);
    if (size < 1) {
        return 0;
    }
    WebPBitstreamFeatures features;
    try {
        Bytes data;
        const std::size_t first = static_cast<std::size_t>(std::min<std::int64_t>(size, kHeaderBytes));
        if (!ReadBytes(file, first, data)) {
            return 0;
        }
        VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
        // A still picture with a VP8X header and large metadata chunks
        // before its image data: the whole file tells.
        if (status == VP8_STATUS_NOT_ENOUGH_DATA && first < static_cast<std::size_t>(size)) {
            status = ReadWholeFile(file, data) ? WebPGetFeatures(data.data(), data.size(), &features) : status;
        }
        if (status != VP8_STATUS_OK || features.width < 1 || features.height < 1) {
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    width = features.width;
    height = features.height;
    return 1;
}
