// Mosaira for real on a virtual X display: the full-screen saver's picture
// and its input rule, the preview in a host window, drawing into a window
// it is given, single instance, the starts that are no saver (no switch,
// configure, a hosted window that is missing, no display), 16- and 8-bit
// screens, and a speed report at 1920 x 1080.
#include "XvfbFixture.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <variant>
#include <vector>

namespace x11test {
namespace {

constexpr char kWindowClass[] = "MOSAIRA.gwp";
constexpr char kWindowFailure[] = "ウィンドウが作成できません";
// Long enough for a saver to act on input it was sent, so that "still
// running" means the input was weighed and not merely still queued.
constexpr Milliseconds kSettle(400);
constexpr Milliseconds kExitBound(5000);
constexpr Milliseconds kMosaicBound(12000);

const Rect kScreen {0, 0, XvfbFixture::kWidth, XvfbFixture::kHeight};
// coffee.png (600 x 400) centred on the 800 x 600 screen.
const Rect kCoffeeOnScreen {100, 100, 600, 400};

// How the region of a screenshot divides: green glyph pixels inside the
// photo's rectangle and outside it, and pixels that are neither black nor
// glyph (the photo itself while it is still being revealed), as fractions.
struct MosaicMeasure {
    double inside = 0;
    double outside = 0;
    double other = 0;

    // The photo turned into glyphs: dense inside, sparse outside (black
    // cells still draw faint small glyphs), the photo's own colours gone.
    bool LooksLikeMosaic() const { return inside >= 0.04 && outside * 3 <= inside && other <= 0.03; }
};

std::ostream& operator<<(std::ostream& out, const MosaicMeasure& m)
{
    return out << "green inside " << m.inside << ", green outside " << m.outside << ", other " << m.other;
}

MosaicMeasure Measure(const Screenshot& shot, const Rect& region, const Rect& photo)
{
    MosaicMeasure m;
    if (shot.Empty()) {
        return m;
    }
    m.inside = static_cast<double>(shot.CountGreen(photo)) / photo.Area();
    m.outside = static_cast<double>(shot.CountGreen(region, photo)) / (region.Area() - photo.Area());
    m.other = static_cast<double>(shot.CountOther(region)) / region.Area();
    return m;
}

// Polls the screen until the region shows the photo as a mosaic; the last
// measure, for the failure message.
bool WaitForMosaic(XClient& client, const Rect& region, const Rect& photo, MosaicMeasure& last)
{
    return WaitUntil(
        [&]() {
            last = Measure(client.ReadScreen(), region, photo);
            return last.LooksLikeMosaic();
        },
        kMosaicBound);
}

std::string Decimal(unsigned long window)
{
    return std::to_string(window);
}

std::string Hex(unsigned long window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// ------------------------------------------------------------ full screen

using FullScreenSaver = XvfbFixture;

TEST_F(FullScreenSaver, ShowsThePhotoAsGreenGlyphsAndEndsOnAKey)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartSaver(home, {"/s"});
    ASSERT_TRUE(WaitForGrab()) << "the saver never grabbed keyboard and pointer; stderr: " << saver->Stderr();
    // Over everything, out of any window manager's reach.
    const auto window = Client().Describe(Client().FindWindowOfClass(kWindowClass));
    ASSERT_TRUE(window.has_value()) << "no window of class " << kWindowClass;
    EXPECT_EQ(window->parent, DefaultRootWindow(Client().Get()));
    EXPECT_EQ(window->onScreen, kScreen);
    EXPECT_TRUE(window->overrideRedirect);
    EXPECT_TRUE(window->viewable);
    EXPECT_EQ(window->title, "Screen Saver");
    MosaicMeasure measure;
    EXPECT_TRUE(WaitForMosaic(Client(), kScreen, kCoffeeOnScreen, measure)) << measure;
    ASSERT_TRUE(saver->Running());
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

// A photo of another shape: the mosaic follows the photo, not a fixed
// rectangle.
TEST_F(FullScreenSaver, ASquarePhotoGivesASquareMosaic)
{
    SaverHome home(SaverHome::Photos::Astronaut);
    auto saver = StartSaver(home, {"/s"});
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    const Rect astronaut {(kWidth - 512) / 2, (kHeight - 512) / 2, 512, 512};
    MosaicMeasure measure;
    EXPECT_TRUE(WaitForMosaic(Client(), kScreen, astronaut, measure)) << measure;
    // The coffee rectangle is wider than the astronaut's: its side strips
    // must stay as sparse as the rest of the black.
    const Screenshot shot = Client().ReadScreen();
    const Rect leftStrip {kCoffeeOnScreen.x, kCoffeeOnScreen.y, astronaut.x - kCoffeeOnScreen.x, kCoffeeOnScreen.height};
    const double stripDensity = static_cast<double>(shot.CountGreen(leftStrip)) / leftStrip.Area();
    EXPECT_LT(stripDensity * 3, static_cast<double>(shot.CountGreen(astronaut)) / astronaut.Area());
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0);
}

// --------------------------------------------------------------- input

// One xdotool action: a move to absolute root coordinates (absolute, so
// that each one is exactly one real pointer movement), a button, a key.
struct Move {
    int x;
    int y;
};
struct Click {
    int button;
};
struct Key {
    const char* name;
};
using Action = std::variant<Move, Click, Key>;

struct InputCase {
    const char* name;
    // Sent first: the saver must survive all of them.
    std::vector<Action> harmless;
    // Then this one must end it.
    Action ending;
};

std::ostream& operator<<(std::ostream& out, const InputCase& c)
{
    return out << c.name;
}

constexpr int kCx = XvfbFixture::kWidth / 2;
constexpr int kCy = XvfbFixture::kHeight / 2;

// Six movements of one pixel that end where they began.
std::vector<Action> SixSmallMovements()
{
    return {Move {kCx + 1, kCy + 1}, Move {kCx, kCy}, Move {kCx - 1, kCy - 1},
            Move {kCx, kCy},         Move {kCx + 1, kCy - 1}, Move {kCx, kCy}};
}

std::vector<Action> Concat(std::vector<Action> first, const std::vector<Action>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const InputCase kInputCases[] = {
    // Far enough on both axes to end the saver, were they not the first six.
    {"SixFarMovementsAreIgnoredTheSeventhEnds",
     {Move {kCx + 50, kCy + 50}, Move {kCx - 50, kCy - 50}, Move {kCx + 60, kCy - 60}, Move {kCx - 60, kCy + 60},
      Move {kCx + 70, kCy + 70}, Move {kCx - 70, kCy - 70}},
     Move {kCx + 80, kCy + 80}},
    {"SmallMovementsThenADiagonalOne", SixSmallMovements(), Move {kCx + 10, kCy + 10}},
    // Three pixels is not "more than three".
    {"ThreePixelsOnBothAxesIsNotEnough",
     Concat(SixSmallMovements(), {Move {kCx + 3, kCy + 3}, Move {kCx - 3, kCy - 3}, Move {kCx + 3, kCy - 3}}),
     Move {kCx - 4, kCy + 4}},
    // Both axes must pass the threshold: far along one, on the row or
    // column of the start (or within 3 pixels of it) along the other.
    {"FarAlongOneAxisOnly",
     Concat(SixSmallMovements(), {Move {kCx + 200, kCy}, Move {kCx - 200, kCy}, Move {kCx, kCy + 200},
                                  Move {kCx, kCy - 200}, Move {kCx + 200, kCy + 3}, Move {kCx - 3, kCy - 200}}),
     Move {kCx - 10, kCy - 10}},
    {"MiddleButtonAndWheelDoNothing", {Click {2}, Click {4}, Click {5}, Click {6}, Click {7}}, Key {"a"}},
    {"LeftButtonEnds", {}, Click {1}},
    {"RightButtonEnds", {}, Click {3}},
    {"AltAloneEnds", {}, Key {"Alt_L"}},
    {"ShiftAloneEnds", {}, Key {"Shift_L"}},
};

class SaverInputOnDisplay : public XvfbFixture, public ::testing::WithParamInterface<InputCase> {
protected:
    int Send(const Action& action)
    {
        if (const Move* move = std::get_if<Move>(&action)) {
            return Xdo({"mousemove", std::to_string(move->x), std::to_string(move->y)});
        }
        if (const Click* click = std::get_if<Click>(&action)) {
            return Xdo({"click", std::to_string(click->button)});
        }
        return Xdo({"key", std::get<Key>(action).name});
    }
};

TEST_P(SaverInputOnDisplay, EndsOnlyOnRealInput)
{
    const InputCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartSaver(home, {"/s"});
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    for (std::size_t i = 0; i < c.harmless.size(); ++i) {
        ASSERT_EQ(Send(c.harmless[i]), 0);
        // Checked one by one, so a failure names the action that ended it.
        std::this_thread::sleep_for(Milliseconds(60));
        ASSERT_TRUE(saver->Running()) << "ended by harmless action " << i + 1;
    }
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "ended by the harmless actions";
    ASSERT_EQ(Send(c.ending), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << "the ending action did not end it";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaverInputOnDisplay, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- preview

using PreviewInHost = XvfbFixture;

TEST_F(PreviewInHost, RainFillsTheHostIgnoresInputAndEndsWithIt)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const Rect host {120, 90, 320, 240};
    const unsigned long window = Client().CreateWindow(host);
    auto preview = StartSaver(home, {"/p", Decimal(window)});

    // Green in every quarter of the host: the rain fills it, not a corner.
    const auto quarters = [&](const Screenshot& shot) {
        std::vector<long> counts;
        for (int qy = 0; qy < 2; ++qy) {
            for (int qx = 0; qx < 2; ++qx) {
                counts.push_back(shot.CountGreen(
                    {host.x + qx * host.width / 2, host.y + qy * host.height / 2, host.width / 2, host.height / 2}));
            }
        }
        return counts;
    };
    const long quarterArea = host.Area() / 4;
    Screenshot shot;
    const bool filled = WaitUntil(
        [&]() {
            shot = Client().ReadScreen();
            for (long count : quarters(shot)) {
                if (count < quarterArea / 20) {
                    return false;
                }
            }
            return true;
        },
        Milliseconds(8000));
    ASSERT_TRUE(filled) << "no rain across the host window; stderr: " << preview->Stderr();
    const auto child = Client().Describe(Client().FindWindowOfClass(kWindowClass));
    ASSERT_TRUE(child.has_value()) << "no window of class " << kWindowClass;
    EXPECT_EQ(child->parent, window) << "not a child of the host";
    EXPECT_EQ(child->onScreen, host);
    EXPECT_FALSE(child->overrideRedirect);
    EXPECT_EQ(shot.CountGreen(kScreen, host), 0) << "green outside the host window";

    // Rain moves: a later picture of the host differs in many pixels.
    std::this_thread::sleep_for(Milliseconds(200));
    const Screenshot later = Client().ReadScreen();
    long changed = 0;
    for (int y = host.y; y < host.y + host.height; ++y) {
        for (int x = host.x; x < host.x + host.width; ++x) {
            changed += shot.At(x, y).g != later.At(x, y).g ? 1 : 0;
        }
    }
    EXPECT_GT(changed, host.Area() / 20);

    // Input over the preview is the host's business.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Xdo({"mousemove", std::to_string(host.x + 20 + 30 * i), std::to_string(host.y + 20 + 25 * i)}), 0);
    }
    ASSERT_EQ(Xdo({"click", "1"}), 0);
    ASSERT_EQ(Xdo({"click", "3"}), 0);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(preview->Running()) << "the preview ended on input";
    EXPECT_EQ(Client().TryGrabKeyboard(), GrabSuccess) << "the preview grabbed the keyboard";

    Client().DestroyWindow(window);
    EXPECT_EQ(preview->WaitForExit(kExitBound), 0) << "the preview outlived its host";
}

// --------------------------------------------------------- -window-id

enum class HostEnd { Sigterm, DestroyWindow };

struct WindowIdCase {
    const char* name;
    const char* option;
    bool hex;
    HostEnd end;
};

std::ostream& operator<<(std::ostream& out, const WindowIdCase& c)
{
    return out << c.name;
}

const WindowIdCase kWindowIdCases[] = {
    {"DecimalEndsOnSigterm", "-window-id", false, HostEnd::Sigterm},
    {"HexEndsWithTheWindow", "-window-id", true, HostEnd::DestroyWindow},
    {"DoubleDashHexEndsOnSigterm", "--window-id", true, HostEnd::Sigterm},
    {"DoubleDashDecimalEndsWithTheWindow", "--window-id", false, HostEnd::DestroyWindow},
};

class DrawIntoWindow : public XvfbFixture, public ::testing::WithParamInterface<WindowIdCase> {};

TEST_P(DrawIntoWindow, MosaicInTheWindowNoGrabsNoInput)
{
    const WindowIdCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    // 640 x 480 at (80, 60): the coffee photo centred in it lands where it
    // lands on the whole screen.
    const Rect host {80, 60, 640, 480};
    const unsigned long window = Client().CreateWindow(host);
    auto saver = StartSaver(home, {c.option, c.hex ? Hex(window) : Decimal(window)});

    MosaicMeasure measure;
    EXPECT_TRUE(WaitForMosaic(Client(), host, kCoffeeOnScreen, measure))
        << measure << "; stderr: " << saver->Stderr();
    EXPECT_EQ(Client().ReadScreen().CountGreen(kScreen, host), 0) << "drawn outside its window";

    // The daemon that hosts it owns the input: the test can take both grabs.
    EXPECT_EQ(Client().TryGrabKeyboard(), GrabSuccess);
    EXPECT_EQ(Client().TryGrabPointer(), GrabSuccess);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Xdo({"mousemove", std::to_string(host.x + 10 + 70 * i), std::to_string(host.y + 10 + 55 * i)}), 0);
    }
    for (const char* key : {"a", "Escape", "q", "Alt_L"}) {
        ASSERT_EQ(Xdo({"key", key}), 0);
    }
    ASSERT_EQ(Xdo({"click", "1"}), 0);
    ASSERT_EQ(Xdo({"click", "3"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "ended on input it should leave to its host";
    EXPECT_FALSE(Client().WindowOfClassExists(kWindowClass)) << "made a window of its own";

    if (c.end == HostEnd::Sigterm) {
        saver->Signal(SIGTERM);
    } else {
        Client().DestroyWindow(window);
    }
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawIntoWindow, ::testing::ValuesIn(kWindowIdCases),
                         [](const ::testing::TestParamInfo<WindowIdCase>& info) { return std::string(info.param.name); });

// --------------------------------------------- starts that end at once

using SingleInstance = XvfbFixture;

TEST_F(SingleInstance, SecondStartEndsAndTheFirstRunsOn)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto first = StartSaver(home, {"/s"});
    ASSERT_TRUE(WaitForGrab()) << first->Stderr();
    const unsigned long host = Client().CreateWindow({50, 50, 200, 150});
    const std::vector<std::vector<std::string>> seconds = {{"/s"}, {"/p", Decimal(host)}, {"/S"}};
    for (const auto& args : seconds) {
        auto second = StartSaver(home, args);
        EXPECT_EQ(second->WaitForExit(Milliseconds(2000)), 0) << args[0] << " did not end at once";
    }
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(first->Running());
    // Still the one holding the grabs, and still listening to input.
    EXPECT_EQ(Client().TryGrabKeyboard(), AlreadyGrabbed);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(first->WaitForExit(kExitBound), 0);
}

// Whether a top-level window is the full-screen saver's: override-redirect
// over the whole screen. Toolkits map small off-screen override-redirect
// windows of their own, which do not count.
bool IsSaverWindow(const WindowFacts& window)
{
    return window.overrideRedirect && window.onScreen == kScreen;
}

struct QuickCase {
    const char* name;
    std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const QuickCase& c)
{
    return out << c.name;
}

// Arguments without a mode switch.
const QuickCase kQuickCases[] = {
    {"UnknownSwitch", {"/x"}},
    {"NoSwitchInTheText", {"--bogus"}},
};

class EndsAtOnce : public XvfbFixture, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(EndsAtOnce, ExitsZeroWithoutAWindow)
{
    const QuickCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto process = StartSaver(home, c.args);
    bool sawWindow = false;
    const bool ended = WaitUntil(
        [&]() {
            sawWindow = sawWindow || !Client().ViewableTopLevels().empty();
            return !process->Running();
        },
        Milliseconds(3000));
    ASSERT_TRUE(ended) << "still running";
    EXPECT_EQ(process->WaitForExit(Milliseconds(0)), 0) << process->Stderr();
    EXPECT_FALSE(sawWindow);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndsAtOnce, ::testing::ValuesIn(kQuickCases),
                         [](const ::testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

struct ConfigureCase {
    const char* name;
    std::vector<std::string> args;
    SaverHome::Photos photos;
};

std::ostream& operator<<(std::ostream& out, const ConfigureCase& c)
{
    return out << c.name;
}

const ConfigureCase kConfigureCases[] = {
    {"EmptyFolderTurnsSaverIntoConfigure", {"/s"}, SaverHome::Photos::Empty},
    {"ConfigureSwitch", {"/c"}, SaverHome::Photos::Coffee},
    {"NoArgument", {}, SaverHome::Photos::Coffee},
};

class Configure : public XvfbFixture, public ::testing::WithParamInterface<ConfigureCase> {};

// Configuring is no saver: no full-screen window, no grab. Depending on the
// build it ends by itself or shows its dialog, which Esc cancels.
TEST_P(Configure, NoSaverAndEndsWithZero)
{
    const ConfigureCase& c = GetParam();
    SaverHome home(c.photos);
    auto process = StartSaver(home, c.args);
    bool sawSaver = false;
    bool grabbed = false;
    std::optional<WindowFacts> dialog;
    WaitUntil(
        [&]() {
            for (const WindowFacts& window : Client().ViewableTopLevels()) {
                sawSaver = sawSaver || IsSaverWindow(window);
                if (!window.overrideRedirect) {
                    dialog = window;
                }
            }
            grabbed = grabbed || Client().TryGrabKeyboard() == AlreadyGrabbed;
            return !process->Running() || dialog.has_value();
        },
        Milliseconds(5000));
    EXPECT_FALSE(sawSaver) << "a full-screen saver window appeared";
    EXPECT_FALSE(grabbed) << "the keyboard was grabbed";
    if (process->Running()) {
        ASSERT_TRUE(dialog.has_value()) << "neither ended nor showed a dialog";
        Xdo({"windowfocus", Hex(dialog->window)});
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    }
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Cases, Configure, ::testing::ValuesIn(kConfigureCases),
                         [](const ::testing::TestParamInfo<ConfigureCase>& info) {
                             return std::string(info.param.name);
                         });

using HostedFailure = XvfbFixture;

// Hosted by a daemon, a window that is not there is reported on stderr
// only: a dialog nobody asked for would sit on the daemon's screen.
TEST_F(HostedFailure, MissingWindowEndsWithTheMessageAndNoDialog)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const unsigned long gone = Client().CreateWindow({10, 10, 50, 50});
    Client().DestroyWindow(gone);
    auto saver = StartSaver(home, {"-window-id", Hex(gone)});
    bool sawWindow = false;
    const bool ended = WaitUntil(
        [&]() {
            sawWindow = sawWindow || !Client().ViewableTopLevels().empty();
            return !saver->Running();
        },
        Milliseconds(3000));
    EXPECT_FALSE(sawWindow) << "a window appeared";
    ASSERT_TRUE(ended) << "still running";
    const std::optional<int> code = saver->WaitForExit(Milliseconds(0));
    EXPECT_GT(code.value_or(0), 0);
    EXPECT_NE(saver->Stderr().find(kWindowFailure), std::string::npos) << saver->Stderr();
}

// ---------------------------------------------------------- no display

// A display number nobody serves.
std::string AbsentDisplay()
{
    for (int n = 7391;; ++n) {
        struct stat info {};
        if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &info) != 0 &&
            stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) != 0) {
            return ":" + std::to_string(n);
        }
    }
}

TEST(NoDisplay, SaverReportsTheWindowFailure)
{
    for (const std::string& display : {std::string(), AbsentDisplay()}) {
        SCOPED_TRACE(display.empty() ? "DISPLAY unset" : "DISPLAY=" + display);
        SaverHome home(SaverHome::Photos::Coffee);
        Process saver(MosairaProgram(), {"/s"}, SaverEnvironment(display, home), home.File("saver"));
        ASSERT_TRUE(saver.Started());
        const std::optional<int> code = saver.WaitForExit(kExitBound);
        ASSERT_TRUE(code.has_value()) << "still running without a display";
        EXPECT_GT(*code, 0) << "not a failure exit (negative: a signal)";
        EXPECT_NE(saver.Stderr().find(kWindowFailure), std::string::npos) << saver.Stderr();
    }
}

// ------------------------------------------------------- other depths

struct DepthCase {
    int depth;
    // An 8-bit display has no pixel format the saver can draw in.
    bool drawsMosaic;
};

class OtherDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(OtherDepths, SaverRunsAndEndsOnAKey)
{
    const DepthCase& c = GetParam();
    XvfbServer server(XvfbFixture::kWidth, XvfbFixture::kHeight, c.depth);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb at depth " << c.depth << " did not start";
    XClient client(server.Name());
    ASSERT_TRUE(client.Connected());
    ASSERT_EQ(DefaultDepth(client.Get(), DefaultScreen(client.Get())), c.depth);
    SaverHome home(SaverHome::Photos::Coffee);
    Process saver(MosairaProgram(), {"/s"}, SaverEnvironment(server.Name(), home), home.File("saver"));
    ASSERT_TRUE(saver.Started());
    ASSERT_TRUE(WaitUntil([&]() { return client.TryGrabKeyboard() == AlreadyGrabbed; }, Milliseconds(5000)))
        << saver.Stderr();
    if (c.drawsMosaic) {
        MosaicMeasure measure;
        EXPECT_TRUE(WaitForMosaic(client, kScreen, kCoffeeOnScreen, measure)) << measure;
    } else {
        std::this_thread::sleep_for(Milliseconds(1000));
    }
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    ASSERT_EQ(Xdotool(server.Name(), {"key", "a"}), 0);
    EXPECT_EQ(saver.WaitForExit(kExitBound), 0) << saver.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Depths, OtherDepths, ::testing::Values(DepthCase {16, true}, DepthCase {8, false}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return "Depth" + std::to_string(info.param.depth);
                         });

// --------------------------------------------------------------- speed

// A measurement for the record, not a check of speed: the CPU share and
// the worst tick lateness over one whole photo cycle on a full-HD screen.
TEST(SaverSpeed, ReportsCpuShareAndTickLatenessAt1920x1080)
{
    XvfbServer server(1920, 1080, 24);
    ASSERT_FALSE(server.Name().empty());
    XClient client(server.Name());
    ASSERT_TRUE(client.Connected());
    SaverHome home(SaverHome::Photos::Both);
    const std::string report = home.File("ticks.txt");
    Process saver(MosairaProgram(), {"/s"}, SaverEnvironment(server.Name(), home, {"MOSAIRA_TICK_REPORT=" + report}),
                  home.File("saver"));
    ASSERT_TRUE(saver.Started());
    ASSERT_TRUE(WaitUntil([&]() { return client.TryGrabKeyboard() == AlreadyGrabbed; }, Milliseconds(5000)));
    const bool mosaic = WaitUntil(
        [&]() {
            const Screenshot shot = client.ReadScreen();
            return shot.CountGreen({0, 0, shot.Width(), shot.Height()}) > 5000;
        },
        Milliseconds(10000));
    EXPECT_TRUE(mosaic) << "no mosaic appeared";
    std::this_thread::sleep_for(Milliseconds(4000));
    ASSERT_EQ(Xdotool(server.Name(), {"key", "a"}), 0);
    ASSERT_EQ(saver.WaitForExit(kExitBound), 0) << saver.Stderr();

    std::ifstream in(report);
    ASSERT_TRUE(in.good()) << "no tick report at " << report;
    std::map<std::string, double> values;
    std::string name;
    double value = 0;
    while (in >> name >> value) {
        values[name] = value;
    }
    for (const char* key : {"wall_ms", "cpu_ms", "ticks", "latest_tick_ms"}) {
        ASSERT_EQ(values.count(key), 1U) << "the report lacks " << key;
    }
    EXPECT_GT(values["ticks"], 0);
    const double share = values["wall_ms"] > 0 ? values["cpu_ms"] / values["wall_ms"] : 0;
    ::testing::Test::RecordProperty("wall_ms", std::to_string(values["wall_ms"]));
    ::testing::Test::RecordProperty("cpu_ms", std::to_string(values["cpu_ms"]));
    ::testing::Test::RecordProperty("cpu_share", std::to_string(share));
    ::testing::Test::RecordProperty("ticks", std::to_string(values["ticks"]));
    ::testing::Test::RecordProperty("latest_tick_ms", std::to_string(values["latest_tick_ms"]));
    std::printf("1920x1080: wall %.0f ms, cpu %.0f ms, cpu share %.3f, %.0f ticks (%.0f expected at 5 ms), "
                "latest tick %.2f ms late\n",
                values["wall_ms"], values["cpu_ms"], share, values["ticks"], values["wall_ms"] / 5,
                values["latest_tick_ms"]);
}

}  // namespace
}  // namespace x11test
