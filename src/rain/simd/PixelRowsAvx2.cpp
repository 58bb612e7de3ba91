// AVX2 fade: 32 pixels a step, scaled in 256-bit lanes and spread to 32-bit
// surface pixels from the six 128-bit halves as the SSSE3 form does. Built
// with -mavx2 and only called where the processor reports AVX2.
#include "rain/simd/PixelRows.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

inline __m256i Scale(__m256i v, __m256i m)
{
    // Unpacking and packing within each 128-bit lane keeps the byte order.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(v, zero), m);
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(v, zero), m);
    return _mm256_packus_epi16(low, high);
}

inline bool AllZero(__m128i a, __m128i b, __m128i c)
{
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), c);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

std::uint64_t FadeRunAvx2(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier)
{
    const __m256i m = _mm256_set1_epi16(static_cast<short>(multiplier));
    // Byte k of the result takes input byte spread[k]; -1 gives 0.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    std::uint64_t zeroBlocks = 0;
    int block = 0;
    // Two whole blocks a step: three 32-byte loads, exactly their 96 bytes.
    for (; block + 2 <= kFadeRunBlocks && pixels >= 2 * kFadeBlockPixels;
         block += 2, pixels -= 2 * kFadeBlockPixels, bgr += 6 * kFadeBlockPixels) {
        auto* p = reinterpret_cast<__m256i*>(bgr);
        const __m256i a = Scale(_mm256_loadu_si256(p), m);
        const __m256i b = Scale(_mm256_loadu_si256(p + 1), m);
        const __m256i c = Scale(_mm256_loadu_si256(p + 2), m);
        _mm256_storeu_si256(p, a);
        _mm256_storeu_si256(p + 1, b);
        _mm256_storeu_si256(p + 2, c);
        const __m128i a0 = _mm256_castsi256_si128(a), a1 = _mm256_extracti128_si256(a, 1);
        const __m128i b0 = _mm256_castsi256_si128(b), b1 = _mm256_extracti128_si256(b, 1);
        const __m128i c0 = _mm256_castsi256_si128(c), c1 = _mm256_extracti128_si256(c, 1);
        if (xrgb != nullptr) {
            auto* q = reinterpret_cast<__m128i*>(xrgb);
            _mm_storeu_si128(q, _mm_shuffle_epi8(a0, spread));
            _mm_storeu_si128(q + 1, _mm_shuffle_epi8(_mm_alignr_epi8(a1, a0, 12), spread));
            _mm_storeu_si128(q + 2, _mm_shuffle_epi8(_mm_alignr_epi8(b0, a1, 8), spread));
            _mm_storeu_si128(q + 3, _mm_shuffle_epi8(_mm_srli_si128(b0, 4), spread));
            _mm_storeu_si128(q + 4, _mm_shuffle_epi8(b1, spread));
            _mm_storeu_si128(q + 5, _mm_shuffle_epi8(_mm_alignr_epi8(c0, b1, 12), spread));
            _mm_storeu_si128(q + 6, _mm_shuffle_epi8(_mm_alignr_epi8(c1, c0, 8), spread));
            _mm_storeu_si128(q + 7, _mm_shuffle_epi8(_mm_srli_si128(c1, 4), spread));
            xrgb += 8 * kFadeBlockPixels;
        }
        if (AllZero(a0, a1, b0)) {
            zeroBlocks |= std::uint64_t{1} << block;
        }
        if (AllZero(b1, c0, c1)) {
            zeroBlocks |= std::uint64_t{2} << block;
        }
    }
    if (block < kFadeRunBlocks && pixels > 0) {
        zeroBlocks |= FadeRunSsse3(bgr, xrgb, pixels, multiplier) << block;
    }
    return zeroBlocks;
}

#else

std::uint64_t FadeRunAvx2(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier)
{
    return FadeRunSsse3(bgr, xrgb, pixels, multiplier);
}

#endif
