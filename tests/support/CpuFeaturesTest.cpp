// The one answer the SIMD kernels choose by: the MOSAIRA_SIMD names, the
// cap, and the environment read into the features in use.
#include "support/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Describe(const CpuFeatures& f)
{
    return std::string("sse2 ") + (f.sse2 ? "1" : "0") + " ssse3 " + (f.ssse3 ? "1" : "0") + " avx2 " +
           (f.avx2 ? "1" : "0");
}

bool Same(const CpuFeatures& a, const CpuFeatures& b)
{
    return a.sse2 == b.sse2 && a.ssse3 == b.ssse3 && a.avx2 == b.avx2;
}

TEST(CpuFeatures, TheCapNamesAndWhatOtherTextsMean)
{
    struct Case {
        const char* text;
        InstructionSet cap;
    };
    const Case cases[] = {
        {nullptr, InstructionSet::Avx2},       // unset: no cap
        {"", InstructionSet::Avx2},            // empty: no cap
        {"portable", InstructionSet::Portable},
        {"sse2", InstructionSet::Sse2},
        {"ssse3", InstructionSet::Ssse3},
        {"avx2", InstructionSet::Avx2},
        {"AVX2", InstructionSet::Portable},    // names are exact
        {"sse3", InstructionSet::Portable},    // no kernel is built for it
        {"avx512", InstructionSet::Portable},
        {"sse2 ", InstructionSet::Portable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        EXPECT_EQ(SimdCapFromText(c.text), c.cap);
    }
}

TEST(CpuFeatures, TheCapRemovesEverySetAboveItAndAddsNone)
{
    struct Case {
        CpuFeatures have;
        InstructionSet cap;
        CpuFeatures left;
    };
    const CpuFeatures all{true, true, true};
    const CpuFeatures none{};
    const Case cases[] = {
        {all, InstructionSet::Avx2, all},
        {all, InstructionSet::Ssse3, {true, true, false}},
        {all, InstructionSet::Sse2, {true, false, false}},
        {all, InstructionSet::Portable, none},
        {none, InstructionSet::Avx2, none},
        {{true, false, true}, InstructionSet::Ssse3, {true, false, false}},
        {{true, false, true}, InstructionSet::Avx2, {true, false, true}},
        {{false, true, false}, InstructionSet::Sse2, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.have) + " capped at " + std::to_string(static_cast<int>(c.cap)));
        const CpuFeatures left = CappedCpuFeatures(c.have, c.cap);
        EXPECT_TRUE(Same(left, c.left)) << Describe(left);
    }
}

TEST(CpuFeatures, HasAnswersForEachSetAndPortableAlways)
{
    struct Case {
        CpuFeatures features;
        bool portable, sse2, ssse3, avx2;
    };
    const Case cases[] = {
        {{}, true, false, false, false},
        {{true, false, false}, true, true, false, false},
        {{false, true, false}, true, false, true, false},
        {{false, false, true}, true, false, false, true},
        {{true, true, true}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.features));
        EXPECT_EQ(c.features.Has(InstructionSet::Portable), c.portable);
        EXPECT_EQ(c.features.Has(InstructionSet::Sse2), c.sse2);
        EXPECT_EQ(c.features.Has(InstructionSet::Ssse3), c.ssse3);
        EXPECT_EQ(c.features.Has(InstructionSet::Avx2), c.avx2);
    }
}

// The test programs run once without MOSAIRA_SIMD and once with it set to
// portable: either way the features in use are the processor's under the
// environment's cap, and stay the same from call to call.
TEST(CpuFeatures, TheFeaturesInUseAreTheDetectedOnesUnderTheEnvironmentsCap)
{
    const char* cap = std::getenv("MOSAIRA_SIMD");
    const CpuFeatures expected = CappedCpuFeatures(DetectedCpuFeatures(), SimdCapFromText(cap));
    EXPECT_TRUE(Same(CpuFeaturesInUse(), expected)) << Describe(CpuFeaturesInUse()) << " for " << Describe(expected);
    EXPECT_EQ(&CpuFeaturesInUse(), &CpuFeaturesInUse());
    if (cap != nullptr && std::string(cap) == "portable") {
        EXPECT_TRUE(Same(CpuFeaturesInUse(), CpuFeatures{})) << Describe(CpuFeaturesInUse());
    }
}

#if defined(__x86_64__)
// x86-64 always has SSE2, and a processor that reports AVX2 has SSSE3 too.
TEST(CpuFeatures, DetectionOnX8664)
{
    const CpuFeatures detected = DetectedCpuFeatures();
    EXPECT_TRUE(detected.sse2);
    if (detected.avx2) {
        EXPECT_TRUE(detected.ssse3);
    }
}
#endif

}  // namespace
