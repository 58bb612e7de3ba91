// JPEG XL test files: pictures made by cjxl from inputs the fixtures write
// (PNG, PAM, PGM, a two-frame GIF), and codestream headers laid out bit by
// bit for sizes no encoder would write.
#pragma once

#include "Fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture like a photo's: smooth gradients and waves in every channel,
// with a little fine detail, so that a lossy encoder has something to lose.
RgbPicture PhotoLikePicture(int width, int height);

// The netpbm files of a picture: PAM (RGB, or RGB_ALPHA when alpha is not
// empty), and PGM of its red channel.
Bytes PamOfPicture(const RgbPicture& picture, const Bytes& alpha = Bytes());
Bytes PgmOfRed(const RgbPicture& picture);

// A GIF of two frames of the same size over a palette of at most 16
// colours, made by giflib's gifbuild: each frame one palette index a pixel,
// rows top-down.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> palette;  // red, green, blue triples
    Bytes first;
    Bytes second;
};
Bytes TwoFrameGif(const GifFrames& frames);

// cjxl's file of an input file (named inName, whose extension tells cjxl
// its format), with the options after the paths ("-d", "0").
Bytes EncodeJxl(const Bytes& input, const std::string& inName, const std::vector<std::string>& options);

// A bare codestream that starts as every JPEG XL picture does: the
// signature, a size header of width x height, image metadata all at their
// defaults, then padding bytes of zero. Its header reads; its picture
// does not.
Bytes JxlCodestreamHeader(std::uint32_t width, std::uint32_t height, std::size_t padding = 64);
// The codestream inside the container format: the signature box, the file
// type box, then one box of the type ("jxlc" for a whole codestream, "jxlp"
// for a part, which gets its 4-byte index as the last part). boxSize, when
// not 0, is written as the box's size in place of its true size, in the
// 64-bit form when it needs more than 32 bits.
Bytes JxlContainer(const Bytes& codestream, const std::string& type, std::uint64_t boxSize = 0);

// The sRGB transfer function both ways, on light from 0 (black) to 1
// (white), samples of 0 to 255.
double SrgbToLinear(std::uint8_t sample);
std::uint8_t LinearToSrgb(double light);
// A 16-bit PNG of the picture in an HDR transfer, its white shown at
// whiteNits: PQ (SMPTE ST 2084), or HLG (BT.2100, on a 1000-nit display,
// the system gamma taken channel by channel), in sRGB primaries or in
// BT.2020's.
enum class HdrTransfer { Pq, Hlg };
Bytes HdrPngOfPicture(const RgbPicture& picture, double whiteNits, HdrTransfer transfer, bool rec2020);
