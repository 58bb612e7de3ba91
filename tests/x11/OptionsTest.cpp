// The options around the saver's own behaviour, for real on a display: one mosaic per
// monitor on a desktop of two (Xephyr with two Xinerama heads, nested in an
// Xvfb), a hosted window that its host resizes, --folder, --tick, and bad
// option values.
#include "FileContent.h"
#include "Fixtures.h"
#include "XvfbFixture.h"

#include <X11/Xlib.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace x11test {
namespace {

namespace fs = std::filesystem;

constexpr char kWindowClass[] = "MOSAIRA.gwp";
constexpr Milliseconds kExitBound(5000);
constexpr Milliseconds kMosaicBound(12000);
// coffee.png is 600 x 400.
constexpr int kCoffeeWidth = 600;
constexpr int kCoffeeHeight = 400;

Rect Centred(const Rect& on, int width, int height)
{
    return Rect {on.x + (on.width - width) / 2, on.y + (on.height - height) / 2, width, height};
}

// The photo's rectangle shows a dense mosaic of green glyphs, and the
// screen around it only the sparse glyphs of black cells.
bool MosaicIn(const Screenshot& shot, const Rect& photo, const Rect& around, std::string& why)
{
    if (shot.Empty()) {
        why = "no screenshot";
        return false;
    }
    const double inside = static_cast<double>(shot.CountGreen(photo)) / photo.Area();
    const double outside = static_cast<double>(shot.CountGreen(around, photo)) / (around.Area() - photo.Area());
    std::ostringstream text;
    text << "green inside " << photo << " " << inside << ", around it " << outside;
    why = text.str();
    return inside >= 0.04 && outside * 3 <= inside;
}

std::map<std::string, double> ReadReport(const std::string& path)
{
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string name;
    double value = 0;
    while (in >> name >> value) {
        values[name] = value;
    }
    return values;
}

// ------------------------------------------------------------ two monitors

struct MonitorCase {
    const char* name;
    std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const MonitorCase& c)
{
    return out << c.name;
}

class TwoMonitors : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(TwoMonitors, EachMonitorShowsItsOwnMosaicCentredOnIt)
{
    constexpr int kHeadWidth = 1024;
    constexpr int kHeadHeight = 768;
    XvfbServer host(2 * kHeadWidth + 32, kHeadHeight + 32, 24);
    ASSERT_FALSE(host.Name().empty()) << "Xvfb did not start";
    XephyrServer desktop(host.Name(), kHeadWidth, kHeadHeight, 2);
    ASSERT_FALSE(desktop.Name().empty()) << "Xephyr did not start";
    XClient client(desktop.Name());
    ASSERT_TRUE(client.Connected());

    SaverHome home(SaverHome::Photos::Coffee);
    Process saver(MosairaProgram(), GetParam().args, SaverEnvironment(desktop.Name(), home), home.File("saver"));
    ASSERT_TRUE(saver.Started());
    const Rect left {0, 0, kHeadWidth, kHeadHeight};
    const Rect right {kHeadWidth, 0, kHeadWidth, kHeadHeight};
    std::string whyLeft, whyRight;
    const bool both = WaitUntil(
        [&]() {
            const Screenshot shot = client.ReadScreen();
            const bool l = MosaicIn(shot, Centred(left, kCoffeeWidth, kCoffeeHeight), left, whyLeft);
            const bool r = MosaicIn(shot, Centred(right, kCoffeeWidth, kCoffeeHeight), right, whyRight);
            return l && r;
        },
        kMosaicBound);
    EXPECT_TRUE(both) << "left: " << whyLeft << "; right: " << whyRight << "; stderr: " << saver.Stderr();

    // Nothing is centred on the whole root: the seam between the monitors,
    // where one photo across both would lie, holds only sparse glyphs.
    const Screenshot shot = client.ReadScreen();
    const Rect seam {kHeadWidth - 150, 200, 300, 368};
    EXPECT_LT(static_cast<double>(shot.CountGreen(seam)) / seam.Area(), 0.04);

    saver.Signal(SIGTERM);
    EXPECT_TRUE(saver.WaitForExit(kExitBound).has_value());
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoMonitors,
                         ::testing::Values(MonitorCase {"FullScreenSaver", {"/s"}},
                                           MonitorCase {"RootWindow", {"-root"}}),
                         [](const ::testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------- a host that resizes

using ResizedHost = XvfbFixture;

TEST_F(ResizedHost, TheCycleStartsAgainAtTheNewSize)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const Rect first {50, 50, 320, 240};
    const unsigned long window = Client().CreateWindow(first);
    ASSERT_NE(window, 0u);
    auto saver = StartSaver(home, {"-window-id", std::to_string(window)});
    // The photo is larger than the window: it fills it, cropped.
    ASSERT_TRUE(WaitUntil([&]() { return Client().ReadScreen().CountGreen(first) > first.Area() / 25; }, kMosaicBound))
        << saver->Stderr();

    // The host makes the window larger than the photo: the photo is
    // centred on the new size and the parts that were never drawn fill.
    const Rect second {50, 50, 700, 500};
    XResizeWindow(Client().Get(), window, static_cast<unsigned>(second.width), static_cast<unsigned>(second.height));
    XSync(Client().Get(), False);
    const Rect photo = Centred(second, kCoffeeWidth, kCoffeeHeight);
    std::string why;
    EXPECT_TRUE(WaitUntil([&]() { return MosaicIn(Client().ReadScreen(), photo, second, why); }, kMosaicBound))
        << why << "; stderr: " << saver->Stderr();
    const Rect grown {50 + first.width, 50, second.width - first.width, second.height};
    EXPECT_GT(Client().ReadScreen().CountGreen(grown), 200) << "the new part of the window stayed empty";
    EXPECT_TRUE(saver->Running());
    Client().DestroyWindow(window);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

// ---------------------------------------------------------------- --fit

using FitOnDisplay = XvfbFixture;

TEST_F(FitOnDisplay, ASidewaysPhotoIsShownUpright)
{
    // A camera's sideways photo: stored 160 wide and 320 high, tagged to be
    // turned a quarter clockwise, so 320 wide and 160 high upright.
    RgbPicture stored;
    stored.width = 160;
    stored.height = 320;
    stored.pixels.assign(static_cast<std::size_t>(stored.width) * stored.height * 3, 255);
    SaverHome home(SaverHome::Photos::Empty);
    const std::string folder = home.File("camera");
    fs::create_directories(folder);
    {
        const Bytes file = EncodeJpeg(stored, JpegOptions(), ExifWithOrientation(6));
        std::ofstream(folder + "/sideways.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const Rect screen {0, 0, kWidth, kHeight};
    const Rect upright = Centred(screen, 320, 160);
    const Rect asStored = Centred(screen, 160, 320);
    // Parts of the screen that only one of the two shapes covers.
    const Rect uprightOnly {upright.x, upright.y, 64, upright.height};
    const Rect storedOnly {asStored.x, asStored.y, asStored.width, 64};
    struct Case {
        std::vector<std::string> args;
        Rect covered, uncovered;
    };
    const Case cases[] = {
        {{"--fit", "--folder", folder, "-window"}, uprightOnly, storedOnly},
        {{"--folder", folder, "-window"}, storedOnly, uprightOnly},  // the default: as stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto saver = StartSaver(home, c.args);
        ASSERT_TRUE(WaitForSaverWindow()) << saver->Stderr();
        long covered = 0, uncovered = 0;
        EXPECT_TRUE(WaitUntil(
            [&]() {
                const Screenshot shot = Client().ReadScreen();
                covered = shot.CountGreen(c.covered);
                uncovered = shot.CountGreen(c.uncovered);
                return covered > c.covered.Area() / 10 && uncovered * 4 < covered;
            },
            kMosaicBound))
            << "covered " << covered << ", uncovered " << uncovered;
        saver->Signal(SIGTERM);
        EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
        ASSERT_TRUE(WaitUntil([&]() { return !Client().WindowOfClassExists(kWindowClass); }, kExitBound));
    }
}

// -------------------------------------------------------- --folder, --tick

using RunOptionsOnDisplay = XvfbFixture;

TEST_F(RunOptionsOnDisplay, FolderShowsItsPhotosAndLeavesTheSettingsAsTheyWere)
{
    // The settings name a folder without photos: without --folder, /s would
    // open the configuration dialog.
    SaverHome home(SaverHome::Photos::Empty);
    const std::string settings = home.ConfigHome() + "/mosaira/mosaira.T2I";
    std::ifstream before(settings, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    const std::string other = home.File("other photos");
    fs::create_directories(other);
    fs::copy_file(SampleDir() + "/coffee.png", other + "/coffee.png");

    auto saver = StartSaver(home, {"--folder", other, "/s"});
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    const Rect screen {0, 0, kWidth, kHeight};
    std::string why;
    EXPECT_TRUE(WaitUntil([&]() { return MosaicIn(Client().ReadScreen(), Centred(screen, 600, 400), screen, why); },
                          kMosaicBound))
        << why;
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
    std::ifstream after(settings, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), stored);
}

TEST_F(RunOptionsOnDisplay, FolderWithoutPhotosIsReportedWithoutADialog)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const std::string empty = home.File("empty");
    fs::create_directories(empty);
    auto saver = StartSaver(home, {"--folder", empty, "/s"});
    EXPECT_EQ(saver->WaitForExit(kExitBound), 1);
    EXPECT_NE(saver->Stderr().find("no .jpg, .png or .bmp photos"), std::string::npos) << saver->Stderr();
    EXPECT_FALSE(Client().WindowOfClassExists(kWindowClass));
}

class TickPeriod : public XvfbFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TickPeriod, TicksComeAtTheChosenPeriod)
{
    const int tick = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    const std::string report = home.File("ticks.txt");
    std::vector<std::string> args = {"-window"};
    if (tick != 5) {
        args = {"--tick", std::to_string(tick), "-window"};
    }
    auto saver = StartSaver(home, args, {"MOSAIRA_TICK_REPORT=" + report});
    ASSERT_TRUE(WaitForSaverWindow()) << saver->Stderr();
    std::this_thread::sleep_for(Milliseconds(2000));
    saver->Signal(SIGTERM);
    ASSERT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
    const std::map<std::string, double> values = ReadReport(report);
    ASSERT_TRUE(values.count("ticks") && values.count("wall_ms")) << "no tick report";
    const double period = values.at("wall_ms") / values.at("ticks");
    // The machine may be busy: late ticks lengthen the period, never
    // shorten it.
    EXPECT_GE(period, tick * 0.9) << values.at("ticks") << " ticks in " << values.at("wall_ms") << " ms";
    EXPECT_LE(period, tick * 1.8 + 2) << values.at("ticks") << " ticks in " << values.at("wall_ms") << " ms";
}

INSTANTIATE_TEST_SUITE_P(Periods, TickPeriod, ::testing::Values(5, 20, 100));

struct BadOption {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

std::ostream& operator<<(std::ostream& out, const BadOption& c)
{
    return out << c.name;
}

class BadOptionValue : public XvfbFixture, public ::testing::WithParamInterface<BadOption> {};

TEST_P(BadOptionValue, EndsWithCode2AndAMessageAndNoWindow)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartSaver(home, GetParam().args);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 2);
    EXPECT_NE(saver->Stderr().find(GetParam().says), std::string::npos) << saver->Stderr();
    EXPECT_FALSE(Client().WindowOfClassExists(kWindowClass));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadOptionValue,
    ::testing::Values(BadOption {"TickZero", {"--tick", "0", "/s"}, "bad --tick '0'"},
                      BadOption {"TickTooLong", {"-root", "--tick=5000"}, "1 to 1000"},
                      BadOption {"TickNotANumber", {"--tick", "fast", "-window"}, "bad --tick 'fast'"},
                      BadOption {"TickWithoutValue", {"/s", "--tick"}, "--tick needs a value"},
                      BadOption {"FolderMissing", {"--folder", "/nonexistent/photos", "/s"}, "No such file"},
                      BadOption {"FolderIsAFile", {"--folder", "/proc/version", "-root"}, "not a folder"}),
    [](const ::testing::TestParamInfo<BadOption>& info) { return std::string(info.param.name); });

// ------------------------------------------------ the daemon's settings page

// The descriptor the X11 screen-saver daemon's settings page is built from:
// well-formed for libxml2 (the parser it uses), and every command line the
// page can write runs the saver (no usage error), hosted in a window.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// The value of attribute name="..." in the element that begins with tag.
std::string Attribute(const std::string& xml, const std::string& tag, const std::string& name)
{
    const std::size_t at = xml.find("<" + tag);
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t end = xml.find('>', at);
    const std::string element = xml.substr(at, end - at);
    const std::size_t key = element.find(" " + name + "=\"");
    if (key == std::string::npos) {
        return std::string();
    }
    const std::size_t start = key + name.size() + 3;
    return element.substr(start, element.find('"', start) - start);
}

using DaemonDescriptor = XvfbFixture;

TEST_F(DaemonDescriptor, IsWellFormedAndEveryCommandItWritesRuns)
{
    const std::string path = MOSAIRA_DESCRIPTOR;
    Process lint("xmllint", {"--noout", path}, {"PATH=/usr/bin:/bin"}, "");
    ASSERT_TRUE(lint.Started());
    EXPECT_EQ(lint.WaitForExit(kExitBound), 0) << "xmllint refuses " << path;

    const std::string xml = ReadText(path);
    std::vector<std::string> always;
    for (std::size_t at = xml.find("<command"); at != std::string::npos; at = xml.find("<command", at + 1)) {
        for (const std::string& word : Words(Attribute(xml.substr(at), "command", "arg"))) {
            always.push_back(word);
        }
    }
    EXPECT_EQ(always, (std::vector<std::string> {"--root", "--fit", "--all-formats"}));
    const std::string unfit = Attribute(xml, "boolean id=\"fit\"", "arg-unset");
    const std::string fewFormats = Attribute(xml, "boolean id=\"allformats\"", "arg-unset");
    const std::string recursive = Attribute(xml, "boolean id=\"recursive\"", "arg-set");
    ASSERT_EQ(fewFormats, "--no-all-formats");
    ASSERT_EQ(recursive, "--recursive");
    const std::string tick = Attribute(xml, "number id=\"tick\"", "arg");
    const std::string low = Attribute(xml, "number id=\"tick\"", "low");
    const std::string high = Attribute(xml, "number id=\"tick\"", "high");
    const std::string folder = Attribute(xml, "string id=\"folder\"", "arg");
    ASSERT_EQ(unfit, "--no-fit");
    ASSERT_EQ(tick.substr(0, tick.find('%')), "--tick ");
    ASSERT_EQ(folder.substr(0, folder.find('%')), "--folder ");

    SaverHome home(SaverHome::Photos::Coffee);
    const std::string photos = home.PhotoFolder();
    const auto with = [](std::string arg, const std::string& value) { return arg.replace(arg.find('%'), 1, value); };
    const std::vector<std::vector<std::string>> settings = {
        {}, {unfit}, {with(tick, low)}, {with(tick, high)}, {with(folder, photos)}, {unfit, with(tick, "50")},
        {fewFormats}, {recursive}, {recursive, fewFormats, with(folder, photos)},
    };
    for (const std::vector<std::string>& chosen : settings) {
        // The page's command, drawn into a window of the test's (as its
        // preview pane does, with --window-id).
        std::vector<std::string> args = {"--window-id"};
        const unsigned long window = Client().CreateWindow(Rect {0, 0, 200, 150});
        args.push_back(std::to_string(window));
        for (const std::string& word : always) {
            if (word != "--root") {
                args.push_back(word);
            }
        }
        for (const std::string& setting : chosen) {
            for (const std::string& word : Words(setting)) {
                args.push_back(word);
            }
        }
        std::string line;
        for (const std::string& arg : args) {
            line += " " + arg;
        }
        auto saver = StartSaver(home, args);
        std::this_thread::sleep_for(Milliseconds(500));
        EXPECT_TRUE(saver->Running()) << line << ": " << saver->Stderr();
        Client().DestroyWindow(window);
        EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << line << ": " << saver->Stderr();
    }
}

}  // namespace
}  // namespace x11test
