// The pixel-row kernels each MOSAIRA_SIMD cap chooses, and that every
// choice this processor can run gives the portable bytes.
#include "rain/simd/PixelRows.h"

#include "support/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr InstructionSet kCaps[] = {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Ssse3,
                                    InstructionSet::Avx2};

TEST(PixelRows, TheCapChoosesTheKernels)
{
    struct Case {
        CpuFeatures have;
        InstructionSet cap;
        BgrToXrgbRow toXrgb;
        FadeRunFunction fade;
    };
    // The second flag steers SSSE3 and the third AVX2, as the mixed cases below show.
    const CpuFeatures all{true, true, true};
    // The two kernels are chosen independently: with AVX2 but no SSSE3, the fade takes its AVX2
    // form while the conversion falls back to the portable one.
    const Case cases[] = {
        {all, InstructionSet::Avx2, BgrToXrgbSsse3, FadeRunAvx2},
        {all, InstructionSet::Ssse3, BgrToXrgbSsse3, FadeRunSsse3},
        {all, InstructionSet::Sse2, BgrToXrgbPortable, FadeRunPortable},
        {all, InstructionSet::Portable, BgrToXrgbPortable, FadeRunPortable},
        {{true, true, false}, InstructionSet::Avx2, BgrToXrgbSsse3, FadeRunSsse3},
        {{true, false, true}, InstructionSet::Avx2, BgrToXrgbPortable, FadeRunAvx2},
        {{true, false, false}, InstructionSet::Avx2, BgrToXrgbPortable, FadeRunPortable},
    };
    for (const Case& c : cases) {
        // The loop must bind by reference, since the case number is the element's address minus
        // the array's start.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const CpuFeatures features = CappedCpuFeatures(c.have, c.cap);
        EXPECT_EQ(BgrToXrgbFor(features), c.toXrgb);
        EXPECT_EQ(FadeRunFor(features), c.fade);
    }
    EXPECT_EQ(SelectedBgrToXrgb(), BgrToXrgbFor(CpuFeaturesInUse()));
    EXPECT_EQ(SelectedFadeRun(), FadeRunFor(CpuFeaturesInUse()));
}

TEST(PixelRows, EveryCapGivesThePortableBytes)
{
    std::mt19937 random(41);
    // Lengths fall on both sides of the 16-pixel block: 33 is two blocks and one pixel over, and
    // 1024 is 64 blocks, one for each bit of the returned mask.
    for (int pixels : {1, 5, 6, 16, 33, 100, 1024}) {
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(pixels) * 3);
        // Runs of up to 16 pixels are therefore wholly black; only the longer ones carry random
        // bytes.
        for (std::size_t i = 0; i < bgr.size(); ++i) {
            // The first 16 pixels black, so that the fade finds a zero block.
            bgr[i] = i < 48 ? 0 : static_cast<std::uint8_t>(random());
        }
        // The 8 extra bytes keep their 0xEE unless a kernel writes past the run, and comparing
        // whole vectors exposes that.
        std::vector<std::uint8_t> xrgbPortable(static_cast<std::size_t>(pixels) * 4 + 8, 0xEE);
        BgrToXrgbPortable(bgr.data(), xrgbPortable.data(), pixels);
        // The fade works in place, so each kernel gets its own copy and bgr stays unfaded.
        std::vector<std::uint8_t> fadedPortable(bgr);
        std::vector<std::uint8_t> fadedXrgbPortable(xrgbPortable.size(), 0xEE);
        // Each byte becomes (v x 62259) >> 16, so 255 gives 242 and 1 gives 0; bit b of the result
        // marks block b as all zero afterwards.
        const std::uint64_t zeroPortable =
            FadeRunPortable(fadedPortable.data(), fadedXrgbPortable.data(), pixels, 62259u);
        for (InstructionSet cap : kCaps) {
            SCOPED_TRACE(testing::Message() << pixels << " pixels, cap " << static_cast<int>(cap));
            // Capping the detected features, not a full set, keeps kernels this processor cannot
            // run from being called.
            const CpuFeatures features = CappedCpuFeatures(DetectedCpuFeatures(), cap);
            std::vector<std::uint8_t> xrgb(xrgbPortable.size(), 0xEE);
            BgrToXrgbFor(features)(bgr.data(), xrgb.data(), pixels);
            EXPECT_EQ(xrgb, xrgbPortable);
            std::vector<std::uint8_t> faded(bgr);
            std::vector<std::uint8_t> fadedXrgb(xrgbPortable.size(), 0xEE);
            EXPECT_EQ(FadeRunFor(features)(faded.data(), fadedXrgb.data(), pixels, 62259u), zeroPortable);
            EXPECT_EQ(faded, fadedPortable);
            EXPECT_EQ(fadedXrgb, fadedXrgbPortable);
        }
    }
}

}  // namespace
