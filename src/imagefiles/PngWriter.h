// Writing a 24-bit image as a PNG file (the headless renderer's
// output and pictures for a person to look at).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class ColorImage;

// 1 when the whole image was written to the stream; 0 for an image that is
// not 24-bit or a write error. A picture of at most 256 colours is written
// with a palette (8 bits a pixel), any other as 8-bit RGB.
int SavePng(const ColorImage& image, std::FILE* file);

// A palette picture whose rows are drawn only when the writer needs them:
// draw(context, top, count, rows) fills picture rows top to top + count - 1
// with palette indices, width bytes a row, one row after another. It is
// called from several threads at once, for different rows, and may be
// asked for a row more than once; it must give the same bytes every time.
struct PaletteRows {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Red, green, blue of each of the colourCount (1 to 256) colours.
    const std::uint8_t* colours = nullptr;
    int colourCount = 0;
    void (*draw)(void* context, std::int32_t top, std::int32_t count, std::uint8_t* rows) = nullptr;
    void* context = nullptr;
};

// How the image data is compressed: zlib's level and strategy, and the one
// filter every row gets (PNG's filter types 0 to 4).
struct PngPacking {
    int level = 1;
    int strategy = 3;  // Z_RLE
    int filter = 2;    // up
};

// Writes the picture as an 8-bit palette PNG. The rows are drawn, filtered
// and compressed in bands of kPngBandRows rows on the worker threads
// (support/WorkerThreads.h), each band a deflate stream flushed to a byte
// boundary and joined into one zlib stream: the file is the same whatever
// the number of threads. 1 when the whole picture was written.
inline constexpr std::int32_t kPngBandRows = 16;
int SavePalettePng(const PaletteRows& picture, std::FILE* file, const PngPacking& packing = PngPacking());

// The same picture packed band by band, in any order and on any threads, as
// each band's rows can be drawn, and written once every band is packed:
// the same file as SavePalettePng's.
struct PackedBand;
class PalettePngBands {
public:
    PalettePngBands();
    ~PalettePngBands();
    PalettePngBands(const PalettePngBands&) = delete;
    PalettePngBands& operator=(const PalettePngBands&) = delete;

    // For the picture's rows (its colours are not used here): false when
    // the picture cannot be written or there is no memory for its bands.
    bool Begin(const PaletteRows& picture, const PngPacking& packing);
    std::int32_t Count() const { return count_; }
    // Draws, filters and compresses band b (rows b x kPngBandRows on):
    // different bands may be packed on different threads at once.
    void Pack(std::int32_t band);
    // Whether a band could not be packed (no memory for it): once every
    // band was given to Pack.
    bool Failed() const;
    // Writes the file with the picture's colours as given now. 1 when
    // every band was packed and the whole file was written.
    int Write(std::FILE* file, const std::uint8_t* colours, int colourCount) const;

private:
    PaletteRows picture_;
    PngPacking packing_;
    std::int32_t count_ = 0;
    std::unique_ptr<PackedBand[]> bands_;
};
