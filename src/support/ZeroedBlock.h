// Zeroed blocks for pixel planes. A plane of a screen's size is faulted in
// page by page as it is first written: some six hundred faults for a
// 1024 x 768 picture of 24 bits, slower than decoding it. On Linux a block
// of 256 KB or more is a mapping of its own, zero as the kernel gives it and
// filled in one call; one of 2 MB or more starts on a 2 MB boundary and its
// whole 2 MB spans are offered for huge pages, each faulted in at once.
// Smaller blocks, and every block elsewhere, are ordinary memory.
#pragma once

#include <cstddef>
#include <type_traits>

// How a block's own mapping comes in: all at once when it is made, for a
// block written whole soon after on the same thread; or page by page as it
// is first written, for one written bit by bit, or on other threads.
enum class BlockPages { AtOnce, AsWritten };

// bytes zeroed bytes, or nullptr when there is no memory for them.
void* AllocateZeroedBlock(std::size_t bytes, BlockPages pages = BlockPages::AtOnce);

// Gives back a block from AllocateZeroedBlock, with the size it was asked
// for; nullptr is ignored.
void ReleaseZeroedBlock(void* block, std::size_t bytes);

// An array of count values of T (plain data) in a zeroed block, given back
// with the array.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    ZeroedArray() = default;
    ~ZeroedArray() { Release(); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    // False, the array left empty, when there is no memory for count values.
    bool Allocate(std::size_t count, BlockPages pages = BlockPages::AtOnce)
    {
        Release();
        if (count == 0) {
            return true;
        }
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            return false;
        }
        values_ = static_cast<T*>(AllocateZeroedBlock(count * sizeof(T), pages));
        count_ = values_ != nullptr ? count : 0;
        return values_ != nullptr;
    }

    void Release()
    {
        ReleaseZeroedBlock(values_, count_ * sizeof(T));
        values_ = nullptr;
        count_ = 0;
    }

    std::size_t size() const { return count_; }
    T* data() { return values_; }
    const T* data() const { return values_; }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }

private:
    T* values_ = nullptr;
    std::size_t count_ = 0;
};
