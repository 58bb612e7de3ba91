// mosaira render run as a child process in a folder of its own: the picture
// it writes (size, colours, the same pixels as the engine's canvas,
// determinism by seed) and its refusals (exit code, one message naming the
// culprit, no output and no temporary file left behind).
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/RevealCycle.h"
#include "shell/RenderCommand.h"

#include "EncoderTools.h"
#include "FileContent.h"
#include "Fixtures.h"
#include "JxlFixtures.h"
#include "ProgramRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";
const std::string kAstronaut = std::string(MOSAIRA_SAMPLE_DIR) + "/astronaut.png";

using Bytes = std::vector<std::uint8_t>;

// "mosaira render ARGS".
Outcome RunRender(std::vector<std::string> args)
{
    args.insert(args.begin(), "render");
    return RunMosaira(std::move(args));
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

// A pixel of a picture read back: written with a palette when it has few
// colours, in RGB otherwise.
Rgb PixelOf(const ColorImage& image, int x, int y)
{
    Rgb p;
    if (image.Depth() == 24) {
        image.GetPixel24(x, y, p.r, p.g, p.b);
    } else if (image.Depth() == 8) {
        const std::uint8_t* entry = image.PaletteStorage() + *image.PixelAddress8(x, y) * 4;
        p = {entry[2], entry[1], entry[0]};
    }
    return p;
}

// An uncompressed 8-bit BMP with a grey palette.
Bytes PaletteBmp(int width, int height)
{
    Bytes out;
    const auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const int rowBytes = (width + 3) / 4 * 4;
    const int offBits = 14 + 40 + 256 * 4;
    out = {'B', 'M'};
    put(static_cast<std::uint32_t>(offBits + rowBytes * height), 4);
    put(0, 4);
    put(static_cast<std::uint32_t>(offBits), 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(static_cast<std::uint32_t>(rowBytes * height), 4);
    put(2835, 4);
    put(2835, 4);
    put(256, 4);
    put(0, 4);
    for (int i = 0; i < 256; ++i) {
        out.insert(out.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(i), 0});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < rowBytes; ++x) {
            out.push_back(static_cast<std::uint8_t>(x * 11 + y));
        }
    }
    return out;
}

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

TEST(RenderCommand, WritesAPngOfGreenGlyphsOnBlackAtTheWindowSize)
{
    struct Case {
        const char* why;
        std::string photo;
        std::vector<std::string> options;
        int width, height;
    };
    const Case cases[] = {
        {"the default size", kCoffee, {}, 1024, 768},
        {"a size given", kCoffee, {"--size", "640x480"}, 640, 480},
        {"cells sticking out, a photo larger than the window", kAstronaut, {"--size", "300x200", "--seed", "5"}, 300,
         200},
    };
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string output = folder.File("mosaic.png");
        fs::remove(output);
        std::vector<std::string> args = c.options;
        args.push_back(c.photo);
        args.push_back(output);
        const Outcome outcome = RunRender(args);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"mosaic.png"}) << "no temporary file stays";

        const Bytes bytes = ReadBytes(output);
        ASSERT_GE(bytes.size(), sizeof kPngSignature);
        EXPECT_EQ(std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature), 0);
        // A picture is made to be shared: the usual permissions under the umask.
        const mode_t mask = umask(0);
        umask(mask);
        struct stat status {};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

        ColorImage picture;
        ASSERT_EQ(LoadPng(output.c_str(), &picture), 1);
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        // Every cell is revealed: black background and one glyph in (20,
        // level, 20), its ink inside the cell. Only the single shimmer round
        // of the last tick departs from the reveal's four levels, in at most
        // 50 cells.
        const int columns = (c.width + 11) / 12, rows = (c.height + 15) / 16;
        int inkedCells = 0, offLevelCells = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                int level = -1;
                for (int y = 16 * row; y < std::min(16 * row + 16, c.height); ++y) {
                    for (int x = 12 * column; x < std::min(12 * column + 12, c.width); ++x) {
                        const Rgb p = PixelOf(picture, x, y);
                        if (p == Rgb{0, 0, 0}) {
                            continue;
                        }
                        ASSERT_EQ(p.r, 20) << x << "," << y << " green " << p.g;
                        ASSERT_EQ(p.b, 20) << x << "," << y << " green " << p.g;
                        ASSERT_TRUE(level < 0 || level == p.g) << "two levels in the cell at " << x << "," << y;
                        level = p.g;
                    }
                }
                inkedCells += level >= 0;
                offLevelCells += level >= 0 && level != 63 && level != 127 && level != 191 && level != 255;
            }
        }
        EXPECT_GT(inkedCells, 0);
        EXPECT_LE(offLevelCells, 50);
    }
}

// The mean green of the picture's pixels in the area.
double MeanGreen(const ColorImage& picture, int left, int top, int right, int bottom)
{
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            sum += PixelOf(picture, x, y).g;
        }
    }
    return sum / ((right - left) * (bottom - top));
}

TEST(RenderCommand, FitShowsTheWholePhotoScaledDownAndCentred)
{
    // The astronaut (512 x 512) on 300 x 200: cropped to its middle without
    // --fit, scaled to 200 x 200 in the middle with it, black beside it.
    TempFolder folder;
    const std::string cropped = folder.File("cropped.png"), fitted = folder.File("fitted.png");
    ASSERT_EQ(RunRender({"--size", "300x200", kAstronaut, cropped}).exitCode, 0);
    const Outcome outcome = RunRender({"--fit", "--size", "300x200", kAstronaut, fitted});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    ColorImage withoutFit, withFit;
    ASSERT_EQ(LoadPng(cropped.c_str(), &withoutFit), 1);
    ASSERT_EQ(LoadPng(fitted.c_str(), &withFit), 1);
    ASSERT_EQ(withFit.Width(), 300);
    ASSERT_EQ(withFit.Height(), 200);
    // The bands left and right of the fitted photo (x < 48 and x >= 252,
    // whole cells) hold only the faint glyphs of black cells.
    const double middle = MeanGreen(withFit, 60, 0, 240, 200);
    const double sides = (MeanGreen(withFit, 0, 0, 48, 200) + MeanGreen(withFit, 252, 0, 300, 200)) / 2;
    EXPECT_LT(sides * 4, middle) << "sides " << sides << ", middle " << middle;
    const double croppedSides = (MeanGreen(withoutFit, 0, 0, 48, 200) + MeanGreen(withoutFit, 252, 0, 300, 200)) / 2;
    EXPECT_GT(croppedSides, sides * 2) << "without --fit the photo covers the sides";
}

TEST(RenderCommand, ThePictureIsTheEnginesCanvasOnceEveryCellIsRevealed)
{
    // The same run in this process: load tick, then ticks until the
    // reveal's phase has passed.
    const int width = 200, height = 120;
    const std::uint32_t seed = 42;
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(1, 1024);
    ASSERT_NE(engine->imageCatalogue.Add(kCoffee.c_str()), 0u);
    Surface surface(width, height, PixelFormat::Xrgb32);
    StartRain(*engine, kModeSaver, width, height, seed);
    do {
        FrameStep(&surface, *engine, kModeSaver, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    } while (engine->phase == 1);
    ASSERT_EQ(engine->phase, 3u);

    TempFolder folder;
    const std::string output = folder.File("mosaic.png");
    const Outcome outcome = RunRender({"--seed", "42", "--size", "200x120", kCoffee, output});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    ColorImage picture;
    ASSERT_EQ(LoadPng(output.c_str(), &picture), 1);
    ASSERT_EQ(picture.Width(), width);
    ASSERT_EQ(picture.Height(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb expected;
            engine->canvas.GetPixel24(x, y, expected.r, expected.g, expected.b);
            ASSERT_EQ(PixelOf(picture, x, y), expected) << x << "," << y;
        }
    }
    StopRain(*engine);
}

std::uint64_t PictureHash(const ColorImage& picture)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const Rgb p = PixelOf(picture, x, y);
            for (int v : {p.r, p.g, p.b}) {
                hash = (hash ^ static_cast<unsigned>(v)) * 1099511628211ull;
            }
        }
    }
    return hash;
}

// The pictures are those the renderer wrote before it stopped presenting
// ticks, reused its buffers and loaded less at start-up (hashes of their
// pixels, recorded then), and those of the straightforward engine: every byte
// faded, every pixel presented on every tick, on a 32-bit surface.
TEST(RenderCommand, ThePictureIsTheSameAsTheStraightforwardRunsAndAsBefore)
{
    struct Case {
        std::string photo;
        int width, height;
        std::uint32_t seed;
        std::uint64_t recorded;
    };
    const Case cases[] = {{kCoffee, 203, 150, 7, 0x9b5c36b284785dcdull},
                          {kAstronaut, 320, 200, 11, 0x2e3faf29f4872d3aull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        auto engine = std::make_unique<RainEngine>();
        engine->imageCatalogue.Init(1, 1024);
        ASSERT_NE(engine->imageCatalogue.Add(c.photo.c_str()), 0u);
        Surface surface(c.width, c.height, PixelFormat::Xrgb32);
        StartRain(*engine, kModeSaver, c.width, c.height, c.seed);
        engine->presentMode = PresentMode::Straightforward;
        do {
            FrameStep(&surface, *engine, kModeSaver, static_cast<std::int16_t>(c.width),
                      static_cast<std::int16_t>(c.height));
        } while (engine->phase == 1);

        TempFolder folder;
        const std::string output = folder.File("mosaic.png");
        const Outcome outcome = RunRender({"--seed", std::to_string(c.seed), "--size",
                                           std::to_string(c.width) + "x" + std::to_string(c.height), c.photo, output});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        ColorImage picture;
        ASSERT_EQ(LoadPng(output.c_str(), &picture), 1);
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                Rgb expected;
                engine->canvas.GetPixel24(x, y, expected.r, expected.g, expected.b);
                ASSERT_EQ(PixelOf(picture, x, y), expected) << x << "," << y;
            }
        }
        EXPECT_EQ(PictureHash(picture), c.recorded);
        StopRain(*engine);
    }
}

TEST(RenderCommand, TheSeedAloneDecidesThePicture)
{
    TempFolder folder;
    const auto render = [&folder](const std::string& name, std::vector<std::string> options) {
        options.push_back(kCoffee);
        options.push_back(folder.File(name));
        const Outcome outcome = RunRender(options);
        EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
        return ReadBytes(folder.File(name));
    };
    const Bytes first = render("a.png", {"--size", "320x240", "--seed", "7"});
    const Bytes again = render("b.png", {"--seed", "7", "--size", "320x240"});
    const Bytes other = render("c.png", {"--size", "320x240", "--seed", "8"});
    const Bytes unseeded = render("d.png", {"--size", "320x240"});
    const Bytes seedOne = render("e.png", {"--size", "320x240", "--seed", "1"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(unseeded, seedOne) << "the seed defaults to 1";
    EXPECT_NE(unseeded, first);
}

TEST(RenderCommand, APhotoIsReadAsWhatItHoldsWhateverItsName)
{
    TempFolder folder;
    const auto render = [&folder](const std::string& photo, const std::string& name) {
        const Outcome outcome = RunRender({"--size", "160x120", photo, folder.File(name)});
        EXPECT_EQ(outcome.exitCode, 0) << photo << ": " << outcome.err;
        return ReadBytes(folder.File(name));
    };
    const Bytes asPng = render(kCoffee, "png.png");
    ASSERT_FALSE(asPng.empty());
    for (const char* name : {"coffee.gif", "coffee.jpg", "coffee.jpeg", "coffee"}) {
        SCOPED_TRACE(name);
        fs::copy_file(kCoffee, folder.File(name));
        EXPECT_EQ(render(folder.File(name), std::string("out-") + name + ".png"), asPng);
    }
    // Palette pictures are shown through their palette.
    WriteBytes(folder.File("palette.bmp"), PaletteBmp(24, 16));
    EXPECT_FALSE(render(folder.File("palette.bmp"), "palette.png").empty());
}

// HEIF, AVIF and JPEG XL photos are read by the readers module, which the
// program loads from beside itself: each renders as the same picture as the
// PNG that its format's own decoder makes of it.
TEST(RenderCommand, HeifAvifAndJpegXlPhotosAreReadThroughTheReadersModule)
{
    TempFolder folder;
    const Bytes png = PngOfPicture(PhotoLikePicture(160, 120));
    struct Case {
        const char* name;
        std::vector<std::string> encoder;
        std::vector<std::string> decoder;
    };
    const Case cases[] = {
        {"photo.heic", {"heif-enc", "-q", "60", "-o", "{out}", "{in}"}, {"heif-convert", "{in}", "{out}"}},
        {"photo.avif", {"avifenc", "{in}", "{out}"}, {"avifdec", "{in}", "{out}"}},
        {"photo.jxl", {"cjxl", "{in}", "{out}"}, {"djxl", "{in}", "{out}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = RunEncoder(c.encoder, png, "in.png", c.name);
        const std::string photo = folder.Write(c.name, file);
        const std::string decoded = folder.Write(std::string(c.name) + ".png", RunEncoder(c.decoder, file, c.name, "out.png"));
        const std::string mosaic = folder.File(std::string(c.name) + "-mosaic.png");
        const std::string expected = folder.File(std::string(c.name) + "-expected.png");
        const Outcome outcome = RunRender({"--size", "160x120", photo, mosaic});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        ASSERT_EQ(RunRender({"--size", "160x120", decoded, expected}).exitCode, 0);
        const Bytes picture = ReadBytes(mosaic);
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(picture == ReadBytes(expected)) << "the mosaic differs from the decoder's picture's";
    }
}

// Without the readers module (the program copied alone into a folder, none
// installed), HEIF, AVIF and JPEG XL have no decoder, as on a system that
// lacks the codecs: such a photo is refused with that reason and no file is
// written, and a JPEG renders as it does beside the module.
TEST(RenderCommand, WithoutTheReadersModuleOnlyItsFormatsAreRefused)
{
    if (access(MOSAIRA_INSTALLED_READERS, F_OK) == 0) {
        GTEST_SKIP() << "a readers module is installed at " << MOSAIRA_INSTALLED_READERS;
    }
    TempFolder folder;
    const std::string alone = CopyProgramAlone(folder.File("alone"));
    const RgbPicture picture = PhotoLikePicture(160, 120);
    const std::string jpeg = folder.Write("photo.jpg", EncodeJpeg(picture, {}));
    ASSERT_EQ(RunRender({"--size", "160x120", jpeg, folder.File("beside.png")}).exitCode, 0);
    const Outcome rendered = RunProgram(alone, {"render", "--size", "160x120", jpeg, folder.File("alone.png")});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_TRUE(ReadBytes(folder.File("alone.png")) == ReadBytes(folder.File("beside.png")));

    const Bytes png = PngOfPicture(picture);
    struct Case {
        const char* name;
        std::vector<std::string> encoder;
        const char* format;
    };
    const Case cases[] = {
        {"photo.heic", {"heif-enc", "-q", "60", "-o", "{out}", "{in}"}, "HEIF"},
        {"photo.avif", {"avifenc", "{in}", "{out}"}, "AVIF"},
        {"photo.jxl", {"cjxl", "{in}", "{out}"}, "JPEG XL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = folder.Write(c.name, RunEncoder(c.encoder, png, "in.png", c.name));
        const std::string output = folder.File(std::string(c.name) + ".png");
        const Outcome outcome = RunProgram(alone, {"render", photo, output});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "mosaira render: " + photo + ": this system has no " + c.format + " decoder\n");
        EXPECT_FALSE(fs::exists(output));
        // Beside the module the same file renders.
        EXPECT_EQ(RunRender({photo, output}).exitCode, 0);
    }
}

TEST(RenderCommand, RefusalsNameTheCulpritAndLeaveNoFile)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    fs::create_directory(folder.File("album.png"));
    WriteText(folder.File("notes.jpg"), "a list of the photos to take\n");
    WriteBytes(folder.File("broken.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3});
    // An 8-bit BMP whose header claims 100000 x 100000 pixels.
    Bytes huge = PaletteBmp(24, 16);
    for (int i = 0; i < 4; ++i) {
        huge[18 + i] = huge[22 + i] = static_cast<std::uint8_t>(100000u >> (8 * i));
    }
    WriteBytes(folder.File("huge.bmp"), huge);
    // A whole JPEG cut short: never rendered as a picture grey below the cut.
    const Bytes jpeg = EncodeJpeg(Quadrants(320, 240), {});
    WriteBytes(folder.File("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
    // 波〜.png exists, and so does 波～.png, the name its wave dash turns into
    // through Shift-JIS: the photo asked for is refused, never the other.
    const std::string waveDash = folder.File("\xE6\xB3\xA2\xE3\x80\x9C.png");
    fs::copy_file(kCoffee, waveDash);
    fs::copy_file(kCoffee, folder.File("\xE6\xB3\xA2\xEF\xBD\x9E.png"));
    const std::set<std::string> inputs = Names(folder.Path());
    const std::string output = folder.File("out.png");

    struct Case {
        const char* why;
        std::vector<std::string> args;
        int exitCode;            // 1 for a failure, 2 for a usage error
        std::string culprit;     // the first message line names it; empty: none to name
    };
    const std::string missing = folder.File("missing.jpg");
    const std::string unwritable = folder.File("no-such-folder/out.png");
    const Case cases[] = {
        {"a missing photo", {missing, output}, 1, missing},
        {"a folder", {folder.File("album.png"), output}, 1, folder.File("album.png")},
        {"a file of no photo format", {folder.File("notes.jpg"), output}, 1, folder.File("notes.jpg")},
        {"a JPEG that does not decode", {folder.File("broken.jpg"), output}, 1, folder.File("broken.jpg")},
        {"a JPEG cut short", {folder.File("cut.jpg"), output}, 1, folder.File("cut.jpg")},
        {"a picture over the size limit", {folder.File("huge.bmp"), output}, 1, folder.File("huge.bmp")},
        {"a name Shift-JIS does not keep", {waveDash, output}, 1, waveDash},
        {"an output in a missing folder", {"--size", "48x32", kCoffee, unwritable}, 1, unwritable},
        // Written in full beside it, then refused at the rename.
        {"an output that is a folder", {"--size", "48x32", kCoffee, folder.File("album.png")}, 1,
         folder.File("album.png")},
        {"a zero width", {"--size", "0x10", kCoffee, output}, 2, "0x10"},
        {"a width beyond 16 bits", {"--size", "40000x10", kCoffee, output}, 2, "40000x10"},
        {"a size that is no size", {"--size", "abc", kCoffee, output}, 2, "abc"},
        {"a size with a tail", {"--size", "64x48px", kCoffee, output}, 2, "64x48px"},
        {"a size without its value", {kCoffee, output, "--size"}, 2, "--size"},
        {"a negative seed", {"--seed", "-1", kCoffee, output}, 2, "-1"},
        {"a seed beyond 32 bits", {"--seed", "99999999999", kCoffee, output}, 2, "99999999999"},
        {"an unknown option", {"--colour", kCoffee, output}, 2, "--colour"},
        {"no arguments", {}, 2, ""},
        {"only a photo", {kCoffee}, 2, ""},
        {"three paths", {kCoffee, output, folder.File("third.png")}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome outcome = RunRender(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        const std::vector<std::string> lines = Lines(outcome.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("mosaira render: ", 0), 0u) << lines[0];
        if (!c.culprit.empty()) {
            EXPECT_NE(lines[0].find(c.culprit), std::string::npos) << lines[0];
        }
        // A usage error adds the usage line; a failure says nothing more.
        if (c.exitCode == 2) {
            ASSERT_EQ(lines.size(), 2u) << outcome.err;
            EXPECT_EQ(lines[1].rfind("usage: mosaira render", 0), 0u) << lines[1];
        } else {
            EXPECT_EQ(lines.size(), 1u) << outcome.err;
        }
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(Names(folder.Path()), inputs) << "no output and no temporary file";
        EXPECT_FALSE(fs::exists(folder.File("no-such-folder")));
    }
}

// Options before "render" are the command's own, as if they stood after it:
// the same picture to the byte, with no display to open.
TEST(RenderCommand, OptionsBeforeRenderGiveTheSamePictureAsAfterIt)
{
    struct Case {
        const char* why;
        std::vector<std::string> before;  // ahead of "render"
        std::vector<std::string> after;   // between "render" and the paths
    };
    const Case cases[] = {
        {"--fit", {"--fit"}, {"--size", "300x200"}},
        {"--size", {"--size", "320x240"}, {}},
        {"--seed", {"--seed", "7"}, {"--size", "320x240"}},
        {"all three", {"--fit", "--size", "300x200", "--seed", "3"}, {}},
        {"--help", {"--help"}, {}},
    };
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string ahead = folder.File("ahead.png"), behind = folder.File("behind.png");
        const std::string plain = folder.File("plain.png");
        std::vector<std::string> optionsAhead = c.before;
        optionsAhead.push_back("render");
        optionsAhead.insert(optionsAhead.end(), c.after.begin(), c.after.end());
        optionsAhead.insert(optionsAhead.end(), {kAstronaut, ahead});
        std::vector<std::string> optionsBehind = c.after;
        optionsBehind.insert(optionsBehind.end(), c.before.begin(), c.before.end());
        optionsBehind.insert(optionsBehind.end(), {kAstronaut, behind});
        std::vector<std::string> withoutThem = c.after;
        withoutThem.insert(withoutThem.end(), {kAstronaut, plain});

        const Outcome first = RunMosaira(optionsAhead);
        const Outcome second = RunRender(optionsBehind);
        EXPECT_EQ(first.exitCode, second.exitCode) << first.err;
        EXPECT_EQ(first.err, second.err);
        EXPECT_EQ(first.out, second.out);
        EXPECT_EQ(first.exitCode, 0) << first.err;
        if (c.before == std::vector<std::string>{"--help"}) {
            EXPECT_EQ(first.out.rfind("usage: mosaira render", 0), 0u) << first.out;
            EXPECT_FALSE(fs::exists(ahead));
            continue;
        }
        EXPECT_EQ(first.err, "");
        const Bytes picture = ReadBytes(ahead);
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(picture, ReadBytes(behind));
        // The options ahead took effect: without them the picture differs.
        ASSERT_EQ(RunRender(withoutThem).exitCode, 0);
        EXPECT_NE(picture, ReadBytes(plain));
        fs::remove(ahead);
        fs::remove(behind);
        fs::remove(plain);
    }
}

// A bad option ahead of "render" is the command's usage error, as it is
// after it: exit code 2, the culprit named, the usage line, no file.
TEST(RenderCommand, ABadOptionBeforeRenderIsAUsageError)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string output = folder.File("out.png");
    struct Case {
        const char* why;
        std::vector<std::string> before;
        std::string culprit;
    };
    const Case cases[] = {
        {"a zero width", {"--size", "0x10"}, "0x10"},
        {"a size that is no size", {"--size", "abc"}, "abc"},
        {"a negative seed", {"--seed", "-1"}, "-1"},
        {"an unknown option", {"--colour"}, "--colour"},
        {"a good option, then an unknown one", {"--fit", "--colour"}, "--colour"},
        // The saver's timer and folder mean nothing to a single picture.
        {"the timer period", {"--tick", "5"}, "--tick"},
        {"an image folder", {"--folder", folder.Path()}, "--folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = c.before;
        args.insert(args.end(), {"render", kCoffee, output});
        const Outcome outcome = RunMosaira(args);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
        const std::vector<std::string> lines = Lines(outcome.err);
        ASSERT_EQ(lines.size(), 2u) << outcome.err;
        EXPECT_EQ(lines[0].rfind("mosaira render: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.culprit), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1].rfind("usage: mosaira render", 0), 0u) << lines[1];
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{}) << "no output and no temporary file";
        // The same words as with the option after "render".
        std::vector<std::string> behind = c.before;
        behind.insert(behind.end(), {kCoffee, output});
        EXPECT_EQ(RunRender(behind).err, outcome.err);
    }
}

// Which command lines are the render command, and the arguments it gets:
// the options ahead of "render" first, then the rest in order.
TEST(RenderCommandLine, RenderIsTheFirstArgumentThatIsNoOptionNorItsValue)
{
    struct Case {
        std::vector<std::string> args;  // after the program's name
        bool render;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {{"render", "a.jpg", "b.png"}, true, {"a.jpg", "b.png"}},
        {{"--fit", "render", "a.jpg", "b.png"}, true, {"--fit", "a.jpg", "b.png"}},
        {{"--size", "64x48", "--seed", "2", "render", "a", "b"}, true, {"--size", "64x48", "--seed", "2", "a", "b"}},
        {{"--fit", "render", "--size", "8x8", "a", "b"}, true, {"--fit", "--size", "8x8", "a", "b"}},
        {{"--tick=5", "render", "a", "b"}, true, {"--tick=5", "a", "b"}},
        {{"--tick", "5", "render", "a"}, true, {"--tick", "5", "a"}},
        {{"render"}, true, {}},
        {{"--colour", "render"}, true, {"--colour"}},
        // Values that happen to read "render" are values.
        {{"--folder", "render", "-window"}, false, {}},
        {{"--size", "render", "render"}, true, {"--size", "render"}},
        {{"-window-id", "render"}, false, {}},
        // A mode switch or another word first: not the render command.
        {{"/s", "render"}, false, {}},
        {{"--fit", "/p", "12", "render"}, false, {}},
        {{"photo", "render"}, false, {}},
        {{"-", "render"}, false, {}},
        {{"Render", "a", "b"}, false, {}},
        {{}, false, {}},
        {{"--fit"}, false, {}},
        {{"--seed"}, false, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) {
            line += " " + arg;
        }
        SCOPED_TRACE("mosaira" + line);
        std::vector<std::string> storage = c.args;
        storage.insert(storage.begin(), "mosaira");
        std::vector<char*> argv;
        for (std::string& arg : storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> arguments = {argv[0]};  // cleared by the call
        EXPECT_EQ(FindRenderCommand(static_cast<int>(storage.size()), argv.data(), arguments), c.render);
        EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end()), c.arguments);
    }
}

}  // namespace
