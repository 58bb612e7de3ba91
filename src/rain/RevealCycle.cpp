// The reveal cycle's phases: load, reveal, shimmer, fade.
#include "rain/RevealCycle.h"

#include "imagefiles/ImageFiles.h"
#include "imagefiles/ExifOrientation.h"
#include "imagefiles/PhotoFit.h"
#include "imagefiles/PhotoFormats.h"
#include "imaging/ConvertToGrey.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphMatcher.h"
#include "rain/TextStamping.h"
#include "rain/UniformRandom.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kFadeFactor = 0.95;

// StampText places a one-byte text at angle 0 in a plane 4 pixels larger
// than the cell on each side, one pixel right of and below the stamping
// position less the margin: every pixel the stamp can write lies in this
// 20 x 24 box, whatever the face.
constexpr int kStampMargin = 4;
constexpr int kStampBoxWidth = kCellWidth + 2 * kStampMargin;
constexpr int kStampBoxHeight = kCellHeight + 2 * kStampMargin;

// Whether the blocks the ticks change are kept: not when nothing of the
// canvas is ever presented or faded.
bool KeepsBlocks(const RainEngine& engine)
{
    return engine.presentMode != PresentMode::Headless;
}

// Draws one glyph of a cell's candidates in green: the cell goes black, then
// the code is stamped at stampX.
void DrawCandidate(RainEngine& engine, int cellX, int cellY, int stampX, std::uint8_t code, int level)
{
    ColorImage& canvas = engine.canvas;
    canvas.FillRect(cellX, cellY, cellX + kCellWidth - 1, cellY + kCellHeight - 1, 0, 0, 0);
    const char text[2] = {static_cast<char>(code), '\0'};
    StampText(canvas, stampX, cellY, kCellWidth, kCellHeight, 0, text, kGlyphRed, level, kGlyphBlue,
                     engine.stampFace);
    // The stamp's box holds the cell (stampX is cellX or cellX + 1).
    if (KeepsBlocks(engine)) {
        engine.blocks.MarkDrawn(stampX + 1 - kStampMargin, cellY + 1 - kStampMargin, kStampBoxWidth,
                                kStampBoxHeight);
    }
}

int LoadCataloguePhoto(RainEngine& engine, const char* path, int width, int height)
{
    if (engine.allFormats) {
        int orientation = kUpright;
        return engine.fitPhotos ? LoadAnyPhotoFitted(path, engine.photo, width, height)
                                : LoadAnyPhoto(path, engine.photo, orientation);
    }
    return engine.fitPhotos ? LoadImageFileFitted(path, engine.photo, width, height)
                            : LoadImageFile(path, engine.photo);
}

// Phase 0. False when the photo could not be shown: the tick ends there,
// without presenting.
bool LoadPhoto(Surface* surface, RainEngine& engine, int width, int height, int columns, int rows)
{
    const auto count = static_cast<int>(engine.imageCatalogue.Count());
    if (count >= 1) {
        const int index = PickOf(UniformRandom(), count) + 1;
        const char* path = engine.imageCatalogue.Get(static_cast<std::uint32_t>(index));
        const int loaded = path == nullptr ? 0 : LoadCataloguePhoto(engine, path, width, height);
        if (loaded == 0) {
            engine.phase = 0;
            return false;
        }
        if (engine.photo.Depth() != 24) {
            engine.photo.Empty();
            engine.phase = 0;
            return false;
        }
        const int photoWidth = engine.photo.Width();
        const int photoHeight = engine.photo.Height();
        const int photoX = (width - photoWidth) / 2;
        const int photoY = (height - photoHeight) / 2;
        if (engine.presentMode == PresentMode::Headless) {
            ComposeCanvas(engine.photo, &engine.canvas, photoX, photoY, width, height);
        } else {
            FillWindowBlack(surface, width, height);
            PresentImage(surface, engine.photo, photoX, photoY, photoWidth, photoHeight);
            CaptureWindow(surface, &engine.canvas, width, height);
        }
        ConvertToGrey(engine.greyCanvas, engine.canvas);
    }
    // Everything is presented anew; what the load left black needs no fade.
    engine.presentWhole = true;
    engine.blocks.Reset(engine.canvas.Width(), engine.canvas.Height());
    if (KeepsBlocks(engine)) {
        engine.blocks.FindBlack(engine.canvas);
    }
    engine.cellGrid.Create(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows),
                           sizeof(CandidateList));
    const std::int64_t cells = std::int64_t{columns} * rows;
    engine.orderedCells = 0;
    if (cells > 0 && engine.order.Reserve(static_cast<std::size_t>(cells))) {
        engine.orderedCells = static_cast<std::int32_t>(cells);
        std::int32_t* order = engine.order.Cells();
        for (std::int32_t i = 0; i < engine.orderedCells; ++i) {
            order[i] = i;
        }
        // Every position draws its partner from the whole array.
        for (std::int32_t i = 0; i < engine.orderedCells; ++i) {
            const int j = PickOf(UniformRandom(), engine.orderedCells);
            const std::int32_t swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
    }
    engine.phase = 1;
    engine.revealProgress = 0;
    return true;
}

// Phase 1: up to 30 cells; when the cells run out, the phase moves on to
// the shimmer, which follows in the same tick.
void RevealCells(RainEngine& engine, int columns)
{
    const GlyphAtlas& atlas = engine.atlas;
    const std::int32_t* order = engine.order.Cells();
    for (int t = 1; t <= kRevealCellsPerTick; ++t) {
        if (engine.revealProgress >= engine.orderedCells) {
            engine.phase = kFirstShimmerPhase;
            return;
        }
        const std::int32_t c = order[engine.revealProgress];
        const int column = c % columns;
        const int row = c / columns;
        const int x = kCellWidth * column;
        const int y = kCellHeight * row;
        CandidateList list;
        MatchCell(engine.greyCanvas, x, y, atlas.count, atlas.codes, atlas.masks, kCellWidth, kCellHeight, kGothicFace,
                  list);
        engine.cellGrid.Put(static_cast<std::uint32_t>(column + 1), static_cast<std::uint32_t>(row + 1), &list);
        const GlyphCandidate& pick = list.slots[PickOf(UniformRandom(), kCandidates)];
        DrawCandidate(engine, x, y, x + 1, pick.code, pick.level);
        ++engine.revealProgress;
    }
}

void Shimmer(RainEngine& engine, int columns, int rows)
{
    for (int i = 0; i < kShimmerCellsPerTick; ++i) {
        const int column = PickOf(UniformRandom(), columns);
        const int row = PickOf(UniformRandom(), rows);
        CandidateList list;
        const bool have = engine.cellGrid.Get(static_cast<std::uint32_t>(column + 1),
                                              static_cast<std::uint32_t>(row + 1), &list) != 0;
        const int k = PickOf(UniformRandom(), kCandidates);
        const auto jitter = ShimmerJitterOf(UniformRandom());
        // Without a grid for this photo there are no candidates to draw.
        if (!have) {
            continue;
        }
        int level = list.slots[k].level - jitter;
        if (level < 0) {
            level = 0;
        }
        if (level > kLevelTop - 1) {
            level = kLevelTop;
        }
        const int x = kCellWidth * column;
        DrawCandidate(engine, x, kCellHeight * row, x, list.slots[k].code, level);
    }
}

bool PresentsNow(const RainEngine& engine)
{
    switch (engine.presentMode) {
    case PresentMode::Paced:
        return engine.presentThisTick;
    case PresentMode::Headless:
        return false;
    case PresentMode::EveryTick:
    case PresentMode::Straightforward:
        break;
    }
    return true;
}

void Fade(Surface* surface, RainEngine& engine)
{
    ColorImage& canvas = engine.canvas;
    canvas.BuildChannelTables(0, kFadeFactor, 0, kFadeFactor, 0, kFadeFactor);
    if (engine.presentMode == PresentMode::Straightforward) {
        for (std::int32_t y = 0; y < canvas.Height(); ++y) {
            canvas.ApplyChannelTables(y);
        }
        return;
    }
    if (engine.presentWhole) {
        engine.blocks.MarkAllPending();
        engine.presentWhole = false;
    }
    // Mapping and presenting share one pass over the rows when the tick
    // presents.
    engine.blocks.Fade(canvas, PresentsNow(engine) ? surface : nullptr);
}

// The end of every tick that did not end in the load: what changed of the
// canvas to the window, unless presenting is deferred past this tick.
void Present(Surface* surface, RainEngine& engine, int width, int height)
{
    if (engine.presentMode == PresentMode::Straightforward) {
        PresentImage(surface, engine.canvas, 0, 0, width, height);
        engine.presentWhole = false;
        return;
    }
    if (PresentsNow(engine)) {
        PresentPending(surface, engine);
    } else if (engine.presentWhole) {
        engine.blocks.MarkAllPending();
        engine.presentWhole = false;
    }
}

}  // namespace

RevealOrder::~RevealOrder()
{
    Free();
}

bool RevealOrder::Allocate(std::size_t cells)
{
    Free();
    return Reserve(cells);
}

bool RevealOrder::Reserve(std::size_t cells)
{
    if (cells <= capacity_ && cells_ != nullptr) {
        return true;
    }
    if (cells > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    auto* grown = static_cast<std::int32_t*>(std::malloc(cells * sizeof(std::int32_t)));
    if (grown == nullptr) {
        return false;
    }
    std::free(cells_);
    cells_ = grown;
    capacity_ = cells;
    return true;
}

void RevealOrder::Free()
{
    std::free(cells_);
    cells_ = nullptr;
    capacity_ = 0;
}

void StartRain(RainEngine& engine, int saverMode, int width, int height, std::uint32_t seed)
{
    engine.canvas.Create(width, height, 24);
    engine.presentWhole = true;
    engine.blocks.Reset(engine.canvas.Width(), engine.canvas.Height());
    SeedUniformRandom(seed);
    if (saverMode != kModePreview) {
        BuildGlyphAtlas(engine.atlas);
        engine.order.Allocate(kInitialRevealOrderCells);
        engine.phase = 0;
    }
}

void StopRain(RainEngine& engine)
{
    engine.canvas.Empty();
    engine.imageCatalogue.Reset();
    engine.order.Free();
    engine.orderedCells = 0;
}

void RevealStep(Surface* surface, RainEngine& engine, int width, int height)
{
    const int columns = CellColumns(width);
    const int rows = CellRows(height);
    if (engine.phase == 0 && !LoadPhoto(surface, engine, width, height, columns, rows)) {
        return;
    }
    if (engine.phase == 1) {
        RevealCells(engine, columns);
    }
    if (engine.phase != 1) {
        if (engine.phase >= kFirstShimmerPhase && engine.phase < kFirstFadePhase) {
            Shimmer(engine, columns, rows);
        } else if (engine.phase >= kFirstFadePhase && engine.phase <= kLastFadePhase) {
            Fade(surface, engine);
        }
        ++engine.phase;
        if (engine.phase > kLastFadePhase) {
            engine.phase = 0;
        }
        // The last shimmer round done, what of the mosaic is black is looked
        // for once, so that the fade leaves it alone.
        if (engine.phase == kFirstFadePhase && engine.presentMode != PresentMode::Straightforward) {
            engine.blocks.FindBlack(engine.canvas);
        }
    }
    Present(surface, engine, width, height);
}

void PresentPending(Surface* surface, RainEngine& engine)
{
    if (engine.presentWhole) {
        engine.blocks.MarkAllPending();
        engine.presentWhole = false;
    }
    engine.blocks.Present(surface, engine.canvas);
}

void FrameStep(Surface* surface, RainEngine& engine, int saverMode, std::int16_t width, std::int16_t height)
{
    if (saverMode == kModePreview) {
        PaintPreview(surface, engine.canvas, width, height);
        return;
    }
    RevealStep(surface, engine, width, height);
}
