// The glyph matcher: the ten best glyph-level pairs for one 12 x 16 cell of
// the grey canvas. A glyph at level L models the cell as its pixels at grey
// L on black; a pair's score is the sum of absolute differences between that
// model and the cell, lower being better.
#pragma once

#include <cstdint>

class BitPlane;
class ColorImage;
struct CpuFeatures;

inline constexpr int kCandidates = 10;
inline constexpr int kLevelCount = 4;
inline constexpr int kLevels[kLevelCount] = {63, 127, 191, 255};
inline constexpr std::int32_t kInitialScore = 10000000;

struct GlyphCandidate {
    std::uint8_t code;
    std::int32_t score;
    std::int32_t level;
};

// Ten candidates in ascending order of score.
struct CandidateList {
    GlyphCandidate slots[kCandidates];
};

// Scores the cell at (x, y) of the grey canvas against every glyph at the
// four levels, visiting glyph by glyph and level by level; a pair enters the
// list only when it scores strictly below the list's last slot, and equal
// scores keep the order of the exchange sort that places it. Rows below the
// picture add nothing; columns at or beyond the row's stride count as grey 0.
// The face is not used. Always 1.
//
// 12 x 16 cells are scored with the fast exact form (SIMD where the
// processor has it), from a prepared copy of the masks that is made the
// first time a set of arrays is passed: masks and codes must not change
// afterwards unless ForgetPreparedGlyphs is called (BuildGlyphAtlas does).
int MatchCell(const ColorImage& grey, std::int32_t x, std::int32_t y, int glyphCount, const std::uint8_t* codes,
              const BitPlane* masks, int cellWidth, int cellHeight, const char* face, CandidateList& result);

// The straightforward form: row addresses, pixel by pixel, abandoning a pair
// as soon as its sum passes the last slot, and the full exchange-sort passes
// for every entry. The reference the fast form must equal.
int MatchCellReference(const ColorImage& grey, std::int32_t x, std::int32_t y, int glyphCount,
                       const std::uint8_t* codes, const BitPlane* masks, int cellWidth, int cellHeight,
                       const char* face, CandidateList& result);

// Drops the prepared copy of the masks, so the next call prepares anew.
void ForgetPreparedGlyphs();

// The scoring kernels the fast form can use on this machine, by name
// ("portable", "sse2", "avx2"); the first is the one MatchCell uses.
// MOSAIRA_SIMD in the environment caps the choice (support/CpuFeatures.h).
int AvailableMatchKernels(const char* names[], int capacity);
// Makes MatchCell use the named kernel; false when it is not available.
bool SelectMatchKernel(const char* name);
const char* SelectedMatchKernel();
// The kernel MatchCell would start with under the features.
const char* MatchKernelFor(const CpuFeatures& features);
