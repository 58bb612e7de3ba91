// SSSE3 row conversion and fade: pshufb spreads four 3-byte pixels over 16
// bytes; the fade multiplies 16-bit lanes and keeps the high halves. Built
// with -mssse3 and only called where the processor reports SSSE3.
#include "rain/simd/PixelRows.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

namespace {

// Byte k of the result takes input byte spread[k]; -1 gives 0.
inline __m128i Spread()
{
    return _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}

inline __m128i Scale(__m128i v, __m128i m)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), m);
    const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), m);
    return _mm_packus_epi16(low, high);
}

}  // namespace

void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    const __m128i spread = Spread();
    std::int64_t i = 0;
    // Each step reads 16 bytes, of which it uses 12: the last steps leave at
    // least 4 input bytes of the row unread, so no read passes its end.
    for (; i + 6 <= pixels; i += 4, in += 12, out += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, spread));
    }
    BgrToXrgbPortable(in, out, pixels - i);
}

std::uint64_t FadeRunSsse3(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier)
{
    const __m128i m = _mm_set1_epi16(static_cast<short>(multiplier));
    const __m128i spread = Spread();
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t zeroBlocks = 0;
    int block = 0;
    // Whole blocks of 16 pixels: three 16-byte loads, exactly the block's
    // 48 bytes.
    for (; block < kFadeRunBlocks && pixels >= kFadeBlockPixels; ++block, pixels -= kFadeBlockPixels) {
        auto* p = reinterpret_cast<__m128i*>(bgr);
        const __m128i a = Scale(_mm_loadu_si128(p), m);
        const __m128i b = Scale(_mm_loadu_si128(p + 1), m);
        const __m128i c = Scale(_mm_loadu_si128(p + 2), m);
        _mm_storeu_si128(p, a);
        _mm_storeu_si128(p + 1, b);
        _mm_storeu_si128(p + 2, c);
        if (xrgb != nullptr) {
            auto* q = reinterpret_cast<__m128i*>(xrgb);
            _mm_storeu_si128(q, _mm_shuffle_epi8(a, spread));
            _mm_storeu_si128(q + 1, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
            _mm_storeu_si128(q + 2, _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread));
            _mm_storeu_si128(q + 3, _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread));
            xrgb += 4 * kFadeBlockPixels;
        }
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), c);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            zeroBlocks |= std::uint64_t{1} << block;
        }
        bgr += 3 * kFadeBlockPixels;
    }
    if (block < kFadeRunBlocks && pixels > 0) {
        zeroBlocks |= FadeRunPortable(bgr, xrgb, pixels, multiplier) << block;
    }
    return zeroBlocks;
}

#else

void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    BgrToXrgbPortable(in, out, pixels);
}

std::uint64_t FadeRunSsse3(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier)
{
    return FadeRunPortable(bgr, xrgb, pixels, multiplier);
}

#endif
