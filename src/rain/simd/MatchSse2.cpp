// The kernel with SSE2, the baseline of x86-64: 16 bytes an instruction,
// min with pminub, the mask with pand and the sum with psadbw.
#include "rain/simd/MatchKernels.h"

#include "rain/GlyphMatcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>

void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    constexpr int kVectors = kCellPixels / 16;
    __m128i clipped[kLevelCount][kVectors];
    for (int k = 0; k < kVectors; ++k) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16 * k));
        for (int l = 0; l < kLevelCount; ++l) {
            clipped[l][k] = _mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(kLevels[l])));
        }
    }
    const __m128i zero = _mm_setzero_si128();
    // Four named accumulators and fully unrolled loops keep everything in
    // registers.
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * kCellPixels;
        __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
#pragma GCC unroll 12
        for (int k = 0; k < kVectors; ++k) {
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 16 * k));
            acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_and_si128(m, clipped[0][k]), zero));
            acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_and_si128(m, clipped[1][k]), zero));
            acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_and_si128(m, clipped[2][k]), zero));
            acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(_mm_and_si128(m, clipped[3][k]), zero));
        }
        const auto total = [](__m128i acc) {
            return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc))));
        };
        sums[4 * g] = total(acc0);
        sums[4 * g + 1] = total(acc1);
        sums[4 * g + 2] = total(acc2);
        sums[4 * g + 3] = total(acc3);
    }
}

#else

void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    MatchKernelPortable(cell, masks, glyphCount, sums);
}

#endif
