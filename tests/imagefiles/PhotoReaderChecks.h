// What the HEIF and AVIF readers' tests share besides the checks of every
// stream reader: pictures to encode and compare with, and the few box edits
// of ISO base media files (HEIF, AVIF) that no encoder makes.
#pragma once

#include "EncoderTools.h"
#include "Fixtures.h"
#include "PhotoChecks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

class ColorImage;

// Smooth gradients and soft shapes, as a photo's content compresses.
RgbPicture SmoothPicture(int width, int height);
// One colour all over.
RgbPicture FlatPicture(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The mean absolute difference of the 24-bit image's samples from the
// picture drawn over black by alpha (one byte a pixel), or 255 when their
// sizes differ.
double MeanDifferenceOverBlack(const ColorImage& image, const RgbPicture& picture, const Bytes& alpha);

// A 16-bit RGB PNG: samples red, green, blue a pixel, rows top-down.
Bytes Png16(int width, int height, const std::vector<std::uint16_t>& samples);
// The picture as a 16-bit PNG, each sample v as v x 257.
Bytes Png16OfPicture(const RgbPicture& picture);

// The offsets of every box of that type (four letters) in the file, found
// by its type and a size that fits.
std::vector<std::size_t> FindBoxes(const Bytes& file, const char* type);
// The file with the width and height of every 'ispe' box replaced.
Bytes WithIspe(Bytes file, std::uint32_t width, std::uint32_t height);
// Where the payload of the top-level 'mdat' box lies: offset and size.
std::pair<std::size_t, std::size_t> MdatPayload(const Bytes& file);
// The file with count bytes from offset on inverted.
Bytes WithBytesFlipped(Bytes file, std::size_t offset, std::size_t count);
