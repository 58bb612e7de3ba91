// Scoring kernels of the fast matcher. For a cell of 192 greys d (12 x 16,
// row by row) and a glyph mask of 192 bytes (0xFF where the glyph covers the
// pixel, else 0), each kernel gives, for the four levels L, the sum over the
// covered pixels of min(d, L). The matcher turns that into the exact score
//   S + L x pop - 2 x sum,  S = sum of d, pop = covered pixels,
// since |L - d| - d = L - 2 min(d, L).
#pragma once

#include <cstdint>

inline constexpr int kCellPixels = 192;

// sums[4 g + l] for glyph g and level index l.
using MatchKernel = void (*)(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount,
                             std::uint32_t* sums);

void MatchKernelPortable(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums);
void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums);
void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums);
