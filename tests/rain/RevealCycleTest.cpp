// The reveal cycle driven through FrameStep on headless surfaces: the phase
// counter over one photograph, the mosaic checked tick by tick against a
// model that replays the generator, the shimmer's levels, the fade, failed
// loads, centring, the preview branch and windows beyond the initial order.
#include "rain/RevealCycle.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphMatcher.h"
#include "rain/TextStamping.h"
#include "rain/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {


const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";

// The documented generator, kept apart from the one under test so that the
// test can predict every draw the engine makes.
class Replay {
public:
    explicit Replay(std::uint32_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<double>((state_ >> 16) & 0x7FFF) / 32768.0;
    }
    int Pick(int n) { return static_cast<int>(std::trunc(Next() * n)); }
    void Skip(int draws)
    {
        for (int i = 0; i < draws; ++i) {
            Next();
        }
    }

private:
    std::uint32_t state_;
};

// A seed whose n-th draw is k / 32768: the generator's step run backwards.
std::uint32_t SeedForDraw(std::uint32_t k, int n)
{
    std::uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - 214013u * inverse;
    }
    std::uint32_t state = k << 16;
    for (int i = 0; i < n; ++i) {
        state = (state - 2531011u) * inverse;
    }
    return state;
}

// The sample photos are fetched by scripts/fetch-samples; a test that
// needs one fails at once, naming it, when it is not there.
bool SamplePresent(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "missing sample photo " << path << " (scripts/fetch-samples fetches it)";
        return false;
    }
    return true;
}

std::unique_ptr<RainEngine> MakeEngine(const std::vector<std::string>& photos, int width, int height,
                                       std::uint32_t seed)
{
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(4, 4096);
    for (const std::string& photo : photos) {
        if (photo.rfind(MOSAIRA_SAMPLE_DIR, 0) == 0) {
            SamplePresent(photo);
        }
        engine->imageCatalogue.Add(photo.c_str());
    }
    StartRain(*engine, kModeSaver, width, height, seed);
    return engine;
}

void Tick(Surface& surface, RainEngine& engine, int width, int height)
{
    FrameStep(&surface, engine, kModeSaver, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
}

// More ticks than one photograph of the small test windows takes from its
// load to the end of its fade.
constexpr int kTickBound = 1000;

// Ticks while the phase satisfies keepGoing, at most kTickBound times: a
// photo that never loads leaves the phase at 0 for ever. False when the
// bound was reached.
template <typename KeepGoing>
bool TickWhile(Surface& surface, RainEngine& engine, int width, int height, KeepGoing keepGoing)
{
    for (int tick = 0; tick < kTickBound; ++tick) {
        if (!keepGoing(engine.phase)) {
            return true;
        }
        Tick(surface, engine, width, height);
    }
    return !keepGoing(engine.phase);
}

const ColorImage& Coffee()
{
    static ColorImage photo;
    static const int loaded = LoadPng(kCoffee.c_str(), &photo);
    EXPECT_EQ(loaded, 1) << "the sample photo " << kCoffee << " does not load (scripts/fetch-samples fetches it)";
    return photo;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

Rgb PixelOf(const ColorImage& image, int x, int y)
{
    Rgb p;
    image.GetPixel24(x, y, p.r, p.g, p.b);
    return p;
}

std::string Describe(Rgb p)
{
    char text[40];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", p.r, p.g, p.b);
    return text;
}

// The first pixel where the two 24-bit images differ, or an empty text.
std::string CanvasDifference(const ColorImage& actual, const ColorImage& expected)
{
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height() || actual.Depth() != 24 ||
        actual.Storage() == nullptr) {
        return "size or depth differs";
    }
    for (int y = 0; y < actual.Height(); ++y) {
        if (std::memcmp(actual.RowAddress(y), expected.RowAddress(y), static_cast<std::size_t>(actual.Width()) * 3) ==
            0) {
            continue;
        }
        for (int x = 0; x < actual.Width(); ++x) {
            if (!(PixelOf(actual, x, y) == PixelOf(expected, x, y))) {
                return std::to_string(x) + "," + std::to_string(y) + ": " + Describe(PixelOf(actual, x, y)) +
                       " instead of " + Describe(PixelOf(expected, x, y));
            }
        }
    }
    return std::string();
}

// The first row where the two 8-bit images differ, or an empty text.
std::string GreyDifference(const ColorImage& actual, const ColorImage& expected)
{
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height() || actual.Depth() != 8 ||
        actual.Storage() == nullptr) {
        return "size or depth differs";
    }
    for (int y = 0; y < actual.Height(); ++y) {
        if (std::memcmp(actual.RowAddress(y), expected.RowAddress(y), static_cast<std::size_t>(actual.Width())) != 0) {
            return "grey row " + std::to_string(y);
        }
    }
    return std::string();
}

// Whether the surface shows the canvas pixel for pixel.
bool SurfaceShows(const Surface& surface, const ColorImage& canvas)
{
    for (int y = 0; y < surface.Height(); ++y) {
        const std::uint8_t* in = canvas.RowAddress(y);
        const std::uint8_t* out = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x, in += 3, out += 4) {
            if (in[0] != out[0] || in[1] != out[1] || in[2] != out[2]) {
                return false;
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> SurfaceBytes(const Surface& surface)
{
    return {surface.Pixels(), surface.Pixels() + static_cast<std::size_t>(surface.Stride()) * surface.Height()};
}

std::vector<std::uint8_t> CanvasBytes(const ColorImage& canvas)
{
    return {canvas.Storage(), canvas.Storage() + static_cast<std::size_t>(canvas.Stride()) * canvas.Height()};
}

bool SameList(const CandidateList& a, const CandidateList& b)
{
    for (int i = 0; i < kCandidates; ++i) {
        if (a.slots[i].code != b.slots[i].code || a.slots[i].score != b.slots[i].score ||
            a.slots[i].level != b.slots[i].level) {
            return false;
        }
    }
    return true;
}

// The cycle's drawing as documented, built from the same primitives (text
// stamping, rectangle fill, the reference matcher) and the replayed draws.
class MosaicModel {
public:
    MosaicModel(const GlyphAtlas& atlas, int width, int height, std::uint32_t seed)
        : atlas_(atlas), width_(width), height_(height), columns_(CellColumns(width)), rows_(CellRows(height)),
          cells_(columns_ * rows_), random_(seed), lists_(static_cast<std::size_t>(cells_))
    {
        canvas_.Create(width, height, 24);
    }

    // The photo at (x0, y0) on black, its grey copy and the shuffled order.
    // Gives the 1-based catalogue entry drawn.
    int Load(const ColorImage& photo, int catalogueCount, int x0, int y0)
    {
        const int entry = random_.Pick(catalogueCount) + 1;
        canvas_.Create(width_, height_, 24);
        for (int y = 0; y < photo.Height(); ++y) {
            for (int x = 0; x < photo.Width(); ++x) {
                const Rgb p = PixelOf(photo, x, y);
                canvas_.SetPixel24(x0 + x, y0 + y, p.r, p.g, p.b);
            }
        }
        grey_.Create(width_, height_, 8);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const Rgb p = PixelOf(canvas_, x, y);
                grey_.SetPixel8(x, y, (p.r + p.g + p.b) / 3);
            }
        }
        order_.resize(static_cast<std::size_t>(cells_));
        std::iota(order_.begin(), order_.end(), 0);
        for (int i = 0; i < cells_; ++i) {
            std::swap(order_[i], order_[random_.Pick(cells_)]);
        }
        progress_ = 0;
        return entry;
    }

    struct RevealTick {
        int revealed = 0;
        bool ranOut = false;
    };
    RevealTick Reveal()
    {
        RevealTick tick;
        for (int t = 0; t < kRevealCellsPerTick; ++t) {
            if (progress_ >= cells_) {
                tick.ranOut = true;
                return tick;
            }
            const int c = order_[progress_];
            const int x = kCellWidth * (c % columns_);
            const int y = kCellHeight * (c / columns_);
            CandidateList& list = lists_[c];
            MatchCellReference(grey_, x, y, atlas_.count, atlas_.codes, atlas_.masks, kCellWidth, kCellHeight,
                               kGothicFace, list);
            const GlyphCandidate& pick = list.slots[random_.Pick(kCandidates)];
            Draw(x, y, x + 1, pick.code, pick.level);
            ++progress_;
            ++tick.revealed;
        }
        return tick;
    }

    void Shimmer()
    {
        for (int i = 0; i < kShimmerCellsPerTick; ++i) {
            const int column = random_.Pick(columns_);
            const int row = random_.Pick(rows_);
            const GlyphCandidate& pick = lists_[row * columns_ + column].slots[random_.Pick(kCandidates)];
            const int jitter = static_cast<int>(std::trunc(64.0 - 128.0 * random_.Next()));
            int level = pick.level - jitter;
            level = level < 0 ? 0 : level > 254 ? 255 : level;
            Draw(kCellWidth * column, kCellHeight * row, kCellWidth * column, pick.code, level);
        }
    }

    void Fade()
    {
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* row = canvas_.RowAddress(y);
            for (int i = 0; i < 3 * width_; ++i) {
                row[i] = static_cast<std::uint8_t>(std::trunc(0.95 * row[i]));
            }
        }
    }

    const ColorImage& Canvas() const { return canvas_; }
    const ColorImage& Grey() const { return grey_; }
    const CandidateList& List(int cell) const { return lists_[cell]; }
    int Cells() const { return cells_; }
    int Progress() const { return progress_; }
    int Column(int reveal) const { return order_[reveal] % columns_; }
    int Row(int reveal) const { return order_[reveal] / columns_; }
    double NextDraw() { return random_.Next(); }

private:
    void Draw(int cellX, int cellY, int stampX, std::uint8_t code, int level)
    {
        canvas_.FillRect(cellX, cellY, cellX + kCellWidth - 1, cellY + kCellHeight - 1, 0, 0, 0);
        const char text[2] = {static_cast<char>(code), '\0'};
        StampText(canvas_, stampX, cellY, kCellWidth, kCellHeight, 0, text, 20, level, 20, kGothicFace);
    }

    const GlyphAtlas& atlas_;
    int width_, height_, columns_, rows_, cells_;
    Replay random_;
    ColorImage canvas_;
    ColorImage grey_;
    std::vector<int> order_;
    std::vector<CandidateList> lists_;
    int progress_ = 0;
};

// Phases at the end of each tick of one photograph, from the number of ticks
// that end still revealing: then the run-out tick (3), the shimmer ticks
// (4 to 200), the fade ticks (201 to 300) and the last fade tick (0).
std::vector<std::uint32_t> PhasesOfOnePhotograph(int ticksEndingInReveal)
{
    std::vector<std::uint32_t> phases(static_cast<std::size_t>(ticksEndingInReveal), 1);
    for (std::uint32_t p = 3; p <= 300; ++p) {
        phases.push_back(p);
    }
    phases.push_back(0);
    return phases;
}

// Independently of the replay: every revealed cell holds exactly one of its
// ten candidates stamped at x = 12 x column + 1 on black, at its level.
std::string RevealedCellsHoldACandidate(RainEngine& engine, int width, int height)
{
    const int columns = CellColumns(width);
    for (int i = 0; i < engine.revealProgress; ++i) {
        const int c = engine.order.Cells()[i];
        const int x = kCellWidth * (c % columns), y = kCellHeight * (c / columns);
        CandidateList list;
        if (engine.cellGrid.Get(static_cast<std::uint32_t>(c % columns + 1), static_cast<std::uint32_t>(c / columns + 1),
                                &list) == 0) {
            return "no list for cell " + std::to_string(c);
        }
        bool found = false;
        for (int k = 0; k < kCandidates && !found; ++k) {
            ColorImage cell;
            cell.Create(kCellWidth, kCellHeight, 24);
            const char text[2] = {static_cast<char>(list.slots[k].code), '\0'};
            StampText(cell, 1, 0, kCellWidth, kCellHeight, 0, text, 20, list.slots[k].level, 20, kGothicFace);
            found = true;
            for (int dy = 0; dy < kCellHeight && y + dy < height && found; ++dy) {
                for (int dx = 0; dx < kCellWidth && x + dx < width; ++dx) {
                    if (!(PixelOf(engine.canvas, x + dx, y + dy) == PixelOf(cell, dx, dy))) {
                        found = false;
                        break;
                    }
                }
            }
        }
        if (!found) {
            return "cell " + std::to_string(c) + " holds none of its candidates";
        }
    }
    return std::string();
}

// A folder of its own for the picture files a test writes.
class TempFolder {
public:
    TempFolder()
    {
        // create_directory fails on a name that exists, so a folder made
        // here is this test's alone.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto name = std::filesystem::temp_directory_path() / ("mosaira-reveal-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(name, error)) {
                path_ = name.string();
            }
        }
    }
    ~TempFolder()
    {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    bool Ok() const { return !path_.empty(); }

private:
    std::string path_;
};

using Bytes = std::vector<std::uint8_t>;

void PutLe(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void PutBe32(Bytes& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// An uncompressed BMP: 24 bits of one colour, or 8 bits with a grey palette
// and a ramp of indices.
Bytes MakeBmp(int width, int height, int bits, Rgb colour = {})
{
    const int paletteBytes = bits == 8 ? 256 * 4 : 0;
    const int rowBytes = (width * bits / 8 + 3) / 4 * 4;
    const int offBits = 14 + 40 + paletteBytes;
    Bytes out = {'B', 'M'};
    PutLe(out, static_cast<std::uint32_t>(offBits + rowBytes * height), 4);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<std::uint32_t>(offBits), 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    PutLe(out, static_cast<std::uint32_t>(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<std::uint32_t>(bits), 2);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<std::uint32_t>(rowBytes * height), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, bits == 8 ? 256 : 0, 4);
    PutLe(out, 0, 4);
    for (int i = 0; i < paletteBytes / 4; ++i) {
        out.insert(out.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(i), 0});
    }
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                row.push_back(static_cast<std::uint8_t>((x * 16 + y * 8) & 0xFF));
            } else {
                row.insert(row.end(), {static_cast<std::uint8_t>(colour.b), static_cast<std::uint8_t>(colour.g),
                                       static_cast<std::uint8_t>(colour.r)});
            }
        }
        row.resize(static_cast<std::size_t>(rowBytes), 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// An 8-bit grey PNG whose pixel data is one stored (uncompressed) deflate
// block, so no compression library is needed to write it.
Bytes MakeGreyPng(int width, int height)
{
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<std::uint8_t>((x * 9 + y * 5) & 0xFF));
        }
    }
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Bytes zlib = {0x78, 0x01, 0x01};
    PutLe(zlib, static_cast<std::uint32_t>(raw.size()), 2);
    PutLe(zlib, static_cast<std::uint32_t>(~raw.size()) & 0xFFFF, 2);
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    PutBe32(zlib, b << 16 | a);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, static_cast<std::uint32_t>(width));
    PutBe32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", {});
    return out;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

void FillPattern(Surface& surface)
{
    for (int y = 0; y < surface.Height(); ++y) {
        for (int i = 0; i < surface.Stride(); ++i) {
            surface.Row(y)[i] = static_cast<std::uint8_t>(i * 7 + y * 13 + 1);
        }
    }
}

void FillPattern(ColorImage& canvas)
{
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            canvas.SetPixel24(x, y, (x * 5) & 0xFF, (y * 3) & 0xFF, (x + y) & 0xFF);
        }
    }
}

// ---------------------------------------------------------------------------

struct CycleCase {
    const char* why;
    int width, height;
    int cells;
    int ticksEndingInReveal;    // the load tick included
    int cellsInLastRevealTick;  // of the last tick that reveals any cell
    int x0, y0;                 // where the 600 x 400 photo lands
};

const CycleCase kCycleCases[] = {
    {"fewer than 30 cells: the load tick runs out and shimmers", 24, 32, 4, 0, 4, -288, -184},
    {"cells sticking out past the right and bottom edges", 130, 70, 55, 1, 25, -235, -165},
    {"a multiple of 30: the run-out tick only shimmers", 360, 192, 360, 12, 30, -120, -104},
    {"a 1024 x 768 screen: 137 ticks of 30, then 18 cells", 1024, 768, 4128, 137, 18, 212, 184},
};

TEST(RevealCycle, EveryTickOfOnePhotographFollowsThePhaseTableAndTheDraws)
{
    const std::uint32_t seed = 20240611;
    for (const CycleCase& c : kCycleCases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(CellColumns(c.width) * CellRows(c.height), c.cells);
        auto engine = MakeEngine({kCoffee}, c.width, c.height, seed);
        Surface surface(c.width, c.height, PixelFormat::Xrgb32);
        MosaicModel model(engine->atlas, c.width, c.height, seed);
        const std::vector<std::uint32_t> phases = PhasesOfOnePhotograph(c.ticksEndingInReveal);

        std::uint32_t start = 0;
        int shimmerRounds = 0;
        int fadeSteps = 0;
        int lastRevealed = 0;
        std::uint32_t phaseAfterLastReveal = 99;
        for (std::size_t tick = 0; tick < phases.size(); ++tick) {
            SCOPED_TRACE("tick " + std::to_string(tick));
            bool shimmer = start >= kFirstShimmerPhase && start < kFirstFadePhase;
            const bool fade = start >= kFirstFadePhase;
            if (start == 0) {
                ASSERT_EQ(model.Load(Coffee(), 1, c.x0, c.y0), 1);
            }
            int revealed = 0;
            if (start <= 1) {
                const MosaicModel::RevealTick reveal = model.Reveal();
                ASSERT_EQ(reveal.ranOut, static_cast<int>(tick) == c.ticksEndingInReveal) << "case data";
                revealed = reveal.revealed;
                shimmer = reveal.ranOut;
            }
            if (shimmer) {
                model.Shimmer();
                ++shimmerRounds;
            }
            if (fade) {
                model.Fade();
                ++fadeSteps;
            }

            Tick(surface, *engine, c.width, c.height);

            ASSERT_EQ(engine->phase, phases[tick]);
            ASSERT_EQ(engine->revealProgress, model.Progress());
            ASSERT_EQ(CanvasDifference(engine->canvas, model.Canvas()), "");
            ASSERT_TRUE(SurfaceShows(surface, engine->canvas)) << "the canvas is presented at the end of the tick";
            if (revealed > 0) {
                lastRevealed = revealed;
                phaseAfterLastReveal = engine->phase;
            }
            if (tick == 0) {
                ASSERT_EQ(GreyDifference(engine->greyCanvas, model.Grey()), "");
            }
            // Before any shimmer has drawn over the mosaic.
            if (static_cast<int>(tick) + 1 == c.ticksEndingInReveal) {
                ASSERT_EQ(RevealedCellsHoldACandidate(*engine, c.width, c.height), "");
            }
            if (static_cast<int>(tick) == c.ticksEndingInReveal) {
                for (int cell = 0; cell < c.cells; ++cell) {
                    const int columns = CellColumns(c.width);
                    CandidateList stored;
                    ASSERT_EQ(engine->cellGrid.Get(static_cast<std::uint32_t>(cell % columns + 1),
                                                   static_cast<std::uint32_t>(cell / columns + 1), &stored),
                              1);
                    ASSERT_TRUE(SameList(stored, model.List(cell))) << "cell " << cell;
                }
            }
            start = phases[tick];
        }
        EXPECT_EQ(lastRevealed, c.cellsInLastRevealTick);
        EXPECT_EQ(phaseAfterLastReveal, c.cells % kRevealCellsPerTick == 0 ? 1u : 3u);
        EXPECT_EQ(shimmerRounds, 198);
        EXPECT_EQ(fadeSteps, 101);
        // Not one draw more or less than the model over the whole photograph.
        EXPECT_EQ(UniformRandom(), model.NextDraw());
    }
}

TEST(RevealCycle, ThePhotoIsCentredWithTheOffsetTruncatedTowardZero)
{
    struct Case {
        const char* why;
        int width, height, x0, y0;
    };
    const Case cases[] = {
        {"three pixels narrower and lower than the photo", 597, 397, -1, -1},
        {"three pixels wider and higher", 603, 403, 1, 1},
        {"much smaller than the photo", 480, 320, -60, -40},
        {"as large as the photo", 600, 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::uint32_t seed = 77;
        auto engine = MakeEngine({kCoffee}, c.width, c.height, seed);
        Surface surface(c.width, c.height, PixelFormat::Xrgb32);
        FillPattern(surface);  // the load paints the window black first
        MosaicModel model(engine->atlas, c.width, c.height, seed);
        model.Load(Coffee(), 1, c.x0, c.y0);
        model.Reveal();
        Tick(surface, *engine, c.width, c.height);
        ASSERT_EQ(engine->phase, 1u);
        EXPECT_EQ(CanvasDifference(engine->canvas, model.Canvas()), "");
    }
}

// Replaces every cell's list by ten inked glyphs at the level the column
// gets (atlas code 0 is the blank; the others all have ink).
template <typename LevelOfColumn>
void FillGrid(RainEngine& engine, int columns, int rows, LevelOfColumn levelOf)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CandidateList list;
            for (int k = 0; k < kCandidates; ++k) {
                list.slots[k] = GlyphCandidate{engine.atlas.codes[1 + 9 * k], k, levelOf(column)};
            }
            ASSERT_EQ(engine.cellGrid.Put(static_cast<std::uint32_t>(column + 1), static_cast<std::uint32_t>(row + 1),
                                          &list),
                      1);
        }
    }
}

TEST(RevealCycle, ShimmerJittersACandidatesLevelAndClampsIt)
{
    // The cells' lists are replaced so that every candidate of a cell has
    // the case's level; cells alternate between the cases column by column.
    // Shimmer ink stays inside its cell, so a pixel's green tells the level
    // its cell was drawn at.
    struct Case {
        const char* why;
        int level, lowest, highest;
    };
    const Case cases[] = {
        {"255 shimmers at 191 to 255, higher levels cut to 255", 255, 191, 255},
        {"63 shimmers at 0 to 126, lower levels cut to 0", 63, 0, 126},
    };
    const int width = 96, height = 64;
    const int columns = CellColumns(width), rows = CellRows(height);
    auto engine = MakeEngine({kCoffee}, width, height, 5);
    Surface surface(width, height, PixelFormat::Xrgb32);
    ASSERT_TRUE(TickWhile(surface, *engine, width, height, [](std::uint32_t phase) { return phase <= 1; }))
        << "the photo was never revealed";
    ASSERT_EQ(engine->phase, 3u);
    FillGrid(*engine, columns, rows, [&cases](int column) { return cases[column % 2].level; });
    engine->canvas.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);

    int lowest[2] = {256, 256}, highest[2] = {-1, -1};
    for (int tick = 0; engine->phase < kFirstFadePhase; ++tick) {
        ASSERT_LT(tick, kTickBound) << "the shimmer never ended";
        Tick(surface, *engine, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb p = PixelOf(engine->canvas, x, y);
                if (p == Rgb{0, 0, 0}) {
                    continue;
                }
                ASSERT_EQ(p.r, 20) << x << "," << y;
                ASSERT_EQ(p.b, 20) << x << "," << y;
                const int which = (x / kCellWidth) % 2;
                lowest[which] = std::min(lowest[which], p.g);
                highest[which] = std::max(highest[which], p.g);
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_GE(lowest[i], cases[i].lowest);
        EXPECT_LE(highest[i], cases[i].highest);
        // Thousands of draws reach both ends: the jitters 63 and -63 have a
        // chance of 1 in 128 each (64 itself only 1 in 32768).
        EXPECT_LE(lowest[i], cases[i].lowest + 1);
        EXPECT_EQ(highest[i], cases[i].highest);
    }
}

TEST(RevealCycle, TheJitterDrawSetsTheShimmerLevel)
{
    // The seed is chosen so that the jitter draw of a tick's 50th and last
    // cell, which nothing draws over, is k / 32768.
    struct Case {
        const char* why;
        int level;
        std::uint32_t k;
        int drawn;
    };
    const Case cases[] = {
        {"jitter 64 takes 63 to -1: cut to 0", 63, 0, 0},
        {"jitter -63 takes 63 to 126", 63, 32767, 126},
        {"jitter 64 takes 255 to 191", 255, 0, 191},
        {"jitter -63 takes 255 to 318: cut to 255", 255, 32767, 255},
        {"jitter 0", 127, 16384, 127},
        {"64 - 128u just below 0 truncates to 0, not -1", 191, 16385, 191},
        {"64 - 128u = -1", 191, 16640, 192},
        {"64 - 128u = 1", 191, 16128, 190},
    };
    const int width = 96, height = 64;
    const int columns = CellColumns(width), rows = CellRows(height);
    auto engine = MakeEngine({kCoffee}, width, height, 6);
    Surface surface(width, height, PixelFormat::Xrgb32);
    ASSERT_TRUE(TickWhile(surface, *engine, width, height, [](std::uint32_t phase) { return phase <= 1; }))
        << "the photo was never revealed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FillGrid(*engine, columns, rows, [&c](int) { return c.level; });
        engine->canvas.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        engine->phase = 100;
        const std::uint32_t seed = SeedForDraw(c.k, 4 * kShimmerCellsPerTick);
        SeedUniformRandom(seed);
        Tick(surface, *engine, width, height);
        ASSERT_EQ(engine->phase, 101u);

        Replay replay(seed);
        replay.Skip(4 * (kShimmerCellsPerTick - 1));
        const int column = replay.Pick(columns);
        const int row = replay.Pick(rows);
        int inked = 0;
        for (int y = kCellHeight * row; y < kCellHeight * (row + 1); ++y) {
            for (int x = kCellWidth * column; x < kCellWidth * (column + 1); ++x) {
                const Rgb p = PixelOf(engine->canvas, x, y);
                if (!(p == Rgb{0, 0, 0})) {
                    ASSERT_EQ(p, (Rgb{20, c.drawn, 20})) << x << "," << y;
                    ++inked;
                }
            }
        }
        EXPECT_GT(inked, 0);
    }
}

TEST(RevealCycle, FadeTakesAWhiteCanvasToBlackInTheLast101Ticks)
{
    // 50 pixels a row leave two bytes of padding in each stored row.
    const int width = 50, height = 20;
    const std::uint32_t seed = 3;
    auto engine = MakeEngine({}, width, height, seed);
    Surface surface(width, height, PixelFormat::Xrgb32);
    engine->canvas.FillRect(0, 0, width - 1, height - 1, 255, 255, 255);
    engine->phase = kFirstFadePhase;
    for (std::uint32_t step = 0; step <= kLastFadePhase - kFirstFadePhase; ++step) {
        SCOPED_TRACE("fade step " + std::to_string(step));
        std::vector<std::uint8_t> expected = CanvasBytes(engine->canvas);
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < 3 * width; ++i) {
                std::uint8_t& v = expected[static_cast<std::size_t>(y) * engine->canvas.Stride() + i];
                v = static_cast<std::uint8_t>(std::trunc(0.95 * v));
            }
        }
        Tick(surface, *engine, width, height);
        ASSERT_EQ(CanvasBytes(engine->canvas), expected);
        ASSERT_TRUE(SurfaceShows(surface, engine->canvas));
        ASSERT_EQ(engine->phase, step == 100 ? 0u : kFirstFadePhase + step + 1);
    }
    for (const std::uint8_t byte : CanvasBytes(engine->canvas)) {
        ASSERT_EQ(byte, 0);
    }
    // The fade draws nothing from the generator.
    EXPECT_EQ(UniformRandom(), Replay(seed).Next());
}

TEST(RevealCycle, AFailedLoadPresentsNothingAndStaysInPhaseZero)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const Bytes colourBmp = MakeBmp(16, 8, 24, {200, 100, 50});
    WriteFile(folder.File("colour.bmp"), colourBmp);
    WriteFile(folder.File("colour.gif"), colourBmp);
    WriteFile(folder.File("broken.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
    WriteFile(folder.File("palette.bmp"), MakeBmp(16, 8, 8));
    WriteFile(folder.File("grey.png"), MakeGreyPng(16, 8));

    // The fixtures are what they claim to be: the 8-bit pictures decode, and
    // the colour picture loads under its own extension.
    for (const char* name : {"palette.bmp", "grey.png"}) {
        ColorImage picture;
        ASSERT_EQ(LoadImageFile(folder.File(name).c_str(), picture), 1) << name;
        ASSERT_EQ(picture.Depth(), 8) << name;
    }
    {
        auto engine = MakeEngine({folder.File("colour.bmp")}, 48, 32, 1);
        Surface surface(48, 32, PixelFormat::Xrgb32);
        Tick(surface, *engine, 48, 32);
        ASSERT_EQ(engine->phase, 3u);
    }

    struct Case {
        const char* why;
        std::string name;
        bool decodes;  // an 8-bit picture: read, then thrown away
    };
    const Case cases[] = {
        {"a file that does not exist", "missing.png", false},
        {"an extension no reader takes", "colour.gif", false},
        {"a JPEG that does not decode", "broken.jpg", false},
        {"an 8-bit palette BMP", "palette.bmp", true},
        {"an 8-bit grey PNG", "grey.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int width = 48, height = 32;
        const std::uint32_t seed = 9;
        auto engine = MakeEngine({folder.File(c.name)}, width, height, seed);
        Surface surface(width, height, PixelFormat::Xrgb32);
        FillPattern(surface);
        FillPattern(engine->canvas);
        engine->revealProgress = 17;
        const std::vector<std::uint8_t> surfaceBefore = SurfaceBytes(surface);
        const std::vector<std::uint8_t> canvasBefore = CanvasBytes(engine->canvas);
        Tick(surface, *engine, width, height);
        EXPECT_EQ(engine->phase, 0u);
        EXPECT_EQ(engine->revealProgress, 17);
        EXPECT_EQ(SurfaceBytes(surface), surfaceBefore);
        EXPECT_EQ(CanvasBytes(engine->canvas), canvasBefore);
        if (c.decodes) {
            EXPECT_EQ(engine->photo.Storage(), nullptr);
        }
        // Only the catalogue draw was taken: the next tick draws a new entry.
        Replay replay(seed);
        replay.Next();
        EXPECT_EQ(UniformRandom(), replay.Next());
    }
}

// With every format on, the same files load by what they hold: a colour BMP
// named .gif, and the 8-bit pictures through their palettes.
TEST(RevealCycle, WithAllFormatsAPhotoLoadsByWhatItHolds)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const Bytes colourBmp = MakeBmp(16, 8, 24, {200, 100, 50});
    WriteFile(folder.File("colour.gif"), colourBmp);
    WriteFile(folder.File("palette.bmp"), MakeBmp(16, 8, 8));
    WriteFile(folder.File("grey.png"), MakeGreyPng(16, 8));
    WriteFile(folder.File("broken.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
    struct Case {
        const char* name;
        std::uint32_t phase;  // after the load tick
    };
    const Case cases[] = {{"colour.gif", 3u}, {"palette.bmp", 3u}, {"grey.png", 3u}, {"broken.jpg", 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fit : {false, true}) {
            auto engine = MakeEngine({folder.File(c.name)}, 48, 32, 1);
            engine->allFormats = true;
            engine->fitPhotos = fit;
            Surface surface(48, 32, PixelFormat::Xrgb32);
            Tick(surface, *engine, 48, 32);
            EXPECT_EQ(engine->phase, c.phase);
            if (c.phase != 0) {
                EXPECT_EQ(engine->photo.Depth(), 24);
                EXPECT_EQ(engine->photo.Width(), 16);
            }
        }
    }
}

TEST(RevealCycle, TheFirstDrawPicksTheCatalogueEntry)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const Rgb colours[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    std::vector<std::string> photos;
    for (int i = 0; i < 3; ++i) {
        photos.push_back(folder.File("entry" + std::to_string(i + 1) + ".bmp"));
        WriteFile(photos.back(), MakeBmp(12, 16, 24, colours[i]));
    }
    struct Case {
        std::uint32_t k;  // the first draw is k / 32768
        int entry;
    };
    // trunc(3 k / 32768) + 1 changes at k = 10923 and at k = 21846.
    const Case cases[] = {{0, 1}, {10922, 1}, {10923, 2}, {21845, 2}, {21846, 3}, {32767, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("k = " + std::to_string(c.k));
        const std::uint32_t seed = SeedForDraw(c.k, 1);
        ASSERT_EQ(Replay(seed).Next(), c.k / 32768.0);
        auto engine = MakeEngine(photos, 24, 16, seed);
        Surface surface(24, 16, PixelFormat::Xrgb32);
        Tick(surface, *engine, 24, 16);
        ASSERT_NE(engine->phase, 0u);
        EXPECT_EQ(PixelOf(engine->photo, 0, 0), colours[c.entry - 1]);
    }
}

TEST(RevealCycle, AnEmptyCatalogueStillShufflesAndReveals)
{
    // No photo: no catalogue draw, the cells are matched on the canvas as it
    // is, and nothing may be read from the missing grey canvas.
    const int width = 120, height = 64;
    const std::uint32_t seed = 12;
    auto engine = MakeEngine({}, width, height, seed);
    Surface surface(width, height, PixelFormat::Xrgb32);
    Tick(surface, *engine, width, height);
    EXPECT_EQ(engine->phase, 1u);
    EXPECT_EQ(engine->revealProgress, 30);
    Replay replay(seed);
    replay.Skip(40 + 30);
    EXPECT_EQ(UniformRandom(), replay.Next());
}

TEST(RevealCycle, PreviewModePaintsCellsAndLeavesTheCycleAlone)
{
    const int width = 152, height = 112;  // 13 x 7 cells
    const std::uint32_t seed = 8;
    auto engine = std::make_unique<RainEngine>();
    StartRain(*engine, kModePreview, width, height, seed);
    engine->phase = 150;
    engine->revealProgress = 12;
    Surface surface(width, height, PixelFormat::Xrgb32);
    const std::vector<std::uint8_t> blackCanvas = CanvasBytes(engine->canvas);
    FrameStep(&surface, *engine, kModePreview, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    EXPECT_NE(CanvasBytes(engine->canvas), blackCanvas);
    EXPECT_TRUE(SurfaceShows(surface, engine->canvas));
    EXPECT_EQ(engine->phase, 150u);
    EXPECT_EQ(engine->revealProgress, 12);
    // A level and a character for each of the 91 cells, and nothing else.
    Replay replay(seed);
    replay.Skip(2 * 13 * 7);
    EXPECT_EQ(UniformRandom(), replay.Next());
}

TEST(RevealCycle, AWindowBeyondTheInitialOrderStillOrdersEveryCell)
{
    // 401 x 500 = 200500 cells. The surface is kept small (capture reads
    // black beyond it); only the load tick runs.
    const int width = 12 * 401, height = 16 * 500;
    const int cells = 401 * 500;
    ASSERT_GT(static_cast<std::size_t>(cells), kInitialRevealOrderCells);
    auto engine = MakeEngine({kCoffee}, width, height, 4);
    Surface surface(64, 64, PixelFormat::Xrgb32);
    Tick(surface, *engine, width, height);
    ASSERT_EQ(engine->phase, 1u);
    EXPECT_EQ(engine->revealProgress, 30);
    ASSERT_GE(engine->order.Capacity(), static_cast<std::size_t>(cells));
    std::vector<bool> seen(static_cast<std::size_t>(cells), false);
    for (int i = 0; i < cells; ++i) {
        const int c = engine->order.Cells()[i];
        ASSERT_TRUE(c >= 0 && c < cells && !seen[static_cast<std::size_t>(c)]) << "entry " << i;
        seen[static_cast<std::size_t>(c)] = true;
    }
}

}  // namespace

// The headless load makes the canvas without drawing on the surface; every
// tick from the load to the first fade must leave the canvas, the grey
// canvas, the cells' candidates and the generator as the load through the
// surface does, and a surface that is never presented stays untouched.
TEST(RevealCycle, TheLoadWithoutASurfaceGivesTheSameEngine)
{
    if (!SamplePresent(kCoffee)) {
        return;
    }
    struct Run {
        std::vector<std::vector<std::uint8_t>> canvases;
        std::vector<std::vector<std::uint8_t>> greys;
        std::vector<CandidateList> cells;
        double next = 0;
        bool surfaceUntouched = true;
    };
    for (auto [width, height] : {std::pair{203, 150}, std::pair{97, 61}, std::pair{640, 410}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const auto run = [width = width, height = height](bool withoutSurface) {
            Run out;
            auto engine = MakeEngine({kCoffee}, width, height, 9);
            // Headless, as mosaira render runs it, against an engine that
            // never presents either but loads through the surface.
            engine->presentMode = withoutSurface ? PresentMode::Headless : PresentMode::Paced;
            engine->presentThisTick = false;
            Surface surface(width, height, PixelFormat::Bgr24);
            for (int tick = 0; tick < kTickBound && engine->phase < kFirstFadePhase; ++tick) {
                Tick(surface, *engine, width, height);
                out.canvases.push_back(CanvasBytes(engine->canvas));
                out.greys.push_back(CanvasBytes(engine->greyCanvas));
            }
            for (int row = 1; row <= CellRows(height); ++row) {
                for (int column = 1; column <= CellColumns(width); ++column) {
                    CandidateList list{};
                    engine->cellGrid.Get(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), &list);
                    out.cells.push_back(list);
                }
            }
            out.next = UniformRandom();
            const std::uint8_t* pixels = surface.Pixels();
            out.surfaceUntouched = std::all_of(pixels, pixels + static_cast<std::size_t>(surface.Stride()) * height,
                                               [](std::uint8_t byte) { return byte == 0; });
            StopRain(*engine);
            return out;
        };
        const Run through = run(false);
        const Run without = run(true);
        ASSERT_GT(through.canvases.size(), 2u);
        ASSERT_EQ(without.canvases.size(), through.canvases.size());
        for (std::size_t i = 0; i < through.canvases.size(); ++i) {
            ASSERT_EQ(without.canvases[i], through.canvases[i]) << "tick " << i;
            ASSERT_EQ(without.greys[i], through.greys[i]) << "tick " << i;
        }
        ASSERT_EQ(without.cells.size(), through.cells.size());
        for (std::size_t i = 0; i < through.cells.size(); ++i) {
            EXPECT_TRUE(SameList(without.cells[i], through.cells[i])) << "cell " << i;
        }
        EXPECT_EQ(without.next, through.next);
        EXPECT_FALSE(through.surfaceUntouched);
        EXPECT_TRUE(without.surfaceUntouched);
    }
}
