// What the tests of the readers that take a stream check a read with: a reader
// run on a file as the program runs it, and the picture it gives compared
// with the one the file was made from.
#pragma once

#include "Fixtures.h"

#include <cstdio>

class ColorImage;

// The mean absolute difference per sample between a 24-bit image and a
// picture; 255 when they are not the same size.
double MeanDifference(const ColorImage& image, const RgbPicture& picture);
double MeanDifference(const RgbPicture& a, const RgbPicture& b);
// The picture of a 24-bit image (an empty picture for any other image).
RgbPicture PictureOf(const ColorImage& image);

// Writes the file into a temporary folder, opens it with
// OpenFileForReading and hands the stream to the reader; the stream is
// closed after. Fails the test when the reader leaves a descriptor open.
using PhotoLoader = int (*)(std::FILE*, ColorImage&, int&);
using PhotoSizeReader = int (*)(std::FILE*, std::int32_t&, std::int32_t&);
int LoadThrough(PhotoLoader loader, const Bytes& file, ColorImage& image, int& orientation);
int SizeThrough(PhotoSizeReader reader, const Bytes& file, std::int32_t& width, std::int32_t& height);

// The file cut to its first `size` bytes.
Bytes Truncated(const Bytes& file, std::size_t size);
