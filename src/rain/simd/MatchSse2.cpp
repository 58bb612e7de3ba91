// The kernel with SSE2, the baseline of x86-64: 16 bytes an instruction,
// min with pminub, the mask with pand and the sum with psadbw.
#include "rain/simd/MatchKernels.h"

#include "rain/GlyphMatcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// One form for each packed length, so that the loops unroll fully and the
// clipped cell stays in registers as far as they go.
template <int kVectors>
void Kernel(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, std::uint32_t* sums)
{
    __m128i clipped[kLevelCount][kVectors];
    for (int k = 0; k < kVectors; ++k) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16 * k));
        for (int l = 0; l < kLevelCount; ++l) {
            clipped[l][k] = _mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(kLevels[l])));
        }
    }
    const __m128i zero = _mm_setzero_si128();
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * (16 * kVectors);
        __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
#pragma GCC unroll 12
        for (int k = 0; k < kVectors; ++k) {
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 16 * k));
            acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_and_si128(m, clipped[0][k]), zero));
            acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_and_si128(m, clipped[1][k]), zero));
            acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_and_si128(m, clipped[2][k]), zero));
            acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(_mm_and_si128(m, clipped[3][k]), zero));
        }
        // Each 64-bit lane holds a sum below 2^16: two levels share a
        // register, then one add of the halves gives all four.
        const __m128i low = _mm_or_si128(acc0, _mm_slli_epi64(acc1, 32));
        const __m128i high = _mm_or_si128(acc2, _mm_slli_epi64(acc3, 32));
        const __m128i four = _mm_add_epi32(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * g), four);
    }
}

}  // namespace

void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums)
{
    switch (length / kPackedStep) {
    case 1: Kernel<2>(cell, masks, glyphCount, sums); break;
    case 2: Kernel<4>(cell, masks, glyphCount, sums); break;
    case 3: Kernel<6>(cell, masks, glyphCount, sums); break;
    case 4: Kernel<8>(cell, masks, glyphCount, sums); break;
    case 5: Kernel<10>(cell, masks, glyphCount, sums); break;
    default: Kernel<12>(cell, masks, glyphCount, sums); break;
    }
}

#else

void MatchKernelSse2(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                     std::uint32_t* sums)
{
    MatchKernelPortable(cell, masks, glyphCount, length, sums);
}

#endif
