// Scoring kernels of the fast matcher. A cell's greys d and each glyph's
// mask (0xFF where the glyph covers the pixel, else 0) come packed: only the
// pixels that some glyph of the set covers, in the same order for the cell
// and every mask, then zero padding up to a multiple of 32 bytes. Pixels no
// glyph covers add nothing to any sum, so leaving them out changes none.
// For the four levels L each kernel gives the sum over the covered pixels
// of min(d, L); the matcher turns that into the exact score
//   S + L x pop - 2 x sum,  S = sum of d over the whole cell, pop = covered pixels,
// since |L - d| - d = L - 2 min(d, L).
#pragma once

#include <cstdint>

inline constexpr int kCellPixels = 192;
// Packed lengths are multiples of this, up to kCellPixels.
inline constexpr int kPackedStep = 32;

// sums[4 g + l] for glyph g and level index l; length is the packed length
// in bytes of the cell and of each glyph's mask.
using MatchKernel = void (*)(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                             std::uint32_t* sums);

void MatchKernelPortable(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                         std::uint32_t* sums);
void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums);
void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums);
