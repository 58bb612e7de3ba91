// Pictures and files for the GIF, TIFF and WebP readers' tests: GIF files
// written by giflib's encoder and TIFF files by libtiff's, each laid out
// as the test asks (frames, colour maps, sample formats, compressions,
// pages).
#pragma once

#include "Fixtures.h"

// A picture with smooth gradients, flat areas and sharp edges, so that
// lossy encoders keep it close and a shifted, mirrored or mixed-up picture
// is far from it. variant makes a different picture of the same size.
RgbPicture Scene(int width, int height, int variant = 0);

// A GIF file through giflib's encoder (GIF89a). Colour maps are red,
// green, blue triples, their entry count a power of two from 2 to 256.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    Bytes localMap;        // none when empty
    int transparent = -1;  // a Graphics Control Extension before the frame when 0 to 255
    Bytes indices;         // width x height, rows top-down
};
struct GifLayout {
    int screenWidth = 1;
    int screenHeight = 1;
    Bytes globalMap;  // none when empty
    std::vector<GifFrame> frames;
};
Bytes EncodeGif(const GifLayout& layout);
// The offset of the first image descriptor (its ',' separator), found by
// walking the file's blocks; 0 when there is none.
std::size_t FirstGifFrameAt(const Bytes& file);
// A frame of the picture with a palette of its own: the picture's colours
// must number 256 or fewer. The map gets 256 entries.
GifFrame GifFrameOf(const RgbPicture& picture);

// A TIFF page through libtiff's encoder. Samples are given one value per
// sample (0 to 255 for 8 bits, 0 to 65535 for 16), pixel after pixel, rows
// top-down; palette pages give indices and a colour map of 2^bits entries
// for each of red, green, blue (16-bit values, as TIFF stores them).
struct TiffPage {
    int width = 1;
    int height = 1;
    int samplesPerPixel = 3;
    int bitsPerSample = 8;
    int photometric = 2;          // PHOTOMETRIC_*
    int extraSample = -1;         // EXTRASAMPLE_* of the last sample, when 0 or more
    int orientation = 0;          // the Orientation tag, written when 1 to 8
    int compression = 1;          // COMPRESSION_*
    int rowsPerStrip = 0;         // libtiff's default when 0
    int tileSide = 0;             // tiled, of tileSide x tileSide tiles, when above 0
    std::vector<std::uint16_t> samples;
    std::vector<std::uint16_t> colourMap;  // red entries, then green, then blue
};
Bytes EncodeTiff(const std::vector<TiffPage>& pages);
// An 8-bit RGB page of the picture.
TiffPage TiffPageOf(const RgbPicture& picture);
