// The mosaic's alphabet: 104 single-byte codes, each with the 12 x 16 mask
// of the pixels it covers when stamped in the Gothic face.
//
// Mask bit (k, j) stands for the pixel (X - 1 + k, Y + j) of a stamping at
// (X, Y): the mask begins one pixel left of the stamping position, on its
// row, which is why the reveal stamps a chosen glyph one pixel right of the
// cell's left edge.
#pragma once

#include "imaging/BitPlane.h"

#include <cstdint>

inline constexpr int kGlyphSlots = 128;
inline constexpr int kMaskWidth = 12;
inline constexpr int kMaskHeight = 16;

struct GlyphAtlas {
    std::uint8_t codes[256] = {};
    int count = 0;
    BitPlane masks[kGlyphSlots];
};

enum class AtlasOrigin { Built, Cached };

// Fills the codes in their fixed order, the count and masks 0 to count - 1;
// slots beyond stay empty. A mask that cannot be made stays empty or clear.
// The masks come from the on-disk cache when it holds them for the current
// font (GlyphAtlasCache.h), else they are stamped and the cache written.
AtlasOrigin BuildGlyphAtlas(GlyphAtlas& atlas);
// Always stamped, the cache neither read nor written.
void StampGlyphAtlas(GlyphAtlas& atlas);
