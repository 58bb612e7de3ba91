// A device-independent colour image on top of a BitPlane's storage.
//
// Depth 1, 3, 4, 8, 16, 24 or 48 bits per pixel; rows padded to 4 bytes and
// stored bottom-up (picture row y begins at byte (height - 1 - y) x stride),
// 24-bit pixels stored blue, green, red. The image carries a 256-entry palette
// in the layout of a BMP palette (blue, green, red, reserved) and three
// channel lookup tables for the fade. Coordinates count from the top-left
// pixel. Every operation is silent: a refused request returns 0 (or nullptr)
// and changes nothing unless stated.
#pragma once

#include "imaging/BitPlane.h"

#include <cstdint>

class ColorImage : public BitPlane {
public:
    static constexpr int kPaletteEntries = 256;
    static constexpr int kPaletteEntryBytes = 4;

    ColorImage();
    ~ColorImage();

    // Creates a zero-filled (black) image. Refused with the image untouched
    // for a depth outside 1, 3, 4, 8, 16, 24, 48; refused with the image left
    // empty for a width or height below 1, for sizes that leave the signed
    // 32-bit range and for exhausted memory. Depth 16 and above set the
    // palette count to 0; smaller depths keep the palette as it is.
    int Create(std::int32_t width, std::int32_t height, std::int32_t depth);
    // Frees the pixels; the palette and the channel tables stay.
    void Empty();

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Depth() const { return depth_; }
    std::int32_t Stride() const { return stride_; }

    // First byte of picture row y, or nullptr.
    std::uint8_t* RowAddress(std::int32_t y);
    const std::uint8_t* RowAddress(std::int32_t y) const;
    // Byte of pixel (x, y) of an 8-bit image, or nullptr. The row continues
    // contiguously to the right up to the last pixel.
    std::uint8_t* PixelAddress8(std::int32_t x, std::int32_t y);
    const std::uint8_t* PixelAddress8(std::int32_t x, std::int32_t y) const;

    // Leaves the outputs untouched unless the image is a 24-bit image with
    // storage; then they are 0 for a point outside the image.
    int GetPixel24(std::int32_t x, std::int32_t y, int& red, int& green, int& blue) const;
    int SetPixel24(std::int32_t x, std::int32_t y, int red, int green, int blue);
    int SetPixel8(std::int32_t x, std::int32_t y, int value);
    // Palette index nearest in squared RGB distance, the lowest index among
    // equals; -1 when the palette count is below 1.
    int NearestPaletteIndex(int red, int green, int blue) const;
    // 8-bit: the nearest palette index; 24-bit: the colour itself.
    int SetColor(std::int32_t x, std::int32_t y, int red, int green, int blue);

    int SetPaletteEntry(int index, int red, int green, int blue);
    int PaletteCount() const { return paletteCount_; }
    // Counts outside 0 to 256 are refused.
    int SetPaletteCount(int count);
    // kPaletteEntries entries of kPaletteEntryBytes: blue, green, red, reserved.
    std::uint8_t* PaletteStorage() { return palette_; }
    const std::uint8_t* PaletteStorage() const { return palette_; }

    // table[i] = (i - offset) x factor, clamped to 0..255 and truncated.
    void BuildChannelTables(int redOffset, double redFactor, int greenOffset, double greenFactor, int blueOffset,
                            double blueFactor);
    // Maps the stride / 3 byte triples of picture row y through the tables
    // (blue, green, red), padding included.
    void ApplyChannelTables(std::int32_t y);
    const std::uint8_t* RedTable() const { return redTable_; }
    const std::uint8_t* GreenTable() const { return greenTable_; }
    const std::uint8_t* BlueTable() const { return blueTable_; }
    // The m with table[i] = (i x m) >> 16 for all three tables, or 0 when
    // the tables are not one such table.
    std::uint32_t TableMultiplier() const { return tableMultiplier_; }

    // 24-bit only; x1 and x2 in either order, clipped to the image.
    void FillSpan(std::int32_t x1, std::int32_t x2, std::int32_t y, int red, int green, int blue);
    void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int red, int green, int blue);
    int SwapRedBlue(std::int32_t x1, std::int32_t x2, std::int32_t y);

private:
    bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

    std::int32_t depth_ = 0;
    std::int32_t stride_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint8_t redTable_[256] = {};
    std::uint8_t greenTable_[256] = {};
    std::uint8_t blueTable_[256] = {};
    // When the three tables are one and the same table[i] = (i x m) >> 16,
    // the multiplier m (1 to 65535), so that rows can be mapped with SIMD
    // multiplications instead of lookups; 0 otherwise.
    std::uint32_t tableMultiplier_ = 0;
    int paletteCount_ = kPaletteEntries;
    std::uint8_t palette_[kPaletteEntries * kPaletteEntryBytes] = {};
};
