// SSSE3 row conversion: pshufb spreads four 3-byte pixels over 16 bytes.
// Built with -mssse3 and only called where the processor reports SSSE3.
#include "rain/simd/PixelRows.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>

void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    // Byte k of the result takes input byte spread[k]; -1 gives 0.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    std::int64_t i = 0;
    // Each step reads 16 bytes, of which it uses 12: the last steps leave at
    // least 4 input bytes of the row unread, so no read passes its end.
    for (; i + 6 <= pixels; i += 4, in += 12, out += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, spread));
    }
    BgrToXrgbPortable(in, out, pixels - i);
}

#else

void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    BgrToXrgbPortable(in, out, pixels);
}

#endif
