// JPEG files through libjpeg (the 6b interface of libjpeg-turbo) into a
// 24-bit image. Decoding parameters stay at the library's defaults, except
// that colour output is asked for in blue, green, red order (libjpeg-turbo's
// JCS_EXT_BGR: the same values as its red, green, blue output), so that
// scan lines are decoded straight into the image rows. The reader converts
// grey and CMYK/YCCK output itself.
//
// The library reports a fatal error through error_exit, which must not
// return: JpegErrorExit releases the decoder and long-jumps back to the
// frame that called setjmp. That frame (DecodeJpeg) holds nothing with a
// destructor, and everything it changes lives in its caller's frame.
#include "imagefiles/ImageFiles.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr int kMaxSample = 255;
// What the decoder may take for whole-image buffers (progressive and
// multi-scan files keep every coefficient of the picture): enough for three
// full-resolution components of the largest picture the readers accept,
// 2 bytes a coefficient, with room for the working buffers. libjpeg-turbo
// has no backing store, so a file that needs more fails instead of
// swapping.
constexpr long kMaxDecoderBytes = static_cast<long>(kMaxPicturePixels * 3 * sizeof(JCOEF)) + 16'000'000;
// The most scans a progressive file may have. Every scan is a pass over
// the whole picture's coefficients, and the format allows about 2000 of
// them (a band of one coefficient for each bit), each costing a few bytes:
// a 200 KB file of 4 million pixels then takes over a second to decode.
// Encoders write 10 scans or fewer (libjpeg's standard progression has
// 10), so 100 are plenty; and the scans times the pixels may not pass
// kMaxScanPixels, 15 scans of the largest picture, so that a refused file
// costs at most a few hundred milliseconds of decoding.
constexpr int kMaxScans = 100;
constexpr std::uint64_t kMaxScanPixels = 1'000'000'000;

// The error manager, and the progress monitor that enforces the scan
// limit, both in LoadJpeg's frame.
struct JpegErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    bool decoderReleased;
    bool damagedFails;
    bool damaged;
    jpeg_progress_mgr progress;
};

[[noreturn]] void JpegErrorExit(j_common_ptr decoder)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(decoder->err);
    jpeg_destroy(decoder);
    errors->decoderReleased = true;
    std::longjmp(errors->jump, 1);
}

// Warnings (a file that ends early, say) do not stop decoding, and the saver
// has nobody to show them to.
void JpegSilentMessage(j_common_ptr) {}

// The library's warnings counted as it counts them, those that say the
// picture's data is damaged or ends early also marked. Other warnings
// (extraneous bytes between segments, an unknown JFIF revision) leave the
// picture whole.
void JpegNotice(j_common_ptr decoder, int level)
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(decoder->err);
    if (level >= 0) {
        return;
    }
    ++errors->library.num_warnings;
    switch (errors->library.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        errors->damaged = true;
        if (errors->damagedFails) {
            // At once: a file cut short after its header would otherwise
            // be decoded whole, as grey.
            JpegErrorExit(decoder);
        }
        break;
    default:
        break;
    }
}

// Called while the decoder reads the file: a file beyond the scan limits
// is abandoned like a corrupt one.
void JpegScanLimit(j_common_ptr common)
{
    const auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
    const std::uint64_t scans = static_cast<std::uint64_t>(std::max(decoder->input_scan_number, 0));
    const std::uint64_t pixels = std::uint64_t{decoder->image_width} * decoder->image_height;
    if (scans > kMaxScans || scans * pixels > kMaxScanPixels) {
        (*common->err->error_exit)(common);
    }
}

// Adobe applications store CMYK inverted (255 = no ink); other writers store
// the amount of ink.
inline std::uint8_t InkToLight(int ink, int black, bool inverted)
{
    if (!inverted) {
        ink = kMaxSample - ink;
        black = kMaxSample - black;
    }
    return static_cast<std::uint8_t>((ink * black + kMaxSample / 2) / kMaxSample);
}

// One decoded scan line into an image row (blue, green, red).
void ConvertRow(const JSAMPLE* in, std::uint8_t* out, int width, int components, bool invertedCmyk)
{
    switch (components) {
    case 1:
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = out[1] = out[2] = in[x];
        }
        break;
    case 3:
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    default:  // 4: CMYK
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = InkToLight(in[2], in[3], invertedCmyk);
            out[1] = InkToLight(in[1], in[3], invertedCmyk);
            out[2] = InkToLight(in[0], in[3], invertedCmyk);
        }
        break;
    }
}

bool UsableOutput(const jpeg_decompress_struct& decoder)
{
    switch (decoder.output_components) {
    case 1:
        return decoder.out_color_space == JCS_GRAYSCALE;
    case 3:
        return decoder.out_color_space == JCS_EXT_BGR || decoder.out_color_space == JCS_RGB ||
               decoder.out_color_space == JCS_UNKNOWN;
    case 4:
        return decoder.out_color_space == JCS_CMYK;
    default:
        return false;
    }
}

// The reduction libjpeg's DCT scaling makes while decoding, for a picture
// that is to be shown at most maxWidth x maxHeight once turned upright: the
// largest of 1/1, 1/2, 1/4 and 1/8 that still leaves at least the size the
// picture is finally scaled to.
unsigned FitDenominator(unsigned width, unsigned height, int orientation, const JpegFit& fit)
{
    if (fit.maxWidth < 1 || fit.maxHeight < 1) {
        return 1;
    }
    const bool turned = orientation >= 5;
    const double uprightWidth = turned ? height : width;
    const double uprightHeight = turned ? width : height;
    const double scale = std::min({1.0, fit.maxWidth / uprightWidth, fit.maxHeight / uprightHeight});
    unsigned denominator = 1;
    while (denominator < 8 && scale * (denominator * 2) <= 1.0) {
        denominator *= 2;
    }
    return denominator;
}

// The decoded rows handed to the sink one at a time from a row of the
// decoder's own, converted to blue, green, red; nothing holds the picture.
// The rows of a sink's read: [first, end) of the picture.
struct RowRange {
    std::int32_t first = 0;
    std::int32_t end = INT32_MAX;
};

int DecodeIntoSink(jpeg_decompress_struct* decoder, PhotoRowSink& sink, RowRange range)
{
    const auto width = static_cast<std::int32_t>(decoder->output_width);
    const auto height = static_cast<std::int32_t>(decoder->output_height);
    if (!sink.Begin(width, height)) {
        return 0;
    }
    const int components = decoder->output_components;
    const bool direct = decoder->out_color_space == JCS_EXT_BGR;
    JSAMPARRAY row = (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder), JPOOL_IMAGE,
                                                   decoder->output_width * components, 1);
    JSAMPARRAY converted = direct ? row
                                  : (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder),
                                                                  JPOOL_IMAGE, decoder->output_width * 3, 1);
    if (row == nullptr || converted == nullptr) {
        return 0;
    }
    const bool invertedCmyk = decoder->saw_Adobe_marker;
    // The rows before the range are decoded only as far as the next ones
    // need (their entropy-coded data, and the context rows of upsampling):
    // the rows after them come out as a whole read gives them.
    const std::int32_t end = std::min(range.end, height);
    if (range.first > 0 &&
        (range.first >= end || jpeg_skip_scanlines(decoder, static_cast<JDIMENSION>(range.first)) !=
                                   static_cast<JDIMENSION>(range.first))) {
        return 0;
    }
    while (static_cast<std::int32_t>(decoder->output_scanline) < end) {
        const auto y = static_cast<std::int32_t>(decoder->output_scanline);
        // Blue, green, red rows go straight where the sink wants them.
        std::uint8_t* wanted = direct ? sink.RowBuffer(y) : nullptr;
        JSAMPROW target = wanted != nullptr ? wanted : row[0];
        if (jpeg_read_scanlines(decoder, &target, 1) != 1) {
            return 0;
        }
        if (!direct) {
            ConvertRow(row[0], converted[0], width, components, invertedCmyk);
        }
        sink.Row(y, direct ? target : converted[0]);
    }
    if (end < height) {
        // The rest belongs to another read.
        jpeg_abort_decompress(decoder);
        return 1;
    }
    jpeg_finish_decompress(decoder);
    return 1;
}

int DecodeJpeg(jpeg_decompress_struct* decoder, JpegErrorManager* errors, std::FILE* file, ColorImage* image,
               JpegFit* fit, PhotoRowSink* sink, RowRange range)
{
    if (setjmp(errors->jump)) {
        return 0;
    }
    jpeg_create_decompress(decoder);
    errors->progress.progress_monitor = JpegScanLimit;
    decoder->progress = &errors->progress;
    jpeg_stdio_src(decoder, file);
    decoder->mem->max_memory_to_use = kMaxDecoderBytes;
    if (fit != nullptr) {
        // The EXIF segment, for the orientation.
        jpeg_save_markers(decoder, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(decoder, TRUE);
    // Refused from the header, before the decoder allocates its buffers or
    // decodes a single row.
    if (!PictureSizeAllowed(decoder->image_width, decoder->image_height)) {
        return 0;
    }
    if (decoder->out_color_space == JCS_RGB) {
        decoder->out_color_space = JCS_EXT_BGR;
    }
    unsigned denominator = 1;
    if (fit != nullptr) {
        fit->orientation = kUpright;
        for (jpeg_saved_marker_ptr marker = decoder->marker_list; marker != nullptr; marker = marker->next) {
            if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
                std::equal(marker->data, marker->data + 6, "Exif\0\0")) {
                fit->orientation = ExifOrientation(marker->data, marker->data_length);
                break;
            }
        }
        denominator = FitDenominator(decoder->image_width, decoder->image_height, fit->orientation, *fit);
        decoder->scale_num = 1;
        decoder->scale_denom = denominator;
    }
    jpeg_calc_output_dimensions(decoder);
    if (!UsableOutput(*decoder) ||
        decoder->output_width != (decoder->image_width + denominator - 1) / denominator) {
        return 0;
    }
    jpeg_start_decompress(decoder);
    if (sink != nullptr) {
        return DecodeIntoSink(decoder, *sink, range);
    }
    if (!image->Create(static_cast<std::int32_t>(decoder->output_width),
                       static_cast<std::int32_t>(decoder->output_height), 24)) {
        return 0;
    }
    if (decoder->out_color_space == JCS_EXT_BGR) {
        while (decoder->output_scanline < decoder->output_height) {
            JSAMPROW row = image->RowAddress(static_cast<std::int32_t>(decoder->output_scanline));
            if (jpeg_read_scanlines(decoder, &row, 1) != 1) {
                return 0;
            }
        }
        jpeg_finish_decompress(decoder);
        return 1;
    }
    const int components = decoder->output_components;
    JSAMPARRAY row = (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder), JPOOL_IMAGE,
                                                   decoder->output_width * components, 1);
    if (row == nullptr) {
        return 0;
    }
    const bool invertedCmyk = decoder->saw_Adobe_marker;
    while (decoder->output_scanline < decoder->output_height) {
        if (jpeg_read_scanlines(decoder, row, 1) != 1) {
            return 0;
        }
        const auto k = static_cast<std::int32_t>(decoder->output_scanline - 1);
        ConvertRow(row[0], image->RowAddress(k), image->Width(), components, invertedCmyk);
    }
    jpeg_finish_decompress(decoder);
    return 1;
}

// The decoder's errors end in errors' jump, its messages unprinted.
void SetQuietErrors(jpeg_decompress_struct& decoder, JpegErrorManager& errors)
{
    decoder.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = JpegErrorExit;
    errors.library.output_message = JpegSilentMessage;
    errors.library.emit_message = JpegNotice;
}

// read(decoder, file) on the file opened, with a decoder whose errors are
// quiet and end in errors' jump; then the decoder and the file released.
// 0 when the file cannot be opened, otherwise what read gives.
template <typename Read>
int WithQuietDecoder(const char* path, JpegErrorManager& errors, Read&& read)
{
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
        return 0;
    }
    jpeg_decompress_struct decoder {};
    SetQuietErrors(decoder, errors);
    const int result = read(decoder, file);
    if (!errors.decoderReleased) {
        jpeg_destroy_decompress(&decoder);
    }
    std::fclose(file);
    return result;
}

// Into the image, or row by row into the sink when there is one; with
// damagedFails, the first sign of damaged or missing data ends the read.
// outOfMemory, when given, tells whether a failed read ran out of memory.
int LoadJpegInto(const char* path, ColorImage* image, JpegFit* fit, PhotoRowSink* sink, bool damagedFails,
                 RowRange range = RowRange(), bool* outOfMemory = nullptr)
{
    JpegErrorManager errors {};
    errors.damagedFails = damagedFails;
    const int result = WithQuietDecoder(path, errors, [&](jpeg_decompress_struct& decoder, std::FILE* file) {
        return DecodeJpeg(&decoder, &errors, file, image, fit, sink, range);
    });
    if (outOfMemory != nullptr) {
        *outOfMemory = result == 0 && errors.library.msg_code == JERR_OUT_OF_MEMORY;
    }
    if (result == 0 && errors.damagedFails && image != nullptr) {
        image->Empty();
    }
    return result;
}

}  // namespace

int LoadJpegFitted(const char* path, ColorImage* image, JpegFit* fit)
{
    return image == nullptr ? 0 : LoadJpegInto(path, image, fit, nullptr, fit != nullptr && fit->damagedFails);
}

int LoadJpegRows(const char* path, PhotoRowSink& sink, std::int32_t firstRow, std::int32_t endRow)
{
    bool outOfMemory = false;
    const int loaded = LoadJpegInto(path, nullptr, nullptr, &sink, true, RowRange{firstRow, endRow}, &outOfMemory);
    if (loaded == 0 && outOfMemory) {
        throw std::bad_alloc();
    }
    return loaded;
}

int ReadJpegLayout(const char* path, std::int32_t& width, std::int32_t& height, bool& oneScan)
{
    JpegErrorManager errors {};
    return WithQuietDecoder(path, errors, [&](jpeg_decompress_struct& decoder, std::FILE* file) {
        if (setjmp(errors.jump) != 0) {
            return 0;
        }
        jpeg_create_decompress(&decoder);
        jpeg_stdio_src(&decoder, file);
        if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK) {
            return 0;
        }
        width = static_cast<std::int32_t>(decoder.image_width);
        height = static_cast<std::int32_t>(decoder.image_height);
        oneScan = jpeg_has_multiple_scans(&decoder) == FALSE;
        return 1;
    });
}

int LoadJpeg(const char* path, ColorImage* image)
{
    return LoadJpegFitted(path, image, nullptr);
}
