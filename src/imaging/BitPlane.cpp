// The 1-bit raster under the glyph masks and the colour images.
#include "imaging/BitPlane.h"

#include "support/CheckedSize.h"
#include "support/ZeroedBlock.h"

#include <cstdlib>
#include <cstring>

// Owns one block of packed bits together with its size and an inclusive bounds rectangle. Create
// sets them together once it has a block, Empty resets them together, and the bit accessors check
// the block pointer and the rectangle before they touch memory. Empty works out the byte count for
// the release from stride and height, so those two must keep Create's values while the block is
// held.
BitPlane::~BitPlane()
{
    Empty();
}

int BitPlane::Create(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1) {
        return 0;
    }
    const std::int32_t stride = static_cast<std::int32_t>((std::int64_t{width} + 7) / 8);
    std::uint64_t bytes = 0;
    const bool sized = CheckedMultiply(static_cast<std::uint64_t>(height), static_cast<std::uint64_t>(stride),
                                       kMaxSigned32, bytes);
    std::uint8_t* storage = nullptr;
    // Only the byte count has to match, not the shape: a 12 x 16 plane holds 2 x 16 = 32 bytes, so
    // a 32 x 8 plane of 4 x 8 bytes takes over its block.
    if (sized && storage_ != nullptr && bytes == static_cast<std::uint64_t>(height_) * stride_) {
        // The same number of bytes: the old block, cleared, serves; a new
        // screen-size block would cost its page faults again.
        storage = storage_;
        // Detached here so that Empty does not release the block about to be reused.
        storage_ = nullptr;
        std::memset(storage, 0, bytes);
    }
    Empty();
    if (!sized) {
        return 0;
    }
    if (storage == nullptr) {
        storage = static_cast<std::uint8_t*>(AllocateZeroedBlock(bytes));
    }
    if (storage == nullptr) {
        return 0;
    }
    storage_ = storage;
    width_ = width;
    height_ = height;
    stride_ = stride;
    left_ = 0;
    top_ = 0;
    right_ = width - 1;
    bottom_ = height - 1;
    return 1;
}

void BitPlane::Empty()
{
    ReleaseZeroedBlock(storage_, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_));
    storage_ = nullptr;
    width_ = 0;
    height_ = 0;
    stride_ = 0;
    left_ = 0;
    top_ = 0;
    // A right edge below the left one makes InBounds fail for every point.
    right_ = -1;
    bottom_ = -1;
}

void BitPlane::SetBit(std::int32_t x, std::int32_t y, int value)
{
    if (storage_ == nullptr || !InBounds(x, y)) {
        return;
    }
    std::uint8_t& byte = storage_[static_cast<std::size_t>(y) * stride_ + x / 8];
    // For x = 10 the byte is 1 and the mask 0x80 >> 2 = 0x20.
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
    if (value == 1) {
        byte |= mask;
    } else {
        byte &= static_cast<std::uint8_t>(~mask);
    }
}

int BitPlane::TestBit(std::int32_t x, std::int32_t y) const
{
    if (storage_ == nullptr || !InBounds(x, y)) {
        return 0;
    }
    const std::uint8_t byte = storage_[static_cast<std::size_t>(y) * stride_ + x / 8];
    return (byte & (0x80u >> (x % 8))) != 0 ? 1 : 0;
}
