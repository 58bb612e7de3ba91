// The render in stages: the photo into the grey canvas, every random draw of
// the reveal and its shimmer round in the cycle's order, the cells matched
// in parallel, then the picture's rows drawn from each cell's pick. The
// final value of a pixel is that of the last drawing that touched it, so a
// band of rows is drawn by replaying, in the order the cycle drew them, the
// draws that reach it: the black fill and the glyph of its own cells, and
// the glyphs of neighbouring cells whose ink reaches past their cell.
#include "rain/MosaicRender.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoFormats.h"
#include "imagefiles/PngWriter.h"
#include "imaging/ColorImage.h"
#include "imaging/GreyRows.h"
#include "platform/FileAccess.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphAtlas.h"
#include "rain/GlyphMatcher.h"
#include "rain/RevealCycle.h"
#include "rain/UniformRandom.h"
#include "support/WorkerThreads.h"
#include "support/ZeroedBlock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kCodes = 256;
// The scratch picture a glyph's ink is read from: the cell at (kInkOrigin,
// kInkOrigin), room on every side for whatever the face draws around it.
constexpr int kInkOrigin = 32;
constexpr int kInkScratch = 2 * kInkOrigin + kCellHeight;
constexpr std::uint8_t kBlackIndex = 0;
// A JPEG of one scan is decoded in kSlices slices of rows at once when
// there are kSliceThreads threads or more a slice (a maker and those that
// match its rows) and kMinSliceCellRows rows of cells or more a slice on
// average: each slice's reader passes over the rows before it, which costs
// about half a decode of them.
constexpr std::int64_t kSlices = 4;
constexpr int kSliceThreads = 2;
constexpr std::int64_t kMinSliceCellRows = 16;
// Each slice holds this share of the rows of cells of the slice above it,
// so that the readers that pass over more rows decode fewer: on 8 threads
// at 7680 x 4320, 86.9 ms against 91.3 for equal slices and 91.0 for 0.65.
constexpr double kSliceShrink = 0.8;

// The first row of cells of slice k of slices, k = slices for the end.
std::int64_t SliceEdge(std::int64_t cellRows, std::int64_t k, std::int64_t slices)
{
    if (slices == 1 || k == 0) {
        return k == 0 ? 0 : cellRows;
    }
    const double share = (1 - std::pow(kSliceShrink, static_cast<double>(k))) /
                         (1 - std::pow(kSliceShrink, static_cast<double>(slices)));
    return std::min<std::int64_t>(cellRows, std::llround(static_cast<double>(cellRows) * share));
}

// The pixels a glyph's stamp lights, relative to its cell's top-left pixel
// for the reveal's stamping (one pixel right of the cell's edge): row i of
// the box is top + i, bit j of rows[i] column left + j.
struct InkMask {
    int left = 0;
    int top = 0;
    std::vector<std::uint64_t> rows;
    // Whether every lit pixel, at either stamping position, lies in the cell.
    bool inside = true;
};

// Stamps the code once in a scratch picture and reads back what it lit:
// stamping draws the same pixels wherever it is placed, clipped to the
// picture.
InkMask ReadInk(std::uint8_t code, const char* face)
{
    InkMask ink;
    ColorImage scratch;
    if (!scratch.Create(kInkScratch, kInkScratch, 24)) {
        return ink;
    }
    const char text[2] = {static_cast<char>(code), '\0'};
    StampText(scratch, kInkOrigin + 1, kInkOrigin, kCellWidth, kCellHeight, 0, text, kGlyphRed, kLevelTop,
              kGlyphBlue, face);
    int left = kInkScratch, right = -1, top = kInkScratch, bottom = -1;
    for (int y = 0; y < kInkScratch; ++y) {
        const std::uint8_t* row = scratch.RowAddress(y);
        for (int x = 0; x < kInkScratch; ++x) {
            if ((row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return ink;
    }
    ink.left = left - kInkOrigin;
    ink.top = top - kInkOrigin;
    ink.rows.assign(static_cast<std::size_t>(bottom - top + 1), 0);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* row = scratch.RowAddress(y);
        for (int x = left; x <= right; ++x) {
            if ((row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0) {
                ink.rows[static_cast<std::size_t>(y - top)] |= std::uint64_t{1} << (x - left);
            }
        }
    }
    // The shimmer stamps one pixel further left.
    ink.inside = ink.left - 1 >= 0 && right - kInkOrigin < kCellWidth && ink.top >= 0 &&
                 bottom - kInkOrigin < kCellHeight;
    return ink;
}

// One drawing of a cell: its black fill, then its glyph, stamped shift
// pixels left of the reveal's position (0 for the reveal, 1 for the
// shimmer).
struct Drawing {
    std::int32_t time;
    std::int32_t cell;
    std::uint8_t code;
    std::uint8_t colour;  // its palette index
    std::uint8_t shift;
    std::uint8_t level;   // a shimmer draw's level (its colour's green)
};

// The palette: black, the glyph colour at each level a reveal draws (the
// matcher's levels, darkest first), then one entry for each shimmer draw,
// in its order. Every drawing's index is known before any cell is matched,
// so that rows can be written as their cells come in.
constexpr int kFirstShimmerColour = 1 + kLevelCount;
constexpr int kColourCount = kFirstShimmerColour + kShimmerCellsPerTick;

// The colour of a reveal at the level; 0 (black) for the level of a list's
// empty slot, whose code 0 has no ink.
std::uint8_t RevealColour(int level)
{
    for (int l = 0; l < kLevelCount; ++l) {
        if (kLevels[l] == level) {
            return static_cast<std::uint8_t>(1 + l);
        }
    }
    return kBlackIndex;
}

}  // namespace

// Everything the drawing of the rows needs: a band of rows is drawn once
// its rows of cells and their neighbours are picked.
struct Mosaic {
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
    ZeroedArray<std::int32_t> when;    // each cell's place in the reveal order
    ZeroedArray<std::uint8_t> slot;    // the candidate each cell's reveal picks
    ZeroedArray<std::uint8_t> code;    // and its code and colour, once matched
    ZeroedArray<std::uint8_t> colour;
    ZeroedArray<std::uint8_t> outside;  // each row of cells: whether some ink of it lies beyond its cell
    std::vector<Drawing> shimmer;       // the shimmer round, in its order
    InkMask ink[kCodes];
    std::uint8_t palette[3 * kColourCount] = {};
    PalettePngBands bands;              // the picture's rows, packed as their cells are picked
};

namespace {

// Paints the drawing's part inside rows [top, end) of the picture into
// out (row top first): the fill only when ownRow, the glyph always.
void Replay(const Mosaic& mosaic, const Drawing& d, bool ownRow, int top, int end, std::uint8_t* out)
{
    const int cellX = kCellWidth * (d.cell % mosaic.columns);
    const int cellY = kCellHeight * (d.cell / mosaic.columns);
    const auto width = static_cast<std::size_t>(mosaic.width);
    if (ownRow) {
        const int x0 = cellX, x1 = std::min(cellX + kCellWidth, mosaic.width);
        for (int y = std::max(cellY, top); y < std::min(cellY + kCellHeight, end); ++y) {
            std::memset(out + (y - top) * width + x0, kBlackIndex, static_cast<std::size_t>(x1 - x0));
        }
    }
    const InkMask& ink = mosaic.ink[d.code];
    const std::uint8_t index = d.colour;
    const int inkLeft = cellX + ink.left - d.shift;
    for (std::size_t i = 0; i < ink.rows.size(); ++i) {
        const int y = cellY + ink.top + static_cast<int>(i);
        if (y < top || y >= end) {
            continue;
        }
        std::uint8_t* row = out + (y - top) * width;
        for (std::uint64_t bits = ink.rows[i]; bits != 0; bits &= bits - 1) {
            const int x = inkLeft + __builtin_ctzll(bits);
            if (x >= 0 && x < mosaic.width) {
                row[x] = index;
            }
        }
    }
}

bool Reaches(const Mosaic& mosaic, const Drawing& d, int top, int end)
{
    const InkMask& ink = mosaic.ink[d.code];
    const int cellY = kCellHeight * (d.cell / mosaic.columns);
    return !ink.rows.empty() && cellY + ink.top < end && cellY + ink.top + static_cast<int>(ink.rows.size()) > top;
}

// Rows [top, end) of cell row r.
void DrawCellRow(const Mosaic& mosaic, int r, int top, int end, std::uint8_t* out)
{
    const int columns = mosaic.columns;
    bool outside = false;
    for (int nearby = std::max(r - 1, 0); nearby <= std::min(r + 1, mosaic.rows - 1); ++nearby) {
        outside = outside || mosaic.outside[static_cast<std::size_t>(nearby)] != 0;
    }
    if (!outside) {
        // Each cell's draws touch its own pixels only: its reveal, then its
        // shimmer draws in their order.
        for (int c = 0; c < columns; ++c) {
            const std::int32_t cell = r * columns + c;
            // The band is black already and no other cell draws here: the
            // glyph alone.
            Replay(mosaic, Drawing{0, cell, mosaic.code[cell], mosaic.colour[cell], 0, 0}, false, top, end, out);
        }
        for (const Drawing& d : mosaic.shimmer) {
            if (d.cell / columns == r) {
                Replay(mosaic, d, true, top, end, out);
            }
        }
        return;
    }
    thread_local std::vector<Drawing> drawings;
    drawings.clear();
    for (int nearby = std::max(r - 1, 0); nearby <= std::min(r + 1, mosaic.rows - 1); ++nearby) {
        for (int c = 0; c < columns; ++c) {
            const std::int32_t cell = nearby * columns + c;
            const Drawing d{mosaic.when[cell], cell, mosaic.code[cell], mosaic.colour[cell], 0, 0};
            if (nearby == r || Reaches(mosaic, d, top, end)) {
                drawings.push_back(d);
            }
        }
        for (const Drawing& d : mosaic.shimmer) {
            if (d.cell / columns == nearby && (nearby == r || Reaches(mosaic, d, top, end))) {
                drawings.push_back(d);
            }
        }
    }
    std::sort(drawings.begin(), drawings.end(), [](const Drawing& a, const Drawing& b) { return a.time < b.time; });
    for (const Drawing& d : drawings) {
        Replay(mosaic, d, d.cell / columns == r, top, end, out);
    }
}

void DrawRows(void* context, std::int32_t top, std::int32_t count, std::uint8_t* rows)
{
    const auto& mosaic = *static_cast<const Mosaic*>(context);
    const std::int32_t end = top + count;
    std::memset(rows, kBlackIndex, static_cast<std::size_t>(count) * static_cast<std::size_t>(mosaic.width));
    for (int r = top / kCellHeight; r * kCellHeight < end; ++r) {
        DrawCellRow(mosaic, r, std::max(top, r * kCellHeight), std::min(end, (r + 1) * kCellHeight),
                    rows + static_cast<std::size_t>(std::max(top, r * kCellHeight) - top) * mosaic.width);
    }
}

// The grey of one row of cells: the photo's grey where it shows, black
// elsewhere, as converting the composed canvas would give; the rows of
// cells the picture's last cell row lacks are not there at all, as on the
// canvas.
struct Placement {
    int width = 0, height = 0;
    int photoX = 0, photoY = 0, photoWidth = 0, photoHeight = 0;
    std::int64_t left = 0, right = 0;  // the canvas columns the photo covers

    Placement(int canvasWidth, int canvasHeight, int w, int h)
        : width(canvasWidth), height(canvasHeight), photoX((canvasWidth - w) / 2), photoY((canvasHeight - h) / 2),
          photoWidth(w), photoHeight(h), left(std::max(photoX, 0)),
          right(std::min<std::int64_t>(std::int64_t{photoX} + w, canvasWidth))
    {
    }

    // Cell row r's grey into band (made width x its rows), photoRow(y)
    // giving the blue, green, red row y of the photo.
    template <typename PhotoRow>
    bool GreyCellRow(std::int64_t r, ColorImage& band, PhotoRow&& photoRow) const
    {
        const std::int64_t top = r * kCellHeight;
        const auto rows = static_cast<std::int32_t>(std::min<std::int64_t>(kCellHeight, height - top));
        if ((band.Width() != width || band.Height() != rows || band.Depth() != 8) && !band.Create(width, rows, 8)) {
            return false;
        }
        const GreyRow grey = BestGreyRow();
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int64_t ty = top + i;
            std::uint8_t* out = band.RowAddress(i);
            std::memset(out, 0, static_cast<std::size_t>(band.Stride()));
            if (ty >= photoY && ty < std::int64_t{photoY} + photoHeight && left < right) {
                const std::uint8_t* bgr = photoRow(static_cast<std::int32_t>(ty - photoY));
                grey(bgr + 3 * (left - photoX), out + left, static_cast<std::int32_t>(right - left));
            }
        }
        return true;
    }
};

// The photo's rows, centred on the window, kept only until the row of cells
// they fall in is matched: a ring of slots of one cell row each, for the
// rows of cells from firstCellRow to endCellRow - 1. A row of cells is
// announced ready (counted from firstCellRow) once its last pixel row is
// in, and a slot is written again only after the row of cells that used it
// was matched. Rows outside those cell rows are let through unkept.
class PhotoRowRing : public PhotoRowSink {
public:
    PhotoRowRing(int width, int height, int threads, std::int64_t firstCellRow, std::int64_t endCellRow)
        : width_(width), height_(height), threads_(threads), firstCellRow_(firstCellRow),
          top_(firstCellRow * kCellHeight), bottom_(std::min<std::int64_t>(endCellRow * kCellHeight, height)),
          cellRows_(endCellRow - firstCellRow)
    {
    }

    void AnnounceTo(ReadyItems* ready) { ready_ = ready; }

    bool Begin(std::int32_t photoWidth, std::int32_t photoHeight) override
    {
        begun_ = true;
        placement_ = std::make_unique<Placement>(width_, height_, photoWidth, photoHeight);
        rowBytes_ = 3 * static_cast<std::size_t>(photoWidth);
        const std::size_t slotBytes = kCellHeight * rowBytes_;
        // Two slots a thread, fewer for very wide photos.
        constexpr std::size_t kRingBytes = std::size_t{64} << 20;
        slots_ = std::max<std::int64_t>(2, std::min<std::int64_t>(2 * threads_ + 2, kRingBytes / slotBytes));
        try {
            ring_.resize(static_cast<std::size_t>(slots_) * slotBytes);
            spare_.resize(rowBytes_);
        } catch (const std::bad_alloc&) {
            return false;
        }
        created_ = true;
        return true;
    }

    // Whether Begin was called and the ring could not be made.
    bool OutOfMemory() const { return begun_ && !created_; }

    // For cell rows that no row of the photo falls in: the photo's place
    // alone, so that their grey is black.
    void PlaceOnly(std::int32_t photoWidth, std::int32_t photoHeight)
    {
        placement_ = std::make_unique<Placement>(width_, height_, photoWidth, photoHeight);
    }

    std::uint8_t* RowBuffer(std::int32_t y) override
    {
        const std::int64_t ty = std::int64_t{placement_->photoY} + y;
        if (ty < top_ || ty >= bottom_) {
            return spare_.data();  // a row off the window, or of other cell rows
        }
        const std::int64_t r = ty / kCellHeight;
        if (r != lastCellRow_) {
            // Every canvas row of these cell rows above this one is complete
            // (the rows above the photo are black from the start), and the
            // slot's previous row of cells must be done with it.
            if (ready_ != nullptr) {
                ready_->Ready(ty / kCellHeight - firstCellRow_);
                ready_->WaitFinished(r - firstCellRow_ - slots_ + 1);
            }
            lastCellRow_ = r;
        }
        return Slot(r) + static_cast<std::size_t>(ty % kCellHeight) * rowBytes_;
    }

    void Row(std::int32_t y, const std::uint8_t* bgr) override
    {
        const std::int64_t ty = std::int64_t{placement_->photoY} + y;
        if (ty < top_ || ty >= bottom_) {
            return;
        }
        std::uint8_t* slotRow = RowBuffer(y);
        if (slotRow != bgr) {
            std::memcpy(slotRow, bgr, rowBytes_);
        }
        if (ready_ != nullptr) {
            ready_->Ready(ty + 1 == bottom_ ? cellRows_ : (ty + 1) / kCellHeight - firstCellRow_);
        }
    }

    // Cell row r's grey (r counted from the canvas's top), once it is
    // announced ready.
    bool GreyCellRow(std::int64_t r, ColorImage& band) const
    {
        return placement_->GreyCellRow(r, band, [&](std::int32_t y) {
            const std::int64_t ty = std::int64_t{placement_->photoY} + y;
            return Slot(r) + static_cast<std::size_t>(ty % kCellHeight) * rowBytes_;
        });
    }

private:
    std::uint8_t* Slot(std::int64_t r)
    {
        return ring_.data() + static_cast<std::size_t>(r % slots_) * kCellHeight * rowBytes_;
    }
    const std::uint8_t* Slot(std::int64_t r) const
    {
        return ring_.data() + static_cast<std::size_t>(r % slots_) * kCellHeight * rowBytes_;
    }

    int width_, height_, threads_;
    std::int64_t firstCellRow_, top_, bottom_, cellRows_;
    bool begun_ = false, created_ = false;
    std::unique_ptr<Placement> placement_;
    std::size_t rowBytes_ = 0;
    std::int64_t slots_ = 0;
    std::int64_t lastCellRow_ = -1;
    std::vector<std::uint8_t> ring_, spare_;
    ReadyItems* ready_ = nullptr;
};

bool IsJpeg(const char* sjisPath)
{
    std::FILE* file = OpenFileForReading(sjisPath);
    if (file == nullptr) {
        return false;
    }
    const bool jpeg = PhotoFormatOfFile(file, sjisPath) == PhotoFormat::Jpeg;
    std::fclose(file);
    return jpeg;
}

// The photo centred on the window, matchRow(r, grey) called for every row of
// cells r with its grey (the band of that row alone), and alongside() run on
// a thread of its own meanwhile (on the calling thread before or after the
// photo when there is one thread). A JPEG shown as it is stored is decoded
// row by row, its rows of cells matched on the other threads while the
// decoding goes on, and no more of it is kept than the rows of cells in
// hand; any other photo is loaded whole first, as the reveal cycle loads it.
template <typename Alongside, typename MatchRow>
MosaicOutcome LoadAndMatch(const MosaicRequest& request, Alongside&& alongside, MatchRow&& matchRow)
{
    const std::int64_t cellRows = CellRows(request.height);
    std::atomic<bool> outOfMemory{false};
    const auto matchBand = [&](std::int64_t r, const auto& grey) {
        ColorImage band;
        if (!grey(r, band)) {
            outOfMemory = true;
            return;
        }
        matchRow(r, band);
    };
    if (!request.fit && IsJpeg(request.sjisPath)) {
        // The rows of cells in slices, each decoded by a reader of its own
        // from the photo's row it starts at, where the file allows it and
        // there are threads enough to share.
        const int threads = WorkerThreads();
        std::int32_t photoWidth = 0, photoHeight = 0;
        bool oneScan = false;
        const bool sliced = threads >= kSlices * kSliceThreads && cellRows >= kSlices * kMinSliceCellRows &&
                            ReadJpegLayout(request.sjisPath, photoWidth, photoHeight, oneScan) != 0 && oneScan;
        const std::int64_t slices = sliced ? kSlices : 1;
        const int photoY = (request.height - photoHeight) / 2;
        std::vector<std::unique_ptr<PhotoRowRing>> rings;
        std::vector<std::int64_t> firstCellRow, counts;
        for (std::int64_t k = 0; k < slices; ++k) {
            const std::int64_t r0 = SliceEdge(cellRows, k, slices), r1 = SliceEdge(cellRows, k + 1, slices);
            rings.push_back(std::make_unique<PhotoRowRing>(request.width, request.height,
                                                           static_cast<int>(threads / slices), r0, r1));
            firstCellRow.push_back(r0);
            counts.push_back(r1 - r0);
        }
        counts.push_back(0);  // the part that runs alongside()
        const auto firstPhotoRow = [&](std::int64_t k) -> std::int32_t {
            if (k == 0) {
                return 0;
            }
            return static_cast<std::int32_t>(
                std::clamp<std::int64_t>(firstCellRow[static_cast<std::size_t>(k)] * kCellHeight - photoY, 0, photoHeight));
        };
        const bool loaded = ParallelForWhileMakingParts(
            slices + 1, counts.data(),
            [&](std::int64_t k, ReadyItems& ready) {
                if (k == slices) {
                    alongside();
                    return true;
                }
                PhotoRowRing& ring = *rings[static_cast<std::size_t>(k)];
                ring.AnnounceTo(&ready);
                // The last slice reads on to the file's end, so that a file
                // cut short is refused as a whole read refuses it.
                const std::int32_t first = firstPhotoRow(k);
                const std::int32_t end = k + 1 < slices ? firstPhotoRow(k + 1) : INT32_MAX;
                if (slices > 1 && first >= std::min<std::int32_t>(end, photoHeight)) {
                    ring.PlaceOnly(photoWidth, photoHeight);  // no row of the photo falls in these cell rows
                    return true;
                }
                return LoadJpegRows(request.sjisPath, ring, first, end) != 0;
            },
            [&](std::int64_t k, std::int64_t i) {
                const std::int64_t r = firstCellRow[static_cast<std::size_t>(k)] + i;
                matchBand(r, [&](std::int64_t row, ColorImage& band) {
                    return rings[static_cast<std::size_t>(k)]->GreyCellRow(row, band);
                });
            });
        if (loaded) {
            return outOfMemory ? MosaicOutcome::NoMemory : MosaicOutcome::Written;
        }
        const bool ringFailed = std::any_of(rings.begin(), rings.end(), [](const auto& ring) { return ring->OutOfMemory(); });
        return ringFailed || outOfMemory ? MosaicOutcome::NoMemory : MosaicOutcome::PhotoUnreadable;
    }
    ColorImage photo;
    int orientation = kUpright;
    int loaded = 0;
    ParallelForOn(std::min(WorkerThreads(), 2), 2, 1, [&](std::int64_t i) {
        if (i == 1) {
            alongside();
            return;
        }
        loaded = request.fit ? LoadAnyPhotoFitted(request.sjisPath, photo, request.width, request.height)
                             : LoadAnyPhoto(request.sjisPath, photo, orientation);
    });
    if (loaded == 0 || photo.Depth() != 24) {
        return MosaicOutcome::PhotoUnreadable;
    }
    const Placement placement(request.width, request.height, photo.Width(), photo.Height());
    const auto fromPhoto = [&](std::int64_t r, ColorImage& band) {
        return placement.GreyCellRow(r, band, [&](std::int32_t y) { return photo.RowAddress(y); });
    };
    ParallelFor(cellRows, 1, [&](std::int64_t r) { matchBand(r, fromPhoto); });
    return outOfMemory ? MosaicOutcome::NoMemory : MosaicOutcome::Written;
}

// The mosaic's rows, drawn from its cells' picks, for the PNG writer.
PaletteRows RowsOf(Mosaic& mosaic)
{
    PaletteRows rows;
    rows.width = mosaic.width;
    rows.height = mosaic.height;
    rows.colours = mosaic.palette;
    rows.colourCount = kColourCount;
    rows.draw = DrawRows;
    rows.context = &mosaic;
    return rows;
}

}  // namespace

MosaicPicture::MosaicPicture() = default;
MosaicPicture::~MosaicPicture() = default;

MosaicOutcome MosaicPicture::Prepare(const MosaicRequest& request)
{
    // Memory that runs out on any thread, in whatever library, ends the
    // picture here.
    try {
        return PrepareOrThrow(request);
    } catch (const std::bad_alloc&) {
        mosaic_.reset();
        return MosaicOutcome::NoMemory;
    }
}

MosaicOutcome MosaicPicture::PrepareOrThrow(const MosaicRequest& request)
{
    mosaic_.reset(new (std::nothrow) Mosaic);
    if (mosaic_ == nullptr) {
        return MosaicOutcome::NoMemory;
    }
    Mosaic& m = *mosaic_;
    m.width = request.width;
    m.height = request.height;
    m.columns = CellColumns(request.width);
    m.rows = CellRows(request.height);
    const std::int32_t n = m.columns * m.rows;

    // The cycle's start: the generator seeded, the atlas built, and the
    // draw that picks the catalogue's one photo.
    SeedUniformRandom(request.seed);
    auto atlas = std::unique_ptr<GlyphAtlas>(new (std::nothrow) GlyphAtlas);
    if (atlas == nullptr) {
        return MosaicOutcome::NoMemory;
    }
    BuildGlyphAtlas(*atlas);
    UniformRandom();

    ZeroedArray<std::int32_t> order;
    // Each cell's candidates as the matcher lists them: code and level.
    ZeroedArray<std::uint8_t> picks;
    const auto cells = static_cast<std::size_t>(n);
    const auto rows = static_cast<std::size_t>(m.rows);
    // Written on the other threads: their pages come in there.
    constexpr BlockPages kThere = BlockPages::AsWritten;
    if (!order.Allocate(cells, kThere) || !m.when.Allocate(cells, kThere) || !m.slot.Allocate(cells, kThere) ||
        !m.code.Allocate(cells, kThere) || !m.colour.Allocate(cells, kThere) || !m.outside.Allocate(rows) ||
        !picks.Allocate(cells * 2 * kCandidates, kThere)) {
        return MosaicOutcome::NoMemory;
    }
    // What each row of cells and each band of the picture still waits for:
    // a row its match and the draws, a band the rows of cells it is drawn
    // from (its own, the one above, whose last row the filter reads, and
    // those whose ink may reach them).
    static_assert(kPngBandRows == kCellHeight, "a band of the picture is a row of cells");
    const std::unique_ptr<std::atomic<int>[]> rowWaits(new (std::nothrow) std::atomic<int>[rows]);
    const std::unique_ptr<std::atomic<int>[]> bandWaits(new (std::nothrow) std::atomic<int>[rows]);
    if (rowWaits == nullptr || bandWaits == nullptr || !m.bands.Begin(RowsOf(m), request.packing) ||
        m.bands.Count() != m.rows) {
        return MosaicOutcome::NoMemory;
    }
    const auto bandRows = [&](std::int64_t b) {
        return std::pair(std::max<std::int64_t>(b - 2, 0), std::min<std::int64_t>(b + 1, m.rows - 1));
    };
    for (std::int64_t r = 0; r < m.rows; ++r) {
        rowWaits[r] = 2;
        bandWaits[r] = static_cast<int>(bandRows(r).second - bandRows(r).first + 1);
    }
    m.shimmer.reserve(kShimmerCellsPerTick);

    // The matcher prepares its copy of the masks on its first call, made
    // here on a black cell of its own before any thread matches.
    const GlyphAtlas& glyphs = *atlas;
    {
        CandidateList list;
        ColorImage blank;
        if (!blank.Create(kCellWidth, kCellHeight, 8)) {
            return MosaicOutcome::NoMemory;
        }
        MatchCell(blank, 0, 0, glyphs.count, glyphs.codes, glyphs.masks, kCellWidth, kCellHeight, kGothicFace,
                  list);
    }

    // Row r of cells takes the candidates drawn for its reveals and its
    // shimmer draws, and then every band that waited for it alone is packed.
    int shimmerSlot[kShimmerCellsPerTick] = {}, shimmerJitter[kShimmerCellsPerTick] = {};
    const auto pickRow = [&](std::int64_t r) {
        bool outside = false;
        for (std::size_t cell = static_cast<std::size_t>(r) * m.columns;
             cell < static_cast<std::size_t>(r + 1) * m.columns; ++cell) {
            const std::uint8_t* pick = picks.data() + (cell * kCandidates + m.slot[cell]) * 2;
            m.code[cell] = pick[0];
            m.colour[cell] = RevealColour(pick[1]);
            outside = outside || !m.ink[pick[0]].inside;
        }
        for (std::size_t i = 0; i < m.shimmer.size(); ++i) {
            Drawing& d = m.shimmer[i];
            if (d.cell / m.columns != r) {
                continue;
            }
            const std::uint8_t* pick =
                picks.data() + (static_cast<std::size_t>(d.cell) * kCandidates + shimmerSlot[i]) * 2;
            const int level = std::clamp(pick[1] - shimmerJitter[i], 0, kLevelTop);
            d.code = pick[0];
            // Above 254 the cycle takes 255.
            d.level = static_cast<std::uint8_t>(level > kLevelTop - 1 ? kLevelTop : level);
            outside = outside || !m.ink[d.code].inside;
        }
        m.outside[static_cast<std::size_t>(r)] = outside ? 1 : 0;
        for (std::int64_t b = std::max<std::int64_t>(r - 1, 0); b <= std::min<std::int64_t>(r + 2, m.rows - 1); ++b) {
            if (bandWaits[b].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                m.bands.Pack(static_cast<std::int32_t>(b));
            }
        }
    };
    // Whether row r waited for this alone.
    const auto lastWaitOf = [&](std::int64_t r) { return rowWaits[r].fetch_sub(1, std::memory_order_acq_rel) == 1; };

    // The draws and the ink of the glyphs need neither the photo nor the
    // matches, and are made on a thread of their own while the photo is read
    // and matched: the shuffle, each cell's pick in reveal order, then the
    // shimmer round (column, row, candidate, jitter), the ink of every glyph
    // the atlas holds. Loading the photo draws nothing, so these come
    // first in the generator's sequence whenever they run. Then every row
    // of cells already matched is picked.
    const auto drawsAndInk = [&] {
        for (std::int32_t i = 0; i < n; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const int j = PickOf(UniformRandom(), n);
            std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t cell = order[static_cast<std::size_t>(i)];
            m.when[static_cast<std::size_t>(cell)] = i;
            m.slot[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(PickOf(UniformRandom(), kCandidates));
        }
        for (int i = 0; i < kShimmerCellsPerTick; ++i) {
            const int column = PickOf(UniformRandom(), m.columns);
            const int row = PickOf(UniformRandom(), m.rows);
            shimmerSlot[i] = PickOf(UniformRandom(), kCandidates);
            shimmerJitter[i] = ShimmerJitterOf(UniformRandom());
            m.shimmer.push_back(
                Drawing{n + i, row * m.columns + column, 0, static_cast<std::uint8_t>(kFirstShimmerColour + i), 1, 0});
        }
        order.Release();
        for (int g = 0; g < glyphs.count; ++g) {
            m.ink[glyphs.codes[g]] = ReadInk(glyphs.codes[g], request.stampFace);
        }
        // Every row first, so that the rows matched meanwhile are picked
        // where they are matched, then those matched already.
        std::vector<std::int64_t> matched;
        for (std::int64_t r = 0; r < m.rows; ++r) {
            if (lastWaitOf(r)) {
                matched.push_back(r);
            }
        }
        for (const std::int64_t r : matched) {
            pickRow(r);
        }
    };

    // The matches, a row of cells at a time on every thread, as the photo's
    // rows come in. A shimmer cell is matched on the same grey as for its
    // reveal, so its list is the same.
    const MosaicOutcome loaded = LoadAndMatch(request, drawsAndInk, [&](std::int64_t r, const ColorImage& band) {
        CandidateList found;
        for (std::int32_t cell = static_cast<std::int32_t>(r) * m.columns;
             cell < static_cast<std::int32_t>(r + 1) * m.columns; ++cell) {
            MatchCell(band, kCellWidth * (cell % m.columns), 0, glyphs.count, glyphs.codes, glyphs.masks, kCellWidth,
                      kCellHeight, kGothicFace, found);
            std::uint8_t* out = picks.data() + static_cast<std::size_t>(cell) * 2 * kCandidates;
            for (const GlyphCandidate& candidate : found.slots) {
                *out++ = candidate.code;
                *out++ = static_cast<std::uint8_t>(candidate.level);
            }
        }
        if (lastWaitOf(r)) {
            pickRow(r);
        }
    });
    if (loaded != MosaicOutcome::Written) {
        return loaded;
    }

    if (m.bands.Failed()) {
        return MosaicOutcome::NoMemory;
    }
    // Every drawing's colour; entry 0 stays black.
    const auto glyphColour = [&](int i, int level) {
        m.palette[3 * i] = kGlyphRed;
        m.palette[3 * i + 1] = static_cast<std::uint8_t>(level);
        m.palette[3 * i + 2] = kGlyphBlue;
    };
    for (int l = 0; l < kLevelCount; ++l) {
        glyphColour(1 + l, kLevels[l]);
    }
    for (std::size_t i = 0; i < m.shimmer.size(); ++i) {
        glyphColour(kFirstShimmerColour + static_cast<int>(i), m.shimmer[i].level);
    }
    return MosaicOutcome::Written;
}

int MosaicPicture::Write(std::FILE* output) const
{
    return mosaic_ != nullptr ? mosaic_->bands.Write(output, mosaic_->palette, kColourCount) : 0;
}

int MosaicPicture::WritePackedAnew(std::FILE* output, const PngPacking& packing) const
{
    return mosaic_ != nullptr ? SavePalettePng(RowsOf(*mosaic_), output, packing) : 0;
}
