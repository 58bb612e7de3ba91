// The kernel in plain C++, for processors without the SIMD paths and as the
// path the environment can force.
#include "rain/simd/MatchKernels.h"

#include "rain/GlyphMatcher.h"

#include <algorithm>

void MatchKernelPortable(const std::uint8_t* cell, const std::uint8_t* masks, int glyphCount, int length,
                         std::uint32_t* sums)
{
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint8_t* mask = masks + static_cast<std::size_t>(g) * length;
        for (int l = 0; l < kLevelCount; ++l) {
            const auto level = static_cast<std::uint8_t>(kLevels[l]);
            std::uint32_t sum = 0;
            for (int i = 0; i < length; ++i) {
                sum += std::min(cell[i], level) & mask[i];
            }
            sums[4 * g + l] = sum;
        }
    }
}
