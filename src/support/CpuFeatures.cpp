// Processor feature detection and the MOSAIRA_SIMD cap.
#include "support/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

// Detection sets one flag per instruction set, the cap can only clear flags, and the result is
// kept in a function-local static that later calls share.
bool CpuFeatures::Has(InstructionSet set) const
{
    switch (set) {
    case InstructionSet::Portable:
        return true;
    case InstructionSet::Sse2:
        return sse2;
    case InstructionSet::Ssse3:
        return ssse3;
    case InstructionSet::Avx2:
        return avx2;
    }
    return false;
}

CpuFeatures DetectedCpuFeatures()
{
    CpuFeatures features;
#if defined(__SSE2__)
    features.sse2 = true;
#endif
#if defined(__x86_64__) || defined(__i386__)
    // Must come before the queries below, which read what it fills in, in case this runs before
    // the runtime's own constructors.
    __builtin_cpu_init();
    features.ssse3 = __builtin_cpu_supports("ssse3");
    features.avx2 = __builtin_cpu_supports("avx2");
#endif
    return features;
}

CpuFeatures CappedCpuFeatures(CpuFeatures features, InstructionSet cap)
{
    // Relies on the enumerators' ascending order: a cap of Ssse3 keeps sse2 and ssse3 if detected
    // and clears avx2.
    features.sse2 = features.sse2 && cap >= InstructionSet::Sse2;
    features.ssse3 = features.ssse3 && cap >= InstructionSet::Ssse3;
    features.avx2 = features.avx2 && cap >= InstructionSet::Avx2;
    return features;
}

InstructionSet SimdCapFromText(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return InstructionSet::Avx2;
    }
    struct Name {
        const char* text;
        InstructionSet set;
    };
    static constexpr Name kNames[] = {
        {"portable", InstructionSet::Portable},
        {"sse2", InstructionSet::Sse2},
        {"ssse3", InstructionSet::Ssse3},
        {"avx2", InstructionSet::Avx2},
    };
    for (const Name& name : kNames) {
        // The match is exact and case-sensitive, so "AVX2" falls through to Portable.
        if (std::strcmp(text, name.text) == 0) {
            return name.set;
        }
    }
    return InstructionSet::Portable;
}

const CpuFeatures& CpuFeaturesInUse()
{
    // Initialised once, even when threads race on the first call; later changes to the environment
    // have no effect.
    static const CpuFeatures inUse =
        CappedCpuFeatures(DetectedCpuFeatures(), SimdCapFromText(std::getenv("MOSAIRA_SIMD")));
    return inUse;
}
