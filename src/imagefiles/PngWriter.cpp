// libpng writing, with the library's long jump caught in a frame that holds
// nothing with a destructor. A picture of at most 256 colours, as a mosaic
// of green glyphs on black is, is written with a palette: a third of the
// data to compress, and the same pixels.
#include "imagefiles/PngWriter.h"

#include "imaging/ColorImage.h"
#include "support/ZeroedBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <zlib.h>

namespace {

constexpr int kMaxPaletteColours = 256;
constexpr std::uint32_t kNoColour = 0xFFFFFFFF;
constexpr std::size_t kSlots = 1024;  // open addressing for 256 colours

[[noreturn]] void PngWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

// The picture's colours, when there are no more than 256 of them.
struct Palette {
    std::uint32_t keys[kSlots];
    std::uint8_t slotIndex[kSlots];
    png_color colours[kMaxPaletteColours];
    int count = 0;

    Palette() { std::memset(keys, 0xFF, sizeof keys); }

    // The colour's index, added when new; -1 once a 257th colour appears.
    int IndexOf(std::uint32_t key)
    {
        std::size_t slot = (key * 2654435761u) >> 22;  // top 10 bits of the product
        while (keys[slot] != kNoColour) {
            if (keys[slot] == key) {
                return slotIndex[slot];
            }
            slot = (slot + 1) % kSlots;
        }
        if (count == kMaxPaletteColours) {
            return -1;
        }
        keys[slot] = key;
        slotIndex[slot] = static_cast<std::uint8_t>(count);
        colours[count] = png_color{static_cast<png_byte>(key >> 16), static_cast<png_byte>(key >> 8),
                                   static_cast<png_byte>(key)};
        return count++;
    }
};

inline std::uint32_t KeyOf(const std::uint8_t* bgr)
{
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

// Indexes every pixel into indices (width x height bytes); false when the
// picture has more than 256 colours. Once black has its index, four black
// pixels (12 bytes) are taken at once, and a black pixel needs no look-up:
// a mosaic is mostly black.
bool IndexPixels(const ColorImage& image, Palette& palette, std::uint8_t* indices)
{
    constexpr int kGroup = 4;
    std::uint32_t lastKey = kNoColour;
    int lastIndex = 0;
    int black = -1;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* in = image.RowAddress(y);
        std::uint8_t* out = indices + static_cast<std::size_t>(y) * image.Width();
        std::int32_t x = 0;
        while (x < image.Width()) {
            if (black >= 0 && x + kGroup <= image.Width()) {
                std::uint64_t first = 0;
                std::uint32_t second = 0;
                std::memcpy(&first, in + 3 * x, sizeof first);
                std::memcpy(&second, in + 3 * x + sizeof first, sizeof second);
                if ((first | second) == 0) {
                    std::memset(out + x, black, kGroup);
                    x += kGroup;
                    continue;
                }
            }
            const std::int32_t end = x + kGroup < image.Width() ? x + kGroup : image.Width();
            for (; x < end; ++x) {
                const std::uint32_t key = KeyOf(in + 3 * x);
                if (key == 0 && black >= 0) {
                    out[x] = static_cast<std::uint8_t>(black);
                    continue;
                }
                if (key != lastKey) {
                    lastIndex = palette.IndexOf(key);
                    if (lastIndex < 0) {
                        return false;
                    }
                    lastKey = key;
                    if (key == 0) {
                        black = lastIndex;
                    }
                }
                out[x] = static_cast<std::uint8_t>(lastIndex);
            }
        }
    }
    return true;
}

int WriteRows(png_structp png, png_infop info, std::FILE* file, const ColorImage* image, png_bytep row,
              const Palette* palette, const std::uint8_t* indices)
{
    if (setjmp(png_jmpbuf(png))) {
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->Width()), static_cast<png_uint_32>(image->Height()), 8,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_set_PLTE(png, info, palette->colours, palette->count);
    }
    // Fast compression: one fixed filter instead of libpng's per-row trial
    // of all five, and run-length matching, which suits a mosaic's long
    // black runs; the picture is written once and looked at, not archived.
    // The filter is "up": a glyph's strokes repeat from row to row, so the
    // differences are mostly zero runs, and a mosaic compresses in two
    // thirds of the time to a fifth less than unfiltered.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < image->Height(); ++y) {
        if (palette != nullptr) {
            png_write_row(png, indices + static_cast<std::size_t>(y) * image->Width());
            continue;
        }
        const std::uint8_t* in = image->RowAddress(y);
        for (std::int32_t x = 0; x < image->Width(); ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

int SavePng(const ColorImage& image, std::FILE* file)
{
    if (file == nullptr || image.Depth() != 24 || image.Storage() == nullptr) {
        return 0;
    }
    const std::size_t pixels = static_cast<std::size_t>(image.Width()) * image.Height();
    auto* palette = new (std::nothrow) Palette;
    // A block of its own: a screen's worth of indices is filled in one call
    // rather than faulted in a page at a time.
    auto* indices = static_cast<std::uint8_t*>(AllocateZeroedBlock(pixels));
    const bool indexed = palette != nullptr && indices != nullptr && IndexPixels(image, *palette, indices);
    auto* row = static_cast<png_bytep>(std::malloc(static_cast<std::size_t>(image.Width()) * 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int result = info != nullptr && row != nullptr
                           ? WriteRows(png, info, file, &image, row, indexed ? palette : nullptr, indices)
                           : 0;
    if (png != nullptr) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    std::free(row);
    ReleaseZeroedBlock(indices, pixels);
    delete palette;
    return result != 0 && std::fflush(file) == 0 && std::ferror(file) == 0 ? 1 : 0;
}
