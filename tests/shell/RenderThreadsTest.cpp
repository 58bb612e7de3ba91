// mosaira render on any number of threads: the same file to the byte for
// --threads 1, 2, 7, 8, 9, MOSAIRA_THREADS and the default, and every pixel
// the one the saver's engine leaves on its canvas once the reveal has
// passed, for JPEG files (read row by row, tall ones in slices of rows each
// decoded by a reader of its own) and other photos, on windows smaller and
// larger than the photo and of sizes that are not whole cells; memory that
// runs out on any thread; and the refusals of a bad thread count.
#include "Fixtures.h"
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/RevealCycle.h"

#include "FileContent.h"
#include "ProgramRun.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";
const std::string kAstronaut = std::string(MOSAIRA_SAMPLE_DIR) + "/astronaut.png";

Outcome RunRender(std::vector<std::string> args)
{
    args.insert(args.begin(), "render");
    return RunMosaira(std::move(args));
}

// The sample photo as a JPEG of the options, each pixel made scale x scale.
std::string JpegOfSample(const TempFolder& folder, const std::string& sample, JpegOptions options,
                         const std::string& name, int scale = 1)
{
    ColorImage photo;
    if (LoadPng(sample.c_str(), &photo) != 1) {
        return std::string();
    }
    RgbPicture picture;
    picture.width = photo.Width() * scale;
    picture.height = photo.Height() * scale;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int r = 0, g = 0, b = 0;
            photo.GetPixel24(x / scale, y / scale, r, g, b);
            picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                         static_cast<std::uint8_t>(b)});
        }
    }
    options.quality = 85;
    return folder.Write(name, EncodeJpeg(picture, options));
}

JpegOptions Kind(JpegKind kind)
{
    JpegOptions options;
    options.kind = kind;
    return options;
}

JpegOptions Sampling(int horizontal, int vertical, int restartRows = 0)
{
    JpegOptions options;
    options.horizontalSampling = horizontal;
    options.verticalSampling = vertical;
    options.restartRows = restartRows;
    return options;
}

// The engine's canvas after the tick in which the reveal ends, the photo
// loaded by its extension as the saver loads it.
std::unique_ptr<RainEngine> EngineAfterReveal(const std::string& photo, int width, int height, std::uint32_t seed)
{
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(1, 1024);
    engine->imageCatalogue.Add(photo.c_str());
    Surface surface(width, height, PixelFormat::Xrgb32);
    StartRain(*engine, kModeSaver, width, height, seed);
    do {
        FrameStep(&surface, *engine, kModeSaver, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    } while (engine->phase == 1);
    return engine;
}

TEST(RenderThreads, EveryThreadCountWritesTheSameFileTheEnginesPicture)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string coffeeJpeg = JpegOfSample(folder, kCoffee, Kind(JpegKind::Rgb), "coffee.jpg");
    const std::string greyJpeg = JpegOfSample(folder, kAstronaut, Kind(JpegKind::Grey), "grey.jpg");
    const std::string cmykJpeg = JpegOfSample(folder, kAstronaut, Kind(JpegKind::CmykAdobe), "cmyk.jpg");
    ASSERT_FALSE(coffeeJpeg.empty());
    // Photos of more than 64 rows of cells, decoded in slices on four
    // threads or more: every sampling, restart markers, grey and CMYK; and a
    // progressive one, which one reader decodes whole.
    const auto tall = [&](JpegOptions options, const std::string& name) {
        return JpegOfSample(folder, kAstronaut, options, name, 3);
    };
    const std::string tall420 = tall(Sampling(2, 2), "tall-420.jpg");
    const std::string tall444 = tall(Sampling(1, 1), "tall-444.jpg");
    const std::string tall422 = tall(Sampling(2, 1), "tall-422.jpg");
    const std::string tall440 = tall(Sampling(1, 2), "tall-440.jpg");
    const std::string tallRestarts = tall(Sampling(2, 2, 3), "tall-restarts.jpg");
    const std::string tallGrey = tall(Kind(JpegKind::Grey), "tall-grey.jpg");
    const std::string tallCmyk = tall(Kind(JpegKind::CmykAdobe), "tall-cmyk.jpg");
    JpegOptions progressive;
    progressive.progressive = true;
    const std::string tallProgressive = tall(progressive, "tall-progressive.jpg");
    struct Case {
        const char* why;
        std::string photo;
        int width, height;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {"a JPEG inside a window of part cells", coffeeJpeg, 611, 413, 3},
        {"a JPEG larger than the window", coffeeJpeg, 250, 170, 4},
        {"a JPEG of more rows of cells than threads", coffeeJpeg, 1283, 965, 8},
        {"a grey JPEG", greyJpeg, 300, 200, 5},
        {"a CMYK JPEG", cmykJpeg, 517, 531, 6},
        {"a JPEG in slices, the first and last all above and below it", coffeeJpeg, 640, 1300, 10},
        {"a JPEG in slices larger than the window, 4:2:0", tall420, 700, 1100, 11},
        {"a JPEG in slices, 4:4:4", tall444, 700, 1100, 12},
        {"a JPEG in slices, 4:2:2", tall422, 700, 1100, 13},
        {"a JPEG in slices, 4:4:0", tall440, 700, 1100, 14},
        {"a JPEG in slices with restart markers", tallRestarts, 1601, 1090, 15},
        {"a grey JPEG in slices", tallGrey, 700, 1100, 16},
        {"a CMYK JPEG in slices", tallCmyk, 700, 1100, 17},
        {"a progressive JPEG, one reader", tallProgressive, 700, 1100, 18},
        {"a PNG larger than the window", kAstronaut, 300, 200, 5},
        {"a PNG on a window of one part cell", kCoffee, 5, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string seed = std::to_string(c.seed);
        struct Run {
            const char* how;
            std::vector<std::string> options;
            const char* environment;  // MOSAIRA_THREADS, or null for none
        };
        const Run runs[] = {
            {"one thread", {"--threads", "1"}, nullptr},
            {"two threads", {"--threads", "2"}, nullptr},
            {"the default", {}, nullptr},
            {"MOSAIRA_THREADS=3", {}, "3"},
            {"--threads over MOSAIRA_THREADS", {"--threads", "7"}, "1"},
            {"eight threads: a slice's maker and one that matches its rows", {"--threads", "8"}, nullptr},
            {"nine threads: slices and others matching their rows", {"--threads", "9"}, nullptr},
        };
        std::vector<std::uint8_t> first;
        for (const Run& run : runs) {
            SCOPED_TRACE(run.how);
            ScopedEnvironment environment;
            environment.Set("MOSAIRA_THREADS", run.environment != nullptr
                                                   ? std::optional<std::string>(run.environment)
                                                   : std::nullopt);
            const std::string output = folder.File("mosaic.png");
            std::vector<std::string> args = run.options;
            args.insert(args.end(), {"--size", size, "--seed", seed, c.photo, output});
            const Outcome outcome = RunRender(args);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
            const std::vector<std::uint8_t> bytes = ReadBytes(output);
            ASSERT_FALSE(bytes.empty());
            if (first.empty()) {
                first = bytes;
            } else {
                EXPECT_EQ(bytes, first) << "not the same file as on one thread";
            }
        }
        const std::string output = folder.File("first.png");
        WriteBytes(output, first);
        ColorImage picture;
        ASSERT_EQ(LoadPng(output.c_str(), &picture), 1);
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        ASSERT_EQ(picture.Depth(), 8) << "a palette picture";
        const auto engine = EngineAfterReveal(c.photo, c.width, c.height, c.seed);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                int r = 0, g = 0, b = 0;
                engine->canvas.GetPixel24(x, y, r, g, b);
                const std::uint8_t* entry = picture.PaletteStorage() + 4 * *picture.PixelAddress8(x, y);
                ASSERT_EQ(entry[2], r) << x << "," << y;
                ASSERT_EQ(entry[1], g) << x << "," << y;
                ASSERT_EQ(entry[0], b) << x << "," << y;
            }
        }
        StopRain(*engine);
    }
}

// A tall baseline JPEG cut short, or with its data overwritten, in the part
// each slice's reader decodes: refused on one thread and on nine (four
// slices), with no output file.
TEST(RenderThreads, ADamagedJpegIsRefusedWhicheverSliceHoldsTheDamage)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const Bytes jpeg = EncodeJpeg(Quadrants(700, 1100), {});
    struct Case {
        const char* why;
        double at;     // where the damage starts, as a share of the file
        bool cut;      // cut there, or 200 bytes overwritten
    };
    // The slices hold about 42, 28, 18 and 12% of the rows.
    const Case cases[] = {
        {"cut in the first slice", 0.2, true},  {"cut in the second slice", 0.55, true},
        {"cut in the third slice", 0.8, true},  {"cut in the last slice", 0.95, true},
        {"overwritten in the first slice", 0.15, false}, {"overwritten in the third slice", 0.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes damaged = jpeg;
        const auto at = static_cast<std::size_t>(static_cast<double>(jpeg.size()) * c.at);
        if (c.cut) {
            damaged.resize(at);
        } else {
            for (std::size_t i = at; i < at + 200; ++i) {
                damaged[i] = static_cast<std::uint8_t>(i * 37 % 251);  // no 0xFF: no marker
            }
        }
        const std::string photo = folder.Write("damaged.jpg", damaged);
        for (const char* threads : {"1", "9"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            const std::string output = folder.File("mosaic.png");
            const Outcome outcome =
                RunRender({"--threads", threads, "--size", "700x1100", photo, output});
            EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
            EXPECT_NE(outcome.err.find("damaged.jpg"), std::string::npos) << outcome.err;
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

// Memory that runs out anywhere (starting the threads, the decoders, the
// cells' arrays, a band's packing) ends the render with the out-of-memory
// message and no file, never with a crash or another reason; a run that
// gets through writes the whole picture. The address space is capped with
// prlimit at sizes around what the runs need.
TEST(RenderThreads, RunningOutOfMemoryAnywhereIsReportedAsSuch)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#endif
#endif
    if (!std::filesystem::exists("/usr/bin/prlimit")) {
        GTEST_SKIP() << "no prlimit";
    }
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string photo = folder.Write("photo.jpg", EncodeJpeg(Quadrants(4000, 3000), {}));
    int outOfMemory = 0, written = 0;
    for (const char* size : {"4000x3000", "12000x9000"}) {
        for (const char* threads : {"1", "2", "8"}) {
            for (const int megabytes : {24, 32, 40, 48, 64}) {
                SCOPED_TRACE(testing::Message() << size << ", " << threads << " threads, " << megabytes << " MB");
                const std::string output = folder.File("mosaic.png");
                std::filesystem::remove(output);
                const Outcome outcome = RunProgram(
                    "/usr/bin/prlimit", {"--as=" + std::to_string(std::int64_t{megabytes} << 20), "--", MOSAIRA_PROGRAM,
                                         "render", "--threads", threads, "--size", size, photo, output});
                if (outcome.exitCode == 0) {
                    // The PNG's header names the size (the larger picture is
                    // beyond what the readers take back).
                    const std::vector<std::uint8_t> bytes = ReadBytes(output);
                    ASSERT_GE(bytes.size(), 24u);
                    const auto at = [&](std::size_t i) {
                        return std::to_string(bytes[i] << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3]);
                    };
                    EXPECT_EQ(at(16) + "x" + at(20), size);
                    ++written;
                    continue;
                }
                EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
                EXPECT_EQ(outcome.err, "mosaira render: out of memory for a " + std::string(size) + " picture\n");
                EXPECT_FALSE(std::filesystem::exists(output));
                ++outOfMemory;
            }
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no cap was tight enough: the test proves nothing";
    EXPECT_GT(written, 0) << "no cap was loose enough";
}

TEST(RenderThreads, ABadThreadCountIsAUsageError)
{
    TempFolder folder;
    struct Case {
        std::vector<std::string> options;
        const char* environment;
        const char* named;  // what the message names
    };
    const Case cases[] = {
        {{"--threads", "0"}, nullptr, "bad thread count '0'"},
        {{"--threads", "1025"}, nullptr, "bad thread count '1025'"},
        {{"--threads", "-2"}, nullptr, "bad thread count '-2'"},
        {{"--threads", "2x"}, nullptr, "bad thread count '2x'"},
        {{"--threads", ""}, nullptr, "bad thread count ''"},
        {{"--threads"}, nullptr, "--threads needs a value"},
        {{}, "0", "bad MOSAIRA_THREADS '0'"},
        {{}, "many", "bad MOSAIRA_THREADS 'many'"},
        {{}, "", "bad MOSAIRA_THREADS ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ScopedEnvironment environment;
        environment.Set("MOSAIRA_THREADS",
                        c.environment != nullptr ? std::optional<std::string>(c.environment) : std::nullopt);
        const std::string output = folder.File("mosaic.png");
        std::vector<std::string> args = {kCoffee, output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome outcome = RunRender(args);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("usage: mosaira render"), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // A bad MOSAIRA_THREADS is not read when --threads is given.
    ScopedEnvironment environment;
    environment.Set("MOSAIRA_THREADS", std::optional<std::string>("none"));
    const Outcome outcome = RunRender({"--threads", "2", "--size", "64x48", kCoffee, folder.File("given.png")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

}  // namespace
