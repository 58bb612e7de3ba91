// The matcher in two forms with identical results: the straightforward
// scan, and the rewrite that scores all 416 pairs of a cell with SIMD sums
// over the pixels the glyphs can cover, and then runs the list's entry rule
// in visiting order over the pairs that can end in the list. Pairs the scan
// abandons could never have entered, so both build the same list.
#include "rain/GlyphMatcher.h"

#include "imaging/BitPlane.h"
#include "imaging/ColorImage.h"
#include "rain/simd/MatchKernels.h"
#include "support/CpuFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kFastWidth = 12;
constexpr int kFastHeight = 16;
constexpr int kWorkSlots = kCandidates + 1;
// As many glyphs as there are single-byte codes.
constexpr int kMaxFastGlyphs = 256;

void ResetList(GlyphCandidate* slots)
{
    for (int i = 0; i < kCandidates; ++i) {
        slots[i] = GlyphCandidate{0, kInitialScore, 0};
    }
}

// The entry rule for a list that is in ascending order: the new pair goes
// before the first slot with a strictly greater score, and the displaced
// pairs move down one exchange at a time, exactly as the exchange-sort
// passes over slots 0 to 10 move them (a displaced pair passes a later one
// only when that one's score is strictly greater).
inline void Enter(GlyphCandidate* slots, GlyphCandidate entry)
{
    int k = 0;
    while (slots[k].score <= entry.score) {
        ++k;
    }
    GlyphCandidate carry = slots[k];
    slots[k] = entry;
    for (int j = k + 1; j < kCandidates; ++j) {
        if (slots[j].score > carry.score) {
            const GlyphCandidate next = slots[j];
            slots[j] = carry;
            carry = next;
        }
    }
}

// The masks as 0x00/0xFF bytes, packed to the pixels some glyph covers
// (row by row, then zero padding to a multiple of kPackedStep), with each
// glyph's count of covered pixels in its first r rows. A face keeps its ink
// in part of the cell (IPAGothic in 90 of the 192 pixels), so the kernels
// read half as much.
struct PreparedGlyphs {
    const BitPlane* masks = nullptr;
    const std::uint8_t* codes = nullptr;
    int count = -1;
    // Packed length, and the cell pixel (i x 12 + j) of each packed byte.
    int length = kPackedStep;
    std::uint8_t pixelOf[kCellPixels] = {};
    int covered = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> codeCopy;
    // L x (pixels covered in the first r rows), for r = 0 to 16, glyph g and
    // level index l at [r][4 g + l].
    std::vector<std::uint32_t> levelCovered;

    void Prepare(const BitPlane* newMasks, const std::uint8_t* newCodes, int newCount)
    {
        masks = newMasks;
        codes = newCodes;
        count = newCount;
        bool used[kCellPixels] = {};
        for (int g = 0; g < count; ++g) {
            for (int i = 0; i < kFastHeight; ++i) {
                for (int j = 0; j < kFastWidth; ++j) {
                    used[i * kFastWidth + j] |= masks[g].TestBit(j, i) == 1;
                }
            }
        }
        covered = 0;
        for (int p = 0; p < kCellPixels; ++p) {
            if (used[p]) {
                pixelOf[covered++] = static_cast<std::uint8_t>(p);
            }
        }
        length = covered == 0 ? kPackedStep : (covered + kPackedStep - 1) / kPackedStep * kPackedStep;
        bytes.assign(static_cast<std::size_t>(count) * length, 0);
        codeCopy.assign(newCodes, newCodes + count);
        levelCovered.assign(static_cast<std::size_t>(kFastHeight + 1) * count * kLevelCount, 0);
        for (int g = 0; g < count; ++g) {
            for (int k = 0; k < covered; ++k) {
                if (masks[g].TestBit(pixelOf[k] % kFastWidth, pixelOf[k] / kFastWidth) == 1) {
                    bytes[static_cast<std::size_t>(g) * length + k] = 0xFF;
                }
            }
            std::uint32_t inRows = 0;
            for (int i = 0; i < kFastHeight; ++i) {
                for (int j = 0; j < kFastWidth; ++j) {
                    inRows += masks[g].TestBit(j, i) == 1 ? 1 : 0;
                }
                for (int l = 0; l < kLevelCount; ++l) {
                    levelCovered[(static_cast<std::size_t>(i + 1) * count + g) * kLevelCount + l] =
                        static_cast<std::uint32_t>(kLevels[l]) * inRows;
                }
            }
        }
    }
};

PreparedGlyphs& Prepared()
{
    static PreparedGlyphs prepared;
    return prepared;
}

struct KernelEntry {
    const char* name;
    MatchKernel kernel;
    InstructionSet set;
};

// Best first.
const KernelEntry kKernels[] = {
    {"avx2", MatchKernelAvx2, InstructionSet::Avx2},
    {"sse2", MatchKernelSse2, InstructionSet::Sse2},
    {"portable", MatchKernelPortable, InstructionSet::Portable},
};

// The kernels the features allow, best first; the portable one always.
std::vector<const KernelEntry*> AllowedBy(const CpuFeatures& features)
{
    std::vector<const KernelEntry*> allowed;
    for (const KernelEntry& entry : kKernels) {
        if (features.Has(entry.set)) {
            allowed.push_back(&entry);
        }
    }
    return allowed;
}

// The kernels this machine and the environment allow, best first.
std::vector<const KernelEntry*> Allowed()
{
    return AllowedBy(CpuFeaturesInUse());
}

const KernelEntry*& Current()
{
    static const KernelEntry* current = Allowed().front();
    return current;
}

// The cell's greys row by row, 0 for columns at or beyond the row's stride;
// rows below the picture (and every row, when the canvas holds no 8-bit
// picture or x lies outside it) are left out, as 0. Gives the number of
// rows read. Rows are stored bottom-up, so each row below lies one stride
// lower in memory.
int GatherCell(const ColorImage& grey, std::int32_t x, std::int32_t y, std::uint8_t* cell)
{
    const std::uint8_t* first = grey.PixelAddress8(x, y);
    if (first == nullptr) {
        std::memset(cell, 0, kCellPixels);
        return 0;
    }
    const int rows = grey.Height() - y < kFastHeight ? grey.Height() - y : kFastHeight;
    const int available = grey.Stride() - x;
    const int columns = available < kFastWidth ? available : kFastWidth;
    const std::ptrdiff_t step = -static_cast<std::ptrdiff_t>(grey.Stride());
    const std::uint8_t* p = first;
    if (rows == kFastHeight && columns == kFastWidth) {
        for (int i = 0; i < kFastHeight; ++i, p += step) {
            std::memcpy(cell + i * kFastWidth, p, kFastWidth);
        }
        return rows;
    }
    std::memset(cell, 0, kCellPixels);
    for (int i = 0; i < rows; ++i, p += step) {
        std::memcpy(cell + i * kFastWidth, p, static_cast<std::size_t>(columns));
    }
    return rows;
}

// Each glyph's best score over its four levels.
void GlyphBests(const std::int32_t* scores, int glyphCount, std::int32_t* bests)
{
    int g = 0;
#if defined(__SSE2__)
    // Four glyphs at a time: their four rows of scores turned into four
    // columns of levels, then the least of the columns.
    const auto least = [](__m128i a, __m128i b) {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
    };
    for (; g + 4 <= glyphCount; g += 4) {
        const __m128i* rows = reinterpret_cast<const __m128i*>(scores + kLevelCount * g);
        const __m128i r0 = _mm_loadu_si128(rows), r1 = _mm_loadu_si128(rows + 1);
        const __m128i r2 = _mm_loadu_si128(rows + 2), r3 = _mm_loadu_si128(rows + 3);
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
        const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
        const __m128i level0 = _mm_unpacklo_epi64(t0, t2), level1 = _mm_unpackhi_epi64(t0, t2);
        const __m128i level2 = _mm_unpacklo_epi64(t1, t3), level3 = _mm_unpackhi_epi64(t1, t3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bests + g),
                         least(least(level0, level1), least(level2, level3)));
    }
#endif
    for (; g < glyphCount; ++g) {
        const std::int32_t* four = scores + kLevelCount * g;
        bests[g] = std::min(std::min(four[0], four[1]), std::min(four[2], four[3]));
    }
}

// The list ends holding the ten lowest scores, and a pair scoring above the
// tenth lowest either never enters or enters behind every pair that stays
// and falls off again without moving any of them: leaving such pairs out
// changes nothing. Gives a bound at or above the tenth lowest score: the
// tenth lowest of the glyphs' best scores, since ten different pairs score
// at or below it (no bound for fewer than ten glyphs).
std::int32_t TenthScoreBound(const std::int32_t* scores, int glyphCount)
{
    if (glyphCount < kCandidates) {
        return kInitialScore;
    }
    std::int32_t bests[kMaxFastGlyphs];
    GlyphBests(scores, glyphCount, bests);
    std::int32_t lowest[kCandidates];
    int filled = 0;
    for (int g = 0; g < glyphCount; ++g) {
        const std::int32_t best = bests[g];
        if (filled == kCandidates && best >= lowest[kCandidates - 1]) {
            continue;
        }
        int k = filled == kCandidates ? kCandidates - 1 : filled++;
        for (; k > 0 && lowest[k - 1] > best; --k) {
            lowest[k] = lowest[k - 1];
        }
        lowest[k] = best;
    }
    return lowest[kCandidates - 1];
}

// The indices of the scores at or below the bound, in order; pairs is a
// multiple of four.
int KeepAtOrBelow(const std::int32_t* scores, int pairs, std::int32_t bound, std::uint16_t* kept)
{
    int count = 0;
#if defined(__SSE2__)
    const __m128i above = _mm_set1_epi32(bound + 1);
    for (int p = 0; p < pairs; p += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scores + p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(four, above))));
        while (mask != 0) {
            kept[count++] = static_cast<std::uint16_t>(p + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#else
    for (int p = 0; p < pairs; ++p) {
        kept[count] = static_cast<std::uint16_t>(p);
        count += scores[p] <= bound ? 1 : 0;
    }
#endif
    return count;
}

}  // namespace

int MatchCellReference(const ColorImage& grey, std::int32_t x, std::int32_t y, int glyphCount,
                       const std::uint8_t* codes, const BitPlane* masks, int cellWidth, int cellHeight, const char*,
                       CandidateList& result)
{
    GlyphCandidate slots[kWorkSlots];
    ResetList(slots);
    const std::int64_t columnLimit = std::int64_t{grey.Stride()} - x;
    for (int g = 0; g < glyphCount; ++g) {
        for (const int level : kLevels) {
            std::int32_t sum = 0;
            bool abandoned = false;
            for (int i = 0; i < cellHeight && !abandoned; ++i) {
                const std::uint8_t* p = grey.PixelAddress8(x, y + i);
                if (p == nullptr) {
                    break;
                }
                for (int j = 0; j < cellWidth; ++j) {
                    // Beyond the row's stride there are no pixels: grey 0.
                    const int d = j < columnLimit ? p[j] : 0;
                    sum += masks[g].TestBit(j, i) == 1 ? std::abs(level - d) : d;
                    if (sum > slots[kCandidates - 1].score) {
                        abandoned = true;
                        break;
                    }
                }
            }
            if (abandoned || sum >= slots[kCandidates - 1].score) {
                continue;
            }
            slots[kCandidates] = GlyphCandidate{codes[g], sum, level};
            for (int a = 0; a < kCandidates; ++a) {
                for (int b = a + 1; b < kWorkSlots; ++b) {
                    if (slots[a].score > slots[b].score) {
                        const GlyphCandidate swap = slots[a];
                        slots[a] = slots[b];
                        slots[b] = swap;
                    }
                }
            }
        }
    }
    std::memcpy(result.slots, slots, sizeof result.slots);
    return 1;
}

int MatchCell(const ColorImage& grey, std::int32_t x, std::int32_t y, int glyphCount, const std::uint8_t* codes,
              const BitPlane* masks, int cellWidth, int cellHeight, const char* face, CandidateList& result)
{
    if (cellWidth != kFastWidth || cellHeight != kFastHeight || glyphCount < 0 || glyphCount > kMaxFastGlyphs) {
        return MatchCellReference(grey, x, y, glyphCount, codes, masks, cellWidth, cellHeight, face, result);
    }
    PreparedGlyphs& prepared = Prepared();
    if (prepared.masks != masks || prepared.codes != codes || prepared.count != glyphCount) {
        prepared.Prepare(masks, codes, glyphCount);
    }
    alignas(32) std::uint8_t cell[kCellPixels];
    const int rows = GatherCell(grey, x, y, cell);
    std::uint32_t total = 0;
    for (const std::uint8_t d : cell) {
        total += d;
    }
    alignas(32) std::uint8_t packed[kCellPixels] = {};
    for (int k = 0; k < prepared.covered; ++k) {
        packed[k] = cell[prepared.pixelOf[k]];
    }

    std::uint32_t sums[kMaxFastGlyphs * kLevelCount];
    Current()->kernel(packed, prepared.bytes.data(), glyphCount, prepared.length, sums);

    // All scores first (a loop the compiler vectorises), then the entry
    // rule in visiting order over the pairs at or below the bound.
    const int pairs = glyphCount * kLevelCount;
    const std::uint32_t* levelCovered = prepared.levelCovered.data() + static_cast<std::size_t>(rows) * prepared.count * kLevelCount;
    std::int32_t scores[kMaxFastGlyphs * kLevelCount];
    for (int p = 0; p < pairs; ++p) {
        scores[p] = static_cast<std::int32_t>(total + levelCovered[p] - 2 * sums[p]);
    }
    const std::int32_t bound = TenthScoreBound(scores, glyphCount);
    std::uint16_t kept[kMaxFastGlyphs * kLevelCount];
    const int keptCount = KeepAtOrBelow(scores, pairs, bound, kept);
    GlyphCandidate slots[kCandidates];
    ResetList(slots);
    for (int i = 0; i < keptCount; ++i) {
        const int p = kept[i];
        if (scores[p] < slots[kCandidates - 1].score) {
            Enter(slots, GlyphCandidate{prepared.codeCopy[p / kLevelCount], scores[p], kLevels[p % kLevelCount]});
        }
    }
    std::memcpy(result.slots, slots, sizeof result.slots);
    return 1;
}

void ForgetPreparedGlyphs()
{
    Prepared() = PreparedGlyphs{};
}

int AvailableMatchKernels(const char* names[], int capacity)
{
    int n = 0;
    for (const KernelEntry* entry : Allowed()) {
        if (n < capacity) {
            names[n] = entry->name;
        }
        ++n;
    }
    return n;
}

bool SelectMatchKernel(const char* name)
{
    for (const KernelEntry* entry : Allowed()) {
        if (std::strcmp(entry->name, name) == 0) {
            Current() = entry;
            return true;
        }
    }
    return false;
}

const char* MatchKernelFor(const CpuFeatures& features)
{
    return AllowedBy(features).front()->name;
}

const char* SelectedMatchKernel()
{
    return Current()->name;
}
