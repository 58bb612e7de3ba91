// Loading photos: the reader is chosen by the file's extension alone.
#pragma once

#include "imagefiles/PictureLimits.h"

#include <cstdint>
#include <string>

class ColorImage;

// Empties the photo, then loads the file into it through the reader of its
// extension ("JPG", "PNG" or "BMP" in any letter case). 1 when the photo
// holds the picture; 0 for any other extension (nothing is opened) and for
// every failure of the reader.
int LoadImageFile(const char* path, ColorImage& photo);

// Always a 24-bit image: colour, grey (expanded) and CMYK/YCCK (converted).
int LoadJpeg(const char* path, ColorImage* image);
// The same for a picture to be shown whole on maxWidth x maxHeight: decoded
// at the largest DCT reduction (1/2, 1/4, 1/8) that still leaves at least
// the size it is finally scaled to, its EXIF orientation (1 to 8) read into
// orientation. The image is as stored: not yet turned.
// With damagedFails, a file whose data ends early or is corrupt (libjpeg
// warns and fills the rest with grey) fails instead of giving that picture.
struct JpegFit {
    int maxWidth = 0;
    int maxHeight = 0;
    int orientation = 1;
    bool damagedFails = false;
};
int LoadJpegFitted(const char* path, ColorImage* image, JpegFit* fit);

// Takes a picture's rows as they are decoded, so that a caller that needs
// only what it makes of them never holds the whole picture.
class PhotoRowSink {
public:
    virtual ~PhotoRowSink() = default;
    // The picture's size, before its first row; false abandons the read.
    virtual bool Begin(std::int32_t width, std::int32_t height) = 0;
    // Where row y may be decoded to (width x 3 bytes, until its Row call
    // ends), or null for the reader's own buffer. Asked just before the row
    // is decoded; the reader may use its own buffer all the same.
    virtual std::uint8_t* RowBuffer(std::int32_t) { return nullptr; }
    // Row y (top row first, each once, in order): width pixels of blue,
    // green, red, valid during the call only.
    virtual void Row(std::int32_t y, const std::uint8_t* bgr) = 0;
};
// A JPEG decoded as LoadJpeg decodes it, its rows given to the sink instead
// of kept. 1 when every row was given; 0 for any failure, possibly after
// some rows. With a range, only rows firstRow to endRow - 1 are given, each
// as a whole read gives it; the rows before are passed over (their data is
// still read and checked), those after are not read. Several reads of one
// file may run at once, each with its own sink. Throws std::bad_alloc when
// the decoder runs out of memory.
int LoadJpegRows(const char* path, PhotoRowSink& sink, std::int32_t firstRow = 0, std::int32_t endRow = INT32_MAX);
// The picture's size as the header gives it, and whether its data is one
// scan (a baseline file, whose rows can be decoded from any point after
// passing over the ones before) rather than several (progressive). 1 when
// the header could be read.
int ReadJpegLayout(const char* path, std::int32_t& width, std::int32_t& height, bool& oneScan);
// Depth after the colour type: grey at its bit depth (1, 4, 8, 16) with a
// grey palette, RGB as 24 bits (16-bit samples reduced), palette as 8 bits.
// Alpha and 2-bit grey are refused.
int LoadPng(const char* path, ColorImage* image);
// The same, orientation getting the EXIF orientation (1 to 8) of the file's
// eXIf chunk, 1 when it has none (or when the read fails). The image is as
// stored: not yet turned.
int LoadPngWithOrientation(const char* path, ColorImage* image, int* orientation);

// The reader a path's extension chooses: "JPG", "PNG" or "BMP" (the
// extension upper-cased, its "." removed), or an empty text for any other.
std::string ImageFileKind(const char* path);

// The extension of a path: the text from the last "." of the file-name part
// on, "." included, at most kMaxExtensionBytes bytes; empty without ".".
inline constexpr int kMaxExtensionBytes = 255;
void PathExtension(const char* path, char (&extension)[kMaxExtensionBytes + 1]);
