// The kernel with AVX2: 32 bytes an instruction, so a cell is six vectors.
// Built with -mavx2 and only called where the processor reports AVX2.
#include "rain/simd/MatchKernels.h"

#include "rain/GlyphMatcher.h"

#if defined(__AVX2__)
#include <immintrin.h>

void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    constexpr int kVectors = kCellPixels / 32;
    __m256i clipped[kLevelCount][kVectors];
    for (int k = 0; k < kVectors; ++k) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + 32 * k));
        for (int l = 0; l < kLevelCount; ++l) {
            clipped[l][k] = _mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(kLevels[l])));
        }
    }
    const __m256i zero = _mm256_setzero_si256();
    // Four named accumulators and fully unrolled loops keep everything in
    // registers.
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * kCellPixels;
        __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
#pragma GCC unroll 6
        for (int k = 0; k < kVectors; ++k) {
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 32 * k));
            acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_and_si256(m, clipped[0][k]), zero));
            acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(_mm256_and_si256(m, clipped[1][k]), zero));
            acc2 = _mm256_add_epi64(acc2, _mm256_sad_epu8(_mm256_and_si256(m, clipped[2][k]), zero));
            acc3 = _mm256_add_epi64(acc3, _mm256_sad_epu8(_mm256_and_si256(m, clipped[3][k]), zero));
        }
        const auto total = [](__m256i acc) {
            const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
            return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(both, _mm_unpackhi_epi64(both, both))));
        };
        sums[4 * g] = total(acc0);
        sums[4 * g + 1] = total(acc1);
        sums[4 * g + 2] = total(acc2);
        sums[4 * g + 3] = total(acc3);
    }
}

#else

void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    MatchKernelPortable(cell, masks, glyphCount, sums);
}

#endif
