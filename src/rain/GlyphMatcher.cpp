// The matcher in two forms with identical results: the straightforward
// scan, and the rewrite that scores all 416 pairs of a cell with SIMD sums
// and then runs the list's entry rule over the scores in visiting order.
// Pairs the scan abandons could never have entered, so both build the same
// list.
#include "rain/GlyphMatcher.h"

#include "imaging/BitPlane.h"
#include "imaging/ColorImage.h"
#include "rain/simd/MatchKernels.h"

#include <cstdlib>
#include <cstring>
#include <vector>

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

// The masks as 0x00/0xFF bytes, 192 a glyph, with each glyph's count of
// covered pixels in its first r rows.
struct PreparedGlyphs {
    const BitPlane* masks = nullptr;
    const std::uint8_t* codes = nullptr;
    int count = -1;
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
        bytes.assign(static_cast<std::size_t>(count) * kCellPixels, 0);
        codeCopy.assign(newCodes, newCodes + count);
        levelCovered.assign(static_cast<std::size_t>(kFastHeight + 1) * count * kLevelCount, 0);
        for (int g = 0; g < count; ++g) {
            std::uint32_t covered = 0;
            for (int i = 0; i < kFastHeight; ++i) {
                for (int j = 0; j < kFastWidth; ++j) {
                    if (masks[g].TestBit(j, i) == 1) {
                        bytes[static_cast<std::size_t>(g) * kCellPixels + i * kFastWidth + j] = 0xFF;
                        ++covered;
                    }
                }
                for (int l = 0; l < kLevelCount; ++l) {
                    levelCovered[(static_cast<std::size_t>(i + 1) * count + g) * kLevelCount + l] =
                        static_cast<std::uint32_t>(kLevels[l]) * covered;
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
    bool (*supported)();
};

bool Always()
{
    return true;
}

bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool HasSse2()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

// Best first.
const KernelEntry kKernels[] = {
    {"avx2", MatchKernelAvx2, HasAvx2},
    {"sse2", MatchKernelSse2, HasSse2},
    {"portable", MatchKernelPortable, Always},
};

// The kernels this machine and the environment allow, best first.
std::vector<const KernelEntry*> Allowed()
{
    std::vector<const KernelEntry*> allowed;
    const char* cap = std::getenv("MOSAIRA_SIMD");
    bool capped = cap != nullptr && cap[0] != '\0';
    for (const KernelEntry& entry : kKernels) {
        if (capped && std::strcmp(entry.name, cap) != 0) {
            continue;
        }
        capped = false;  // from the named kernel down, all are allowed
        if (entry.supported()) {
            allowed.push_back(&entry);
        }
    }
    if (allowed.empty()) {
        allowed.push_back(&kKernels[std::size(kKernels) - 1]);
    }
    return allowed;
}

const KernelEntry*& Current()
{
    static const KernelEntry* current = Allowed().front();
    return current;
}

// The cell's greys row by row, 0 for columns at or beyond the row's stride;
// rows below the picture (and every row, when the canvas holds no 8-bit
// picture or x lies outside it) are left out. Gives the number of rows read.
// Rows are stored bottom-up, so each row below lies one stride lower in
// memory.
int GatherCell(const ColorImage& grey, std::int32_t x, std::int32_t y, std::uint8_t* cell, std::uint32_t& total)
{
    std::memset(cell, 0, kCellPixels);
    total = 0;
    const std::uint8_t* first = grey.PixelAddress8(x, y);
    if (first == nullptr) {
        return 0;
    }
    const int rows = grey.Height() - y < kFastHeight ? grey.Height() - y : kFastHeight;
    const int available = grey.Stride() - x;
    const int columns = available < kFastWidth ? available : kFastWidth;
    const std::ptrdiff_t step = -static_cast<std::ptrdiff_t>(grey.Stride());
    const std::uint8_t* p = first;
    for (int i = 0; i < rows; ++i, p += step) {
        std::uint8_t* out = cell + i * kFastWidth;
        for (int j = 0; j < columns; ++j) {
            out[j] = p[j];
            total += p[j];
        }
    }
    return rows;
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
    std::uint32_t total = 0;
    const int rows = GatherCell(grey, x, y, cell, total);

    std::uint32_t sums[kMaxFastGlyphs * kLevelCount];
    Current()->kernel(cell, prepared.bytes.data(), glyphCount, sums);

    // All scores first (a loop the compiler vectorises), then the entry
    // rule over them in visiting order.
    const int pairs = glyphCount * kLevelCount;
    const std::uint32_t* levelCovered = prepared.levelCovered.data() + static_cast<std::size_t>(rows) * prepared.count * kLevelCount;
    std::int32_t scores[kMaxFastGlyphs * kLevelCount];
    for (int p = 0; p < pairs; ++p) {
        scores[p] = static_cast<std::int32_t>(total + levelCovered[p] - 2 * sums[p]);
    }
    GlyphCandidate slots[kCandidates];
    ResetList(slots);
    std::int32_t threshold = slots[kCandidates - 1].score;
    for (int p = 0; p < pairs; ++p) {
        if (scores[p] < threshold) {
            Enter(slots, GlyphCandidate{prepared.codeCopy[p / kLevelCount], scores[p], kLevels[p % kLevelCount]});
            threshold = slots[kCandidates - 1].score;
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

const char* SelectedMatchKernel()
{
    return Current()->name;
}
