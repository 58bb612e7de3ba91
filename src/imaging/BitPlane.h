// A 1-bit raster: rows top-down, (width + 7) / 8 bytes a row, the leftmost
// pixel in the most significant bit, with an inclusive bounds rectangle that
// limits every bit access. The glyph masks are 12 x 16 planes, and
// ColorImage reuses the plane's storage as its pixel buffer.
#pragma once

#include <cstdint>

class BitPlane {
public:
    BitPlane() = default;
    ~BitPlane();
    BitPlane(const BitPlane&) = delete;
    BitPlane& operator=(const BitPlane&) = delete;

    // A new, zero-filled storage of width x height bits. Refused with the
    // plane untouched for a width or height below 1; refused with the plane
    // left empty when the byte count leaves the signed 32-bit range or memory
    // runs out.
    int Create(std::int32_t width, std::int32_t height);
    void Empty();
    // A value of exactly 1 sets the bit, any other value clears it.
    void SetBit(std::int32_t x, std::int32_t y, int value);
    int TestBit(std::int32_t x, std::int32_t y) const;
    std::uint8_t* Storage() { return storage_; }
    const std::uint8_t* Storage() const { return storage_; }

    std::int32_t PlaneWidth() const { return width_; }
    std::int32_t PlaneHeight() const { return height_; }
    std::int32_t PlaneStride() const { return stride_; }

private:
    bool InBounds(std::int32_t x, std::int32_t y) const
    {
        return x >= left_ && x <= right_ && y >= top_ && y <= bottom_;
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    std::uint8_t* storage_ = nullptr;
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t right_ = -1;
    std::int32_t bottom_ = -1;
};
