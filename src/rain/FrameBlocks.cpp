// Pending and known-black blocks of the canvas; the block-wise fade and
// present.
#include "rain/FrameBlocks.h"

#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/simd/PixelRows.h"
#include "support/WorkerThreads.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps two bit sets over the canvas, one bit for each block of a row, packed into 64-bit words,
// and uses them to skip work when fading and presenting. Drawing sets pending bits and clears
// black bits; a fade picks its blocks from the black bits and updates both sets; a present uses up
// the pending bits. Both sets share one layout, so a word index and mask worked out for one serve
// the other. Drawing has to be reported before the next fade, because a block still held as black
// may be skipped although it has new pixels.
constexpr int kWordBits = 64;

// The fade of a screen of this many pixels or more (3840 x 2160 and up) is
// shared among up to kFadeThreads threads, in runs of kSharedFadeBands bands:
// it reads and writes more memory than one core moves in a tick's budget.
constexpr std::int64_t kSharedFadePixels = std::int64_t{3840} * 2160;
constexpr int kFadeThreads = 4;
constexpr std::int64_t kSharedFadeBands = 8;

// The lowest count bits set, so Ones(3) is binary 111. Shifting a 64-bit value by 64 is undefined,
// hence the separate answer for a full word.
std::uint64_t Ones(int count)
{
    return count >= kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Calls visit(first, count) for each run of set bits of word.
template <typename Visit>
void ForEachRun(std::uint64_t word, Visit visit)
{
    while (word != 0) {
        const int first = __builtin_ctzll(word);
        const std::uint64_t shifted = word >> first;
        // The trailing zeros of ~shifted are the trailing ones of shifted. A full word leaves
        // ~shifted at zero, for which __builtin_ctzll is undefined, so its count is taken
        // directly. Word 0b0110 gives first 1, shifted 0b11 and count 2.
        const int count = ~shifted == 0 ? kWordBits - first : __builtin_ctzll(~shifted);
        visit(first, count);
        // Clearing the run moves the loop on. The word is a copy, so visit may change the bit set
        // it was read from.
        word &= ~(Ones(count) << first);
    }
}

// Bytes are ORed together and compared once at the end. A full block of 48 bytes takes six words;
// a last block of 5 pixels, 15 bytes, takes one word and seven single bytes.
bool AllZero(const std::uint8_t* bytes, int count)
{
    std::uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        // A block's first byte need not lie on an 8-byte boundary, and memcpy may read from any
        // address.
        std::memcpy(&word, bytes + i, sizeof word);
        any |= word;
    }
    for (; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

// The mapping runs over stride / 3 byte triples of a row, so the triples of
// the row's padding are mapped too (they are black unless tables that light
// black have been applied; at most one triple a row).
void MapPaddingWithTables(ColorImage& canvas, std::int32_t y, const std::uint8_t* const tables[3])
{
    std::uint8_t* row = canvas.RowAddress(y);
    // With 9 pixel bytes in a row and a stride of 12, the one triple at bytes 9 to 11 is mapped;
    // fewer than three spare bytes are left alone.
    for (std::int32_t i = 3 * canvas.Width(); i + 3 <= canvas.Stride(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            row[i + c] = tables[c][row[i + c]];
        }
    }
}

}  // namespace

void FrameBlocks::Reset(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // If either side is zero both become zero, so a test of width_ alone recognises the empty
    // frame.
    if (width_ == 0 || height_ == 0) {
        width_ = height_ = 0;
    }
    // Both divisions round up. A width of 1050 gives 66 blocks, the last one 10 pixels wide, and 2
    // words a row.
    blocks_ = (width_ + kBlockPixels - 1) / kBlockPixels;
    words_ = (blocks_ + kWordBits - 1) / kWordBits;
    const std::size_t size = static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_);
    pending_.assign(size, 0);
    black_.assign(size, 0);
    MarkAllPending();
}

bool FrameBlocks::Fits(const ColorImage& canvas) const
{
    const bool usable = canvas.Storage() != nullptr && canvas.Depth() == 24;
    // A canvas without 24-bit pixels fits only the empty frame.
    return usable ? canvas.Width() == width_ && canvas.Height() == height_ : width_ == 0;
}

std::uint64_t FrameBlocks::WordMask(int w) const
{
    // With 66 blocks, word 0 asks for 66 bits and gets all 64, and word 1 gets the lowest 2.
    return Ones(blocks_ - w * kWordBits);
}

bool FrameBlocks::Test(const std::vector<std::uint64_t>& bits, int x, int y) const
{
    // Points outside the frame answer false, so they are reported neither pending nor known black.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return false;
    }
    const int block = x / kBlockPixels;
    return (bits[static_cast<std::size_t>(y) * words_ + block / kWordBits] >> (block % kWordBits) & 1) != 0;
}

bool FrameBlocks::Clip(int left, int top, int width, int height, BlockSpan& span) const
{
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    // The sums are made in 64 bits so that a large left + width cannot overflow. A zero or
    // negative size ends at or before its start and fails the test below.
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{left} + width, width_);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{top} + height, height_);
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    // x1 is exclusive, so the last block is that of pixel x1 - 1: columns 10 to 39 touch blocks 0
    // to 2.
    span = BlockSpan{static_cast<int>(y0), static_cast<int>(y1), static_cast<int>(x0 / kBlockPixels),
                     static_cast<int>((x1 - 1) / kBlockPixels)};
    return true;
}

void FrameBlocks::MarkDrawn(int left, int top, int width, int height)
{
    BlockSpan span{};
    if (!Clip(left, top, width, height, span)) {
        return;
    }
    for (int y = span.top; y < span.bottom; ++y) {
        std::uint64_t* pending = Row(pending_, y);
        std::uint64_t* black = Row(black_, y);
        for (int w = span.firstBlock / kWordBits; w <= span.lastBlock / kWordBits; ++w) {
            // The span is cut to this word's bits. Blocks 60 to 70 give bits 60 to 63 in word 0
            // and bits 0 to 6 in word 1.
            const int from = std::max(span.firstBlock - w * kWordBits, 0);
            const int to = std::min(span.lastBlock - w * kWordBits, kWordBits - 1);
            const std::uint64_t bits = Ones(to - from + 1) << from;
            pending[w] |= bits;
            // The two sets change together: a drawn block left known black would be passed over by
            // the fade.
            black[w] &= ~bits;
        }
    }
    anyPending_ = true;
}

void FrameBlocks::MarkAllPending()
{
    for (int y = 0; y < height_; ++y) {
        std::uint64_t* pending = Row(pending_, y);
        for (int w = 0; w < words_; ++w) {
            // Only bits of existing blocks are set, since runs read from these words become pixel
            // positions in the row. Known-black bits stay as they are.
            pending[w] = WordMask(w);
        }
    }
    anyPending_ = width_ > 0;
}

void FrameBlocks::FindBlack(const ColorImage& canvas)
{
    FindBlack(canvas, 0, 0, canvas.Width(), canvas.Height());
}

void FrameBlocks::FindBlack(const ColorImage& canvas, int left, int top, int width, int height)
{
    if (!Fits(canvas)) {
        Reset(canvas.Width(), canvas.Height());
    }
    BlockSpan span{};
    // An empty frame also ends here, before a row address is asked for.
    if (!Clip(left, top, width, height, span)) {
        return;
    }
    // Picture rows are stored bottom-up: each row lies one stride below the
    // one above it.
    const std::uint8_t* row = canvas.RowAddress(span.top);
    for (int y = span.top; y < span.bottom; ++y, row -= canvas.Stride()) {
        std::uint64_t* black = Row(black_, y);
        for (int b = span.firstBlock; b <= span.lastBlock; ++b) {
            const int first = b * kBlockPixels;
            // The whole block is tested even where the rectangle covers part of it, because its
            // bit speaks for all its pixels. The last block of a row may be shorter.
            const int bytes = 3 * (std::min(first + kBlockPixels, width_) - first);
            const std::uint64_t bit = std::uint64_t{1} << (b % kWordBits);
            black[b / kWordBits] = AllZero(row + 3 * first, bytes) ? black[b / kWordBits] | bit
                                                                    : black[b / kWordBits] & ~bit;
        }
    }
}

// Maps byte by byte through the three tables, for tables that have no single multiplier. Pixels
// are stored blue, green, red, which sets the order of the table array.
void FrameBlocks::FadeWithTables(ColorImage& canvas)
{
    const std::uint8_t* tables[3] = {canvas.BlueTable(), canvas.GreenTable(), canvas.RedTable()};
    // Tables that light black pixels leave nothing known black.
    const bool blackStays = (tables[0][0] | tables[1][0] | tables[2][0]) == 0;
    for (int y = 0; y < height_; ++y) {
        MapPaddingWithTables(canvas, y, tables);
        std::uint8_t* row = canvas.RowAddress(y);
        std::uint64_t* black = Row(black_, y);
        std::uint64_t* pending = Row(pending_, y);
        for (int b = 0; b < blocks_; ++b) {
            const std::uint64_t bit = std::uint64_t{1} << (b % kWordBits);
            if (blackStays && (black[b / kWordBits] & bit) != 0) {
                continue;
            }
            const int first = b * kBlockPixels;
            const int last = std::min(first + kBlockPixels, width_);
            unsigned any = 0;
            for (int x = first; x < last; ++x) {
                std::uint8_t* pixel = row + 3 * x;
                for (int c = 0; c < 3; ++c) {
                    pixel[c] = tables[c][pixel[c]];
                    any |= pixel[c];
                }
            }
            // The bit is written both ways, as these tables may turn a block black or light a
            // black one.
            black[b / kWordBits] = any == 0 ? black[b / kWordBits] | bit : black[b / kWordBits] & ~bit;
            pending[b / kWordBits] |= bit;
        }
    }
    anyPending_ = width_ > 0;
}

void FrameBlocks::Fade(ColorImage& canvas, Surface* surface)
{
    if (!Fits(canvas)) {
        Reset(canvas.Width(), canvas.Height());
    }
    if (width_ == 0) {
        return;
    }
    const std::uint32_t multiplier = canvas.TableMultiplier();
    if (multiplier == 0) {
        FadeWithTables(canvas);
        Present(surface, canvas);
        return;
    }
    const bool fused = surface != nullptr && surface->Pixels() != nullptr &&
                       surface->Format() == PixelFormat::Xrgb32 && surface->Width() >= width_ &&
                       surface->Height() >= height_;
    const FadeRunFunction fadeRun = SelectedFadeRun();
    const std::uint8_t* const tables[3] = {canvas.BlueTable(), canvas.GreenTable(), canvas.RedTable()};
    // Each band of rows faded on its own (its rows' bits and pixels are its
    // alone), on several threads on a big screen; the surface's damage is
    // then recorded band by band, top first, as one pass would.
    const int bandCount = (height_ + kBandRows - 1) / kBandRows;
    std::vector<BandDamage>& damage = bandDamage_;
    damage.assign(static_cast<std::size_t>(bandCount), BandDamage{width_, 0, false});
    const auto fadeBand = [&](std::int64_t bandIndex) {
        const int band = static_cast<int>(bandIndex) * kBandRows;
        const int bandEnd = std::min(band + kBandRows, height_);
        BandDamage& d = damage[static_cast<std::size_t>(bandIndex)];
        for (int y = band; y < bandEnd; ++y) {
            MapPaddingWithTables(canvas, y, tables);
            std::uint8_t* row = canvas.RowAddress(y);
            std::uint8_t* out = fused ? surface->Row(y) : nullptr;
            std::uint64_t* black = Row(black_, y);
            std::uint64_t* pending = Row(pending_, y);
            for (int w = 0; w < words_; ++w) {
                // Gaps of one or two black blocks are faded with their
                // neighbours: black maps to black and presents as black, and
                // longer runs go faster than many short ones.
                // Black blocks still pending are sent in the same pass.
                const std::uint64_t live = (~black[w] | (fused ? pending[w] : 0)) & WordMask(w);
                const std::uint64_t bridged =
                    live | (live << 1 & live >> 1) | (live << 1 & live >> 2) | (live << 2 & live >> 1);
                ForEachRun(bridged, [&](int first, int count) {
                    const int x = (w * kWordBits + first) * kBlockPixels;
                    const int pixels = std::min(count * kBlockPixels, width_ - x);
                    const std::uint64_t zero =
                        fadeRun(row + 3 * x, out != nullptr ? out + 4 * x : nullptr, pixels, multiplier);
                    const std::uint64_t bits = Ones(count) << first;
                    black[w] |= zero << first;
                    if (fused) {
                        pending[w] &= ~bits;
                    } else {
                        pending[w] |= bits;
                    }
                    d.left = std::min(d.left, x);
                    d.right = std::max(d.right, x + pixels);
                    d.faded = true;
                });
            }
        }
    };
    const std::int64_t pixels = std::int64_t{width_} * height_;
    const int threads = pixels >= kSharedFadePixels ? std::min(kFadeThreads, AvailableCores()) : 1;
    ParallelForOn(threads, bandCount, kSharedFadeBands, fadeBand);
    bool faded = false;
    for (int bandIndex = 0; bandIndex < bandCount; ++bandIndex) {
        const BandDamage& d = damage[static_cast<std::size_t>(bandIndex)];
        faded = faded || d.faded;
        const int band = bandIndex * kBandRows;
        if (fused && d.left < d.right) {
            surface->AddDamage(d.left, band, d.right - d.left, std::min(band + kBandRows, height_) - band);
        }
    }
    if (faded && !fused) {
        anyPending_ = true;
    }
    if (surface != nullptr) {
        Present(surface, canvas);
    }
}

void FrameBlocks::Present(Surface* surface, const ColorImage& canvas)
{
    if (!Fits(canvas)) {
        Reset(canvas.Width(), canvas.Height());
    }
    if (!anyPending_) {
        return;
    }
    // Row by row: a stamp's box is its own rows only. On a 32-bit surface of
    // the canvas's size the rows are converted here, and the runs that
    // continue from row to row are recorded as one rectangle each.
    const bool direct = surface != nullptr && surface->Pixels() != nullptr &&
                        surface->Format() == PixelFormat::Xrgb32 && surface->Width() >= width_ &&
                        surface->Height() >= height_;
    const BgrToXrgbRow toXrgb = SelectedBgrToXrgb();
    struct Run {
        int x, right, top;
    };
    std::vector<Run> open, runs;
    // Both lists are ordered by x, so one walk through them pairs the runs. A run continues only
    // when both edges match; it then inherits the older top. If a row has 0 to 32 and the next 0
    // to 48, the first is recorded and the second starts afresh.
    const auto closeUnmatched = [&](int y) {
        // Runs of the rows above that this row does not continue end here.
        std::size_t i = 0;
        for (Run& run : runs) {
            while (i < open.size() && open[i].x < run.x) {
                surface->AddDamage(open[i].x, open[i].top, open[i].right - open[i].x, y - open[i].top);
                ++i;
            }
            if (i < open.size() && open[i].x == run.x && open[i].right == run.right) {
                run.top = open[i].top;
                ++i;
            }
        }
        for (; i < open.size(); ++i) {
            surface->AddDamage(open[i].x, open[i].top, open[i].right - open[i].x, y - open[i].top);
        }
        // This row's runs become the open ones; the old list is cleared before the next row fills
        // it.
        open.swap(runs);
    };
    for (int y = 0; y < height_; ++y) {
        std::uint64_t* pending = Row(pending_, y);
        const std::uint8_t* in = direct ? canvas.RowAddress(y) : nullptr;
        std::uint8_t* out = direct ? surface->Row(y) : nullptr;
        runs.clear();
        const auto present = [&](int firstBlock, int endBlock) {
            const int x = firstBlock * kBlockPixels;
            const int right = std::min(endBlock * kBlockPixels, width_);
            if (direct) {
                toXrgb(in + 3 * x, out + 4 * x, right - x);
                runs.push_back({x, right, y});
            } else {
                // The region call clips to the surface, converts to its format and records its own
                // damage.
                PresentImageRegion(surface, canvas, x, y, right - x, 1);
            }
        };
        // A run reaching the end of its word continues in the next one.
        int runStart = -1;
        int runEnd = -1;
        for (int w = 0; w < words_; ++w) {
            const std::uint64_t word = pending[w];
            // The word is copied first, then cleared, so each pending block is sent once.
            pending[w] = 0;
            ForEachRun(word, [&](int first, int count) {
                const int from = w * kWordBits + first;
                // Runs are held back until a gap shows where they end. Bits 60 to 63 of one word
                // and 0 to 2 of the next join into blocks 60 to 66.
                if (runStart >= 0 && from == runEnd) {
                    runEnd = from + count;
                    return;
                }
                if (runStart >= 0) {
                    present(runStart, runEnd);
                }
                runStart = from;
                runEnd = from + count;
            });
        }
        // The row's last run has no later run to push it out.
        if (runStart >= 0) {
            present(runStart, runEnd);
        }
        if (direct) {
            closeUnmatched(y);
        }
    }
    if (direct) {
        // An empty row just below the frame closes the rectangles that reach the bottom edge.
        runs.clear();
        closeUnmatched(height_);
    }
    anyPending_ = false;
}
