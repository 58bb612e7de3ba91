// The kernel with AVX2: 32 bytes an instruction. Built with -mavx2 and only
// called where the processor reports AVX2.
#include "rain/simd/MatchKernels.h"

#include "rain/GlyphMatcher.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// One form for each packed length, so that the loops unroll fully and the
// clipped cell stays in registers as far as they go.
template <int kVectors>
void Kernel(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    __m256i clipped[kLevelCount][kVectors];
    for (int k = 0; k < kVectors; ++k) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + 32 * k));
        for (int l = 0; l < kLevelCount; ++l) {
            clipped[l][k] = _mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(kLevels[l])));
        }
    }
    const __m256i zero = _mm256_setzero_si256();
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * (32 * kVectors);
        __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
#pragma GCC unroll 6
        for (int k = 0; k < kVectors; ++k) {
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 32 * k));
            acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_and_si256(m, clipped[0][k]), zero));
            acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(_mm256_and_si256(m, clipped[1][k]), zero));
            acc2 = _mm256_add_epi64(acc2, _mm256_sad_epu8(_mm256_and_si256(m, clipped[2][k]), zero));
            acc3 = _mm256_add_epi64(acc3, _mm256_sad_epu8(_mm256_and_si256(m, clipped[3][k]), zero));
        }
        // Each 64-bit lane holds a sum below 2^16: two levels share a
        // register, the halves and lanes are added, and one store gives all
        // four.
        const __m256i low = _mm256_or_si256(acc0, _mm256_slli_epi64(acc1, 32));
        const __m256i high = _mm256_or_si256(acc2, _mm256_slli_epi64(acc3, 32));
        const __m128i low2 = _mm_add_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
        const __m128i high2 = _mm_add_epi32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1));
        const __m128i four = _mm_add_epi32(_mm_unpacklo_epi64(low2, high2), _mm_unpackhi_epi64(low2, high2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * g), four);
    }
}

}  // namespace

void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums)
{
    switch (length / kPackedStep) {
    case 1: Kernel<1>(cell, masks, glyphCount, sums); break;
    case 2: Kernel<2>(cell, masks, glyphCount, sums); break;
    case 3: Kernel<3>(cell, masks, glyphCount, sums); break;
    case 4: Kernel<4>(cell, masks, glyphCount, sums); break;
    case 5: Kernel<5>(cell, masks, glyphCount, sums); break;
    default: Kernel<6>(cell, masks, glyphCount, sums); break;
    }
}

#else

void MatchKernelAvx2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums)
{
    MatchKernelPortable(cell, masks, glyphCount, length, sums);
}

#endif
