// The instruction sets the SIMD kernels may use: what the processor reports,
// capped by the environment's MOSAIRA_SIMD, read once for the whole program.
// Every kernel family (the matcher's scoring, the pixel rows, the grey
// conversion) chooses its function from this one answer, so one setting
// forces them all.
#pragma once

// The instruction sets a kernel can be built for, each including the ones
// before it (a cap names the highest one allowed).
enum class InstructionSet { Portable, Sse2, Ssse3, Avx2 };

struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;

    // Whether a kernel built for the set may run; Portable always may.
    bool Has(InstructionSet set) const;
};

// What the processor reports. SSE2 counts where the compiler targets it (the
// SSE2 kernels are built without a flag of their own); SSSE3 and AVX2 as the
// processor reports them at run time. Nothing beyond Portable off x86.
CpuFeatures DetectedCpuFeatures();

// The features less every set above the cap.
CpuFeatures CappedCpuFeatures(CpuFeatures features, InstructionSet cap);

// The cap a MOSAIRA_SIMD value names: "portable", "sse2", "ssse3" or "avx2".
// Unset or empty caps nothing (Avx2); any other text caps to Portable, the
// one choice that runs everywhere.
InstructionSet SimdCapFromText(const char* text);

// The detected features capped by MOSAIRA_SIMD, read on the first call and
// kept for the rest of the run.
const CpuFeatures& CpuFeaturesInUse();
