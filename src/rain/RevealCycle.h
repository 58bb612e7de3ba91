// The image reveal cycle: photo after photo, each loaded and shown centred
// on black, turned into a mosaic of green glyphs 30 cells a tick, shimmered
// and faded to black. One call of RevealStep is one 5 ms tick; the phase
// counter carries the cycle from tick to tick.
#pragma once

#include "imaging/ColorImage.h"
#include "rain/FrameBlocks.h"
#include "rain/GlyphAtlas.h"
#include "rain/SaverMode.h"
#include "rain/TextStamping.h"
#include "support/CellGrid.h"
#include "support/StringList.h"

#include <cmath>
#include <cstdint>

class Surface;

inline constexpr int kRevealCellsPerTick = 30;
inline constexpr int kShimmerCellsPerTick = 50;
inline constexpr std::uint32_t kFirstShimmerPhase = 2;
inline constexpr std::uint32_t kFirstFadePhase = 200;
inline constexpr std::uint32_t kLastFadePhase = 300;
inline constexpr std::size_t kInitialRevealOrderCells = 200000;

// The glyphs' colour: red and blue fixed, green their level, 0 to kLevelTop.
inline constexpr int kGlyphRed = 20;
inline constexpr int kGlyphBlue = 20;
inline constexpr int kLevelTop = 255;

// The cycle's draws, shared with the headless renderer, which must make the
// same picks from the same numbers: a whole number from 0 to n - 1 out of a
// uniform draw u in [0, 1), and the levels a shimmer darkens a glyph by
// (64 down to -63, a negative value brightening it).
inline int PickOf(double u, int n)
{
    return static_cast<int>(std::trunc(u * n));
}
inline int ShimmerJitterOf(double u)
{
    return static_cast<int>(std::trunc(64 - 128 * u));
}

// The shuffled order of the current photo's cells. It grows with the cell
// count; when it cannot hold the cells, the reveal has none to show.
class RevealOrder {
public:
    RevealOrder() = default;
    ~RevealOrder();
    RevealOrder(const RevealOrder&) = delete;
    RevealOrder& operator=(const RevealOrder&) = delete;

    bool Allocate(std::size_t cells);
    // Room for at least cells entries, keeping none of the old ones.
    bool Reserve(std::size_t cells);
    void Free();
    std::size_t Capacity() const { return capacity_; }
    std::int32_t* Cells() { return cells_; }

private:
    std::int32_t* cells_ = nullptr;
    std::size_t capacity_ = 0;
};

// How the engine's ticks reach the window's surface.
enum class PresentMode {
    // Each tick presents the blocks of the canvas that changed since the
    // last present (the surface holds the rest).
    EveryTick,
    // A tick ends with a present only when presentThisTick is set; otherwise
    // its changes stay pending for PresentPending. PresentPacer sets this
    // mode.
    Paced,
    // The straightforward form: every byte faded, every pixel presented on
    // every tick. The result is the same; tests and benchmarks compare.
    Straightforward,
    // Headless, for a surface of the window's size that is never shown
    // (mosaira render, which stops before the shimmer): no tick presents,
    // the load makes the canvas straight from the photo (ComposeCanvas) and
    // leaves the surface untouched, and the changed blocks are not kept.
    // The canvas is the same.
    Headless,
};

// The engine objects, constructed before start-up in this order and
// destroyed in the reverse order when the process ends.
struct RainEngine {
    ColorImage canvas;
    ColorImage greyCanvas;
    ColorImage photo;
    StringList imageCatalogue;
    GlyphAtlas atlas;  // the glyph codes and the 128 mask slots
    CellGrid cellGrid;
    RevealOrder order;
    std::uint32_t phase = 0;
    std::int32_t revealProgress = 0;
    // Cells the order holds for the current photo (0 when it could not grow).
    std::int32_t orderedCells = 0;

    // Presentation. Every block is presented when presentWhole is set: after
    // a load, and whenever something else has drawn on the surface.
    PresentMode presentMode = PresentMode::EveryTick;
    bool presentWhole = true;
    // Paced: whether this tick ends in a present.
    bool presentThisTick = true;
    FrameBlocks blocks;
    // The face the mosaic is stamped in (the atlas is always built in the
    // Gothic face).
    const char* stampFace = kGothicFace;
    // Photos whole and upright (turned as their EXIF orientation says,
    // scaled down to the window) instead of as they are stored.
    bool fitPhotos = false;
    // Photos of every format, the reader chosen by the file's first bytes;
    // otherwise LoadImageFile's three extensions.
    bool allFormats = false;
};

// What the window does for the engine when it is created: the canvas at the
// window size, the generator seeded and, unless previewing, the glyph atlas,
// the reveal order and phase 0.
void StartRain(RainEngine& engine, int saverMode, int width, int height, std::uint32_t seed);
// And when it is destroyed: canvas emptied, catalogue reset, order freed.
void StopRain(RainEngine& engine);

// One tick of the full-screen saver on the window's surface.
void RevealStep(Surface* surface, RainEngine& engine, int width, int height);

// Sends the canvas's changes not yet presented to the surface; a tick that
// ends in a present leaves none.
void PresentPending(Surface* surface, RainEngine& engine);

// One tick of either branch: the preview (kModePreview) or the reveal
// cycle (kModeSaver). The window size is the two signed 16-bit values.
void FrameStep(Surface* surface, RainEngine& engine, int saverMode, std::int16_t width, std::int16_t height);
