// What of the canvas the window has yet to be sent, and what of it is known
// to be black, in blocks of 16 pixels of one row. A tick that draws marks
// the pixels it may have written; the fade maps only the blocks that are not
// known black (black stays black under the fade tables) and can send them
// to the surface in the same pass; a present sends only the pending blocks.
// The surface then shows exactly what presenting the whole canvas would.
#pragma once

#include <cstdint>
#include <vector>

class ColorImage;
class Surface;

class FrameBlocks {
public:
    static constexpr int kBlockPixels = 16;
    // Rows the fade's surface record joins into one rectangle.
    static constexpr int kBandRows = 8;

    // For a canvas of width x height: every block pending, none known black.
    void Reset(int width, int height);
    bool Fits(const ColorImage& canvas) const;
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The pixels of (left, top, width, height), clipped, may have changed:
    // pending, and no longer known black.
    void MarkDrawn(int left, int top, int width, int height);
    void MarkAllPending();
    bool AnyPending() const { return anyPending_; }
    bool Pending(int x, int y) const { return Test(pending_, x, y); }
    bool KnownBlack(int x, int y) const { return Test(black_, x, y); }

    // Marks known black every block whose pixels are all zero on the canvas,
    // and no other; the second form looks at the blocks that (left, top,
    // width, height) touches.
    void FindBlack(const ColorImage& canvas);
    void FindBlack(const ColorImage& canvas, int left, int top, int width, int height);

    // One fade step of the canvas through its channel tables, bit for bit
    // the mapping of every byte: blocks known black are left alone. With a
    // surface, the faded blocks are also presented (in the same pass where
    // the surface is a 32-bit one of at least the canvas's size), and so is
    // everything else pending; without one they become pending.
    void Fade(ColorImage& canvas, Surface* surface);

    // Sends the pending blocks of the canvas to the surface, as
    // PresentImage(surface, canvas, 0, 0, its width, its height) would, and
    // clears them.
    void Present(Surface* surface, const ColorImage& canvas);

private:
    bool Test(const std::vector<std::uint64_t>& bits, int x, int y) const;
    std::uint64_t* Row(std::vector<std::uint64_t>& bits, int y)
    {
        return bits.data() + static_cast<std::size_t>(y) * words_;
    }
    // Bits of the blocks that exist in word w of a row.
    std::uint64_t WordMask(int w) const;
    // A rectangle clipped to the frame: its rows and the blocks its columns
    // touch. False when nothing of it is inside.
    struct BlockSpan {
        int top, bottom;                // rows top to bottom - 1
        int firstBlock, lastBlock;
    };
    bool Clip(int left, int top, int width, int height, BlockSpan& span) const;
    void FadeWithTables(ColorImage& canvas);

    int width_ = 0;
    int height_ = 0;
    int blocks_ = 0;  // blocks a row
    int words_ = 0;   // 64-bit words a row
    bool anyPending_ = false;
    std::vector<std::uint64_t> pending_;
    std::vector<std::uint64_t> black_;
    // The fade's columns faded in each band of kBandRows rows, kept from
    // tick to tick.
    struct BandDamage {
        int left, right;
        bool faded;
    };
    std::vector<BandDamage> bandDamage_;
};
