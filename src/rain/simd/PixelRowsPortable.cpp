// Plain C++ row conversion and fade, and the choice of the kernels at
// start-up.
#include "rain/simd/PixelRows.h"

#include "support/CpuFeatures.h"

#include <algorithm>

// Reads exactly 3 bytes and writes 4 for each pixel, so it touches nothing past either row; the
// SSSE3 form hands it the last pixels for that reason.
void BgrToXrgbPortable(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    for (std::int64_t i = 0; i < pixels; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
    }
}

// Gives the same bytes as the SIMD forms while the multiplier is below 65536, since those keep
// only its low 16 bits. With 49152, a byte of 200 becomes 200 x 49152 >> 16 = 150, and a byte of 1
// becomes 0.
std::uint64_t FadeRunPortable(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier)
{
    std::uint64_t zero = 0;
    for (int block = 0; block < kFadeRunBlocks && pixels > 0; ++block) {
        const std::int64_t count = std::min<std::int64_t>(pixels, kFadeBlockPixels);
        unsigned any = 0;
        for (std::int64_t i = 0; i < 3 * count; ++i) {
            const auto v = static_cast<std::uint8_t>((bgr[i] * multiplier) >> 16);
            bgr[i] = v;
            any |= v;
        }
        // Converted after the scaling, so the surface gets the faded bytes and not the old ones.
        if (xrgb != nullptr) {
            BgrToXrgbPortable(bgr, xrgb, count);
            xrgb += 4 * count;
        }
        if (any == 0) {
            // The one must be 64 bits wide, as block reaches 63. A run of 40 black pixels makes
            // blocks of 16, 16 and 8 and returns binary 111.
            zero |= std::uint64_t{1} << block;
        }
        bgr += 3 * count;
        pixels -= count;
    }
    return zero;
}

BgrToXrgbRow BgrToXrgbFor(const CpuFeatures& features)
{
    return features.Has(InstructionSet::Ssse3) ? &BgrToXrgbSsse3 : &BgrToXrgbPortable;
}

FadeRunFunction FadeRunFor(const CpuFeatures& features)
{
    // The widest form is asked for first: processors with AVX2 have SSSE3 too, so the other order
    // would never pick AVX2.
    return features.Has(InstructionSet::Avx2)    ? &FadeRunAvx2
           : features.Has(InstructionSet::Ssse3) ? &FadeRunSsse3
                                                 : &FadeRunPortable;
}

BgrToXrgbRow SelectedBgrToXrgb()
{
    // Initialised on the first call, and by one thread only; later calls return the same pointer.
    static const BgrToXrgbRow selected = BgrToXrgbFor(CpuFeaturesInUse());
    return selected;
}

FadeRunFunction SelectedFadeRun()
{
    static const FadeRunFunction selected = FadeRunFor(CpuFeaturesInUse());
    return selected;
}
