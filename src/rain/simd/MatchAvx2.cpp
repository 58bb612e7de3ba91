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
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * kCellPixels;
        __m256i acc[kLevelCount] = {zero, zero, zero, zero};
        for (int k = 0; k < kVectors; ++k) {
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 32 * k));
            for (int l = 0; l < kLevelCount; ++l) {
                acc[l] = _mm256_add_epi64(acc[l], _mm256_sad_epu8(_mm256_and_si256(m, clipped[l][k]), zero));
            }
        }
        for (int l = 0; l < kLevelCount; ++l) {
            const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(acc[l]), _mm256_extracti128_si256(acc[l], 1));
            const __m128i total = _mm_add_epi64(both, _mm_unpackhi_epi64(both, both));
            sums[4 * g + l] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
        }
    }
}

#else

void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    MatchKernelPortable(cell, masks, glyphCount, sums);
}

#endif
