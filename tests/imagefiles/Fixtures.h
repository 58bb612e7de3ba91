// Image files made for the readers' tests and the fuzzers' seed corpora:
// BMP byte layouts assembled by hand, JPEG and PNG files made by the real
// encoders (libjpeg, libpng) in memory.
#pragma once

// The readers' tests write these into a temporary folder and count the
// descriptors a read leaves open.
#include "OpenDescriptors.h"
#include "TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A BMP file: 14-byte file header, an info header of infoSize bytes (40 for
// the classic header, 108 / 124 for V4 / V5), then the palette, then the rows
// at offBits (placed right after the palette when offBits is -1). The header
// names offBitsField instead when that is set, wherever the rows are.
struct BmpLayout {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t clrUsed = 0;
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    bool signature = true;
    std::int64_t offBits = -1;
    std::int64_t offBitsField = -1;  // written into the header instead, when set
    Bytes palette;  // raw entries: blue, green, red, reserved
    Bytes extra;    // bytes between the palette and the rows (bit-field masks)
    Bytes rows;     // raw pixel bytes as stored, bottom row first
};
Bytes MakeBmp(const BmpLayout& layout);

// An 8-bit-per-channel RGB picture, rows top-down.
struct RgbPicture {
    int width = 0;
    int height = 0;
    Bytes pixels;  // red, green, blue
    const std::uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};
// Four flat quadrants: red, green / blue, white (top-left, top-right /
// bottom-left, bottom-right).
RgbPicture Quadrants(int width, int height);

enum class JpegKind { Rgb, Grey, CmykAdobe, CmykPlain, Ycck };
struct JpegOptions {
    JpegKind kind = JpegKind::Rgb;
    bool progressive = false;
    int quality = 95;
    // The first component's sampling factors (colour files: 2 x 2 is 4:2:0,
    // 2 x 1 4:2:2, 1 x 2 4:4:0, 1 x 1 4:4:4), and a restart marker every
    // that many rows of blocks (0: none).
    int horizontalSampling = 2;
    int verticalSampling = 2;
    int restartRows = 0;
};
// Grey files take the red channel as the grey; CMYK files store the ink
// complement of red, green and blue with no black, so they show the same
// picture.
// app1, when not empty: an APP1 segment's payload (EXIF data) written after
// the header.
Bytes EncodeJpeg(const RgbPicture& picture, const JpegOptions& options, const Bytes& app1 = Bytes());
// A progressive colour file of exactly `scans` scans (4 to 190): the DC
// scan, then each component's AC coefficients in bands of one coefficient,
// the last band of each taking the rest.
Bytes EncodeJpegWithScans(const RgbPicture& picture, int scans);

// A picture decoded by libjpeg alone, with its default output: red, green,
// blue for colour files, one sample a pixel for grey ones.
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes samples;
};
bool DecodeJpegBare(const Bytes& file, DecodedJpeg& decoded);

struct PngLayout {
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colourType = 2;  // PNG_COLOR_TYPE_*
    bool interlaced = false;
    std::vector<std::uint8_t> palette;  // red, green, blue triples
    std::vector<std::uint8_t> transparency;
    std::vector<Bytes> rows;  // each row packed as the file stores it
};
Bytes EncodePng(const PngLayout& layout);

// A PNG assembled chunk by chunk, for headers no encoder would write: the
// signature, then each chunk with its length and CRC.
struct PngChunk {
    std::string type;  // four letters
    Bytes data;
};
Bytes AssemblePng(const std::vector<PngChunk>& chunks);
// The 13 bytes of an IHDR chunk (compression, filter and interlace 0).
Bytes PngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType);
// zlib's deflate of the bytes, at its strongest level.
Bytes Deflate(const Bytes& raw);
// The image data of a picture whose every row is filter byte 0 and
// rowBytes zero bytes, compressed as one stream.
Bytes ZeroImageData(std::uint32_t rowBytes, std::uint32_t height);

// The payload of an EXIF APP1 segment holding one Orientation entry in
// IFD0, laid out by hand: "Exif\0\0", a TIFF header in the byte order
// (little-endian "II" or big-endian "MM"), one entry of type SHORT.
Bytes ExifWithOrientation(std::uint16_t orientation, bool bigEndian = false);

// The file with the width and height of its first frame header (SOF0 to
// SOF2) replaced; the rest of the file is left as it was.
Bytes WithJpegSize(Bytes file, std::uint16_t width, std::uint16_t height);

// Named files for the fuzzers' seed corpora: every fixture the readers'
// tests load, good and bad.
struct NamedFile {
    std::string name;
    Bytes content;
};
std::vector<NamedFile> BmpSeeds();
std::vector<NamedFile> JpegSeeds();
std::vector<NamedFile> PngSeeds();
std::vector<NamedFile> GifSeeds();
std::vector<NamedFile> TiffSeeds();
std::vector<NamedFile> WebpSeeds();
// Made by cjxl (which must be installed), and headers laid out by hand.
std::vector<NamedFile> JxlSeeds();
// Made by heif-enc and avifenc (which must be installed).
std::vector<NamedFile> HeifSeeds();
std::vector<NamedFile> AvifSeeds();
