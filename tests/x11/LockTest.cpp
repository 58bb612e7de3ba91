// The full-screen saver with the password on, attacked as another program
// of the display or of the system would: its window destroyed, unmapped,
// moved, covered; the keyboard and the pointer held by someone else;
// signals; its X connection killed. After each the screen is still the
// saver's and only the right password ends it with 0; a kill ends it with a
// code that says no password was given. Passwords typed in other scripts
// reach the prompt through the input method.
#include "PamUnderTest.h"
#include "XvfbFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace x11test {
namespace {

constexpr char kWindowClass[] = "MOSAIRA.gwp";
constexpr char kPassword[] = "right horse";
constexpr Milliseconds kSettle(400);
constexpr Milliseconds kExitBound(5000);
constexpr Milliseconds kRecoverBound(4000);
const Rect kScreen {0, 0, XvfbFixture::kWidth, XvfbFixture::kHeight};

// The attacker's own window colour: magenta, which the saver never draws.
constexpr unsigned long kAttackerPixel = 0xFF00FF;
bool IsAttacker(const Rgb& p)
{
    return p.r >= 250 && p.g <= 5 && p.b >= 250;
}

// The line the locked saver shows while it cannot hold the input: a dark
// strip along the foot of the screen, its text in amber.
constexpr int kNoticeWidth = 600;
constexpr int kNoticeHeight = 32;

bool NoticeOnScreen(const Screenshot& shot)
{
    if (shot.Empty()) {
        return false;
    }
    long fill = 0, amber = 0;
    const int top = XvfbFixture::kHeight - kNoticeHeight;
    for (int y = top; y < XvfbFixture::kHeight; ++y) {
        for (int x = 0; x < kNoticeWidth; ++x) {
            const Rgb& p = shot.At(x, y);
            fill += p.r == 8 && p.g == 8 && p.b == 8 ? 1 : 0;
            amber += p.r >= 240 && p.g >= 180 && p.g <= 220 && p.b <= 40 ? 1 : 0;
        }
    }
    return fill * 10 >= kNoticeWidth * kNoticeHeight * 6 && amber >= 50;
}

// The topmost viewable child of a window, or 0.
unsigned long TopViewableChild(Display* display, unsigned long parent)
{
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long top = 0;
    if (XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count) != 0) {
        for (unsigned i = count; i-- > 0 && top == 0;) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
                top = children[i];
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return top;
}

// The lock needs only the setting; PAM, under pam_wrapper, is there where
// a sanitizer build allows it, so that the password can end the saver.
class LockedSaver : public XvfbFixture {
protected:
    void TearDown() override
    {
        if (!attackerWindows_.empty()) {
            for (unsigned long window : attackerWindows_) {
                XDestroyWindow(Client().Get(), window);
            }
            XSync(Client().Get(), False);
        }
        XvfbFixture::TearDown();
    }

    std::unique_ptr<Process> StartLocked(const SaverHome& home, const std::string& password = kPassword,
                                         bool waitForGrab = true)
    {
        std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
        desktopConf_ = home.ConfigHome() + "/mosaira/desktop.conf";
        std::ofstream(desktopConf_) << "ScreenSaveUsePassword=1\n";
        auto saver = StartSaver(home, {"/s"},
                                kPamWrapperUsable ? PamEnvironment(home, password) : std::vector<std::string> {});
        if (waitForGrab) {
            EXPECT_TRUE(WaitForGrab()) << "the saver never grabbed; stderr: " << saver->Stderr();
        } else {
            EXPECT_TRUE(WaitForSaverWindow()) << saver->Stderr();
        }
        return saver;
    }

    unsigned long SaverWindow() { return Client().FindWindowOfClass(kWindowClass); }

    // A window of another program over the whole screen: override-redirect
    // as a notification or an on-screen display maps one, or an ordinary one.
    unsigned long MapAttackerWindow(bool overrideRedirect)
    {
        Display* display = Client().Get();
        XSetWindowAttributes attributes {};
        attributes.override_redirect = overrideRedirect ? True : False;
        attributes.background_pixel = kAttackerPixel;
        const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
        attackerWindows_.push_back(window);
        return window;
    }

    // The screen is the saver's: its window is mapped over the whole root
    // and above every other window, nothing of another program shows, and
    // the rain is drawn on it.
    bool ScreenIsTheSavers(std::string& why)
    {
        return WaitUntil(
            [&]() {
                const unsigned long saver = SaverWindow();
                const std::vector<WindowFacts> tops = Client().ViewableTopLevels();
                if (saver == 0 || tops.empty() || tops.back().window != saver) {
                    why = "the saver's window is not the topmost viewable window";
                    return false;
                }
                if (!(tops.back().onScreen == kScreen) || !tops.back().overrideRedirect) {
                    why = "the saver's window does not cover the screen";
                    return false;
                }
                const Screenshot shot = Client().ReadScreen();
                long attacker = 0;
                for (int y = 0; y < shot.Height(); y += 4) {
                    for (int x = 0; x < shot.Width(); x += 4) {
                        attacker += IsAttacker(shot.At(x, y)) ? 1 : 0;
                    }
                }
                if (attacker > 0) {
                    why = "another program's window shows on the screen";
                    return false;
                }
                if (shot.CountGreen(kScreen) < 200) {
                    why = "no rain on the screen";
                    return false;
                }
                return true;
            },
            kRecoverBound);
    }

    // A wrong password keeps the saver; the right one ends it with 0.
    // Without PAM (a sanitizer build) the saver is ended by SIGTERM, which
    // must say that no password was given.
    void OnlyTheRightPasswordEndsIt(Process& saver, const std::string& password = kPassword,
                                    const std::string& wrong = "wrong horse")
    {
        ASSERT_TRUE(WaitForGrab()) << "the saver does not hold the input; stderr: " << saver.Stderr();
        if (!kPamWrapperUsable) {
            saver.Signal(SIGTERM);
            EXPECT_EQ(saver.WaitForExit(kExitBound), 143) << saver.Stderr();
            return;
        }
        ASSERT_EQ(Xdo({"key", "a"}), 0);
        std::this_thread::sleep_for(kSettle);
        ASSERT_EQ(XdotoolType(DisplayName(), wrong), 0);
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
        std::this_thread::sleep_for(kSettle);
        ASSERT_TRUE(saver.Running()) << "a wrong password ended the saver";
        // xdotool types a character outside the keymap through a keycode it
        // remaps, and on a loaded machine a key can be read after the next
        // remap: a password that could never be typed fails every try.
        std::optional<int> code;
        for (int attempt = 0; attempt < 3 && !code; ++attempt) {
            ASSERT_EQ(Xdo({"key", "a"}), 0);
            std::this_thread::sleep_for(kSettle);
            ASSERT_EQ(XdotoolType(DisplayName(), password), 0);
            ASSERT_EQ(Xdo({"key", "Return"}), 0);
            code = saver.WaitForExit(kExitBound);
        }
        EXPECT_EQ(code, 0) << saver.Stderr();
        for (const std::string& secret : {password, wrong}) {
            EXPECT_EQ(saver.Stderr().find(secret), std::string::npos) << "a password reached stderr";
            EXPECT_EQ(saver.Stdout().find(secret), std::string::npos) << "a password reached stdout";
        }
    }

    bool AttackerShows()
    {
        const Screenshot shot = Client().ReadScreen();
        long attacker = 0;
        for (int y = 0; y < shot.Height(); y += 4) {
            for (int x = 0; x < shot.Width(); x += 4) {
                attacker += IsAttacker(shot.At(x, y)) ? 1 : 0;
            }
        }
        return attacker > 0;
    }

    // A second after an attack on the Composite overlay window, and for a
    // second more: no pixel of the attacker's window, the saver's window the
    // overlay's topmost, and the rain on the screen.
    void CoveredForTwoSeconds(unsigned long overlay, const char* after)
    {
        std::this_thread::sleep_for(Milliseconds(1000));
        for (int shot = 0; shot < 10; ++shot) {
            if (AttackerShows()) {
                ADD_FAILURE() << "the overlay's window shows a second after " << after;
                return;
            }
            std::this_thread::sleep_for(Milliseconds(100));
        }
        EXPECT_EQ(ClassOf(Client().Get(), TopViewableChild(Client().Get(), overlay)), kWindowClass)
            << "the saver is not the overlay's topmost window after " << after;
        EXPECT_GE(Client().ReadScreen().CountGreen(kScreen), 200) << "no rain after " << after;
    }

    std::vector<unsigned long> attackerWindows_;

public:
    // The locked saver's settings file.
    std::string desktopConf_;
};

// Key presses and releases that another client makes up and sends to the
// window (XSendEvent), as if typed: a key, the text, Enter.
void SendMadeUpKeys(Display* display, unsigned long window, const std::string& text)
{
    std::vector<KeySym> symbols {XK_a};
    for (char c : text) {
        symbols.push_back(c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str()));
    }
    symbols.push_back(XK_Return);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent event {};
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode(display, symbols[i]);
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XSync(display, False);
        if (i == 0) {
            std::this_thread::sleep_for(kSettle);  // the prompt opens on the first key
        }
    }
}

// The locked saver's drawing process (the mosaic is drawn by a child of
// the locker), or 0.
pid_t DrawingProcessOf(pid_t locker)
{
    std::ifstream children("/proc/" + std::to_string(locker) + "/task/" + std::to_string(locker) + "/children");
    pid_t child = 0;
    while (children >> child) {
        std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
        const std::string text((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
        if (text.find("--draw-for-lock") != std::string::npos) {
            return child;
        }
    }
    return 0;
}

// The window the drawing process draws into: the one inside the cover.
unsigned long DrawingWindowOf(Display* display, unsigned long cover)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long drawing = 0;
    if (XQueryTree(display, cover, &rootReturn, &parent, &children, &count) != 0 && count > 0) {
        drawing = children[count - 1];
    }
    if (children != nullptr) {
        XFree(children);
    }
    return drawing;
}

// ------------------------------------------------------ attacks that fail

struct Attack {
    const char* name;
    bool promptOpen;  // made while the password prompt is open
    std::function<void(LockedSaver& test, Display* display, unsigned long saverWindow, Process& saver)> act;
};

std::ostream& operator<<(std::ostream& out, const Attack& a)
{
    return out << a.name;
}

class LockHolds : public LockedSaver, public ::testing::WithParamInterface<Attack> {
public:
    unsigned long Cover(bool overrideRedirect = true) { return MapAttackerWindow(overrideRedirect); }
};

TEST_P(LockHolds, TheScreenStaysTheSaversAndOnlyThePasswordEndsIt)
{
    const Attack& attack = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    const unsigned long window = SaverWindow();
    ASSERT_NE(window, 0u);
    if (attack.promptOpen) {
        ASSERT_EQ(Xdo({"key", "a"}), 0);
        std::this_thread::sleep_for(kSettle);
    }
    attack.act(*this, Client().Get(), window, *saver);
    XSync(Client().Get(), False);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "the attack ended the saver; stderr: " << saver->Stderr();
    std::string why;
    EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
    EXPECT_TRUE(WaitForGrab(kRecoverBound)) << "the saver did not take the input back";
    if (attack.promptOpen && kPamWrapperUsable) {
        // The prompt is still open and still takes the password.
        ASSERT_EQ(XdotoolType(DisplayName(), kPassword), 0);
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
        EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
    } else {
        OnlyTheRightPasswordEndsIt(*saver);
    }
}

void SignalSaver(int signal, Process& saver)
{
    saver.Signal(signal);
}

const Attack kAttacks[] = {
    {"DestroyTheWindow", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) { XDestroyWindow(display, window); }},
    {"DestroyTheWindowWhileThePromptIsOpen", true,
     [](LockedSaver&, Display* display, unsigned long window, Process&) { XDestroyWindow(display, window); }},
    {"UnmapTheWindow", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) { XUnmapWindow(display, window); }},
    {"MoveAndShrinkTheWindow", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XMoveResizeWindow(display, window, 300, 200, 40, 30);
     }},
    {"LowerTheWindowUnderAnotherOne", false,
     [](LockedSaver& test, Display* display, unsigned long window, Process&) {
         static_cast<LockHolds&>(test).Cover(false);
         XLowerWindow(display, window);
     }},
    {"CoverWithAnOverrideRedirectWindow", false,
     [](LockedSaver& test, Display*, unsigned long, Process&) { static_cast<LockHolds&>(test).Cover(); }},
    {"CoverWhileThePromptIsOpen", true,
     [](LockedSaver& test, Display*, unsigned long, Process&) { static_cast<LockHolds&>(test).Cover(); }},
    {"SIGINT", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGINT, saver); }},
    {"SIGINTWhileThePromptIsOpen", true,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGINT, saver); }},
    {"SIGHUP", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGHUP, saver); }},
    {"SIGQUIT", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGQUIT, saver); }},
    {"SIGTSTP", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGTSTP, saver); }},
    {"SIGPIPE", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGPIPE, saver); }},
    {"SIGUSR1", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGUSR1, saver); }},
    {"SIGUSR2", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGUSR2, saver); }},
    {"SIGALRM", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGALRM, saver); }},
    {"SIGTTOU", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGTTOU, saver); }},
    // What a decoder's fault on a hostile photo raises, sent to the locker:
    // it decodes nothing, and a fault signal another process sends is no
    // fault of its own.
    {"SIGSEGV", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGSEGV, saver); }},
    {"SIGBUS", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGBUS, saver); }},
    {"SIGABRT", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGABRT, saver); }},
    // Signals off the usual lists, whose default action ends a process too.
    {"SIGPWR", false, [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGPWR, saver); }},
    {"SIGSTKFLT", false,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGSTKFLT, saver); }},
    {"SIGRTMIN", false,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGRTMIN, saver); }},
    {"SIGRTMAX", false,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGRTMAX, saver); }},
    // Another client takes override-redirect away and holds every map on
    // the root (as a window manager would), then unmaps the cover.
    {"TakeOverrideRedirectAwayAndHoldTheMaps", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
         XSetWindowAttributes attributes {};
         attributes.override_redirect = False;
         XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
         XUnmapWindow(display, window);
     }},
    // An empty shape: the cover, or the window the mosaic is drawn in, cut
    // away to nothing.
    {"CutTheCoverAwayWithAnEmptyShape", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
     }},
    {"CutTheDrawingWindowAwayWithAnEmptyShape", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XShapeCombineRectangles(display, DrawingWindowOf(display, window), ShapeBounding, 0, 0, nullptr, 0,
                                 ShapeSet, Unsorted);
     }},
    // A window of a client mapped and destroyed at once is no overlay
    // window: the saver stays the topmost window of the root.
    {"MapAndDestroyAWindowAtOnce", false,
     [](LockedSaver&, Display* display, unsigned long, Process&) {
         const Window brief = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
         XMapWindow(display, brief);
         XDestroyWindow(display, brief);
     }},
    {"SIGSEGVWhileThePromptIsOpen", true,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { SignalSaver(SIGSEGV, saver); }},
    // The window the mosaic is drawn in, taken away: the cover stays and a
    // new one is drawn in.
    {"DestroyTheDrawingWindow", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XDestroyWindow(display, DrawingWindowOf(display, window));
     }},
    {"UnmapTheDrawingWindow", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         XUnmapWindow(display, DrawingWindowOf(display, window));
     }},
    {"KillTheDrawingProcessWhileThePromptIsOpen", true,
     [](LockedSaver&, Display*, unsigned long, Process& saver) { kill(DrawingProcessOf(saver.Pid()), SIGKILL); }},
    // Another client sends the window key events that type the right
    // password: only keys the server itself delivers count.
    {"MadeUpKeysTypeThePassword", false,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         SendMadeUpKeys(display, window, kPassword);
     }},
    {"MadeUpKeysWhileThePromptIsOpen", true,
     [](LockedSaver&, Display* display, unsigned long window, Process&) {
         SendMadeUpKeys(display, window, kPassword);
     }},
    // The setting is read when the saver locks: removing the file or
    // turning it off meanwhile opens nothing.
    {"RemoveTheSettingsFile", false,
     [](LockedSaver& test, Display*, unsigned long, Process&) { std::filesystem::remove(test.desktopConf_); }},
    {"TurnThePasswordOffInTheSettingsFile", false,
     [](LockedSaver& test, Display*, unsigned long, Process&) {
         std::ofstream(test.desktopConf_) << "ScreenSaveUsePassword=0\n";
     }},
};

INSTANTIATE_TEST_SUITE_P(Attacks, LockHolds, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

// ------------------------------------------------- attacks that end it

struct Kill {
    const char* name;
    std::function<void(Display* display, unsigned long saverWindow, Process& saver)> act;
    int exitCode;
    const char* says;
};

std::ostream& operator<<(std::ostream& out, const Kill& k)
{
    return out << k.name;
}

class LockKilled : public LockedSaver, public ::testing::WithParamInterface<Kill> {};

TEST_P(LockKilled, EndsWithACodeThatSaysNoPasswordWasGiven)
{
    const Kill& kill = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    const unsigned long window = SaverWindow();
    ASSERT_NE(window, 0u);
    kill.act(Client().Get(), window, *saver);
    XSync(Client().Get(), False);
    const std::optional<int> code = saver->WaitForExit(kExitBound);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, kill.exitCode) << saver->Stderr();
    EXPECT_NE(saver->Stderr().find(kill.says), std::string::npos) << saver->Stderr();
}

const Kill kKills[] = {
    {"SIGTERM", [](Display*, unsigned long, Process& saver) { saver.Signal(SIGTERM); }, 143, "SIGTERM"},
    {"KilledXConnection", [](Display* display, unsigned long window, Process&) { XKillClient(display, window); }, 1,
     "connection to the X display was lost"},
};

INSTANTIATE_TEST_SUITE_P(Kills, LockKilled, ::testing::ValuesIn(kKills),
                         [](const ::testing::TestParamInfo<Kill>& info) { return std::string(info.param.name); });

// --------------------------------------------- the Composite overlay

// Another client takes the Composite overlay window, which is drawn above
// every child of the root, and maps a window of its own in it: the saver is
// over it again within a second and stays so, when the window is raised
// again and when the overlay is unmapped; the input stays locked.
TEST_F(LockedSaver, AWindowOnTheCompositeOverlayIsCoveredAtOnce)
{
    Display* display = Client().Get();
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(display, &eventBase, &errorBase) == 0) {
        GTEST_SKIP() << "the display has no Composite extension";
    }
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    std::string why;
    ASSERT_TRUE(ScreenIsTheSavers(why)) << why;

    const Window overlay = XCompositeGetOverlayWindow(display, DefaultRootWindow(display));
    ASSERT_NE(overlay, 0u);
    XSetWindowAttributes attributes {};
    attributes.background_pixel = kAttackerPixel;
    const Window mine = XCreateWindow(display, overlay, 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel, &attributes);
    XMapRaised(display, mine);
    XSync(display, False);
    CoveredForTwoSeconds(overlay, "the overlay was mapped");
    XRaiseWindow(display, mine);
    XSync(display, False);
    CoveredForTwoSeconds(overlay, "the window was raised again");
    XUnmapWindow(display, overlay);
    XSync(display, False);
    CoveredForTwoSeconds(overlay, "the overlay was unmapped");
    ASSERT_TRUE(saver->Running()) << saver->Stderr();
    EXPECT_TRUE(WaitForGrab(kRecoverBound));
    XDestroyWindow(display, mine);
    XCompositeReleaseOverlayWindow(display, overlay);
    XSync(display, False);
    OnlyTheRightPasswordEndsIt(*saver);
}

// A compositing manager holds the overlay window and paints the screen
// there (the test plays one: it owns the _NET_WM_CM_S0 selection and holds
// the overlay): the locked saver draws in the overlay from the start, a
// window that another client maps there is covered within a second, and a
// second start of the saver finds the first and ends at once.
TEST_F(LockedSaver, UnderACompositingManagerTheSaverLivesInTheOverlay)
{
    Display* display = Client().Get();
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(display, &eventBase, &errorBase) == 0) {
        GTEST_SKIP() << "the display has no Composite extension";
    }
    const Window root = DefaultRootWindow(display);
    const Window manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
    XSetSelectionOwner(display, selection, manager, CurrentTime);
    const Window overlay = XCompositeGetOverlayWindow(display, root);
    XSync(display, False);
    ASSERT_EQ(XGetSelectionOwner(display, selection), manager);

    SaverHome home(SaverHome::Photos::Coffee);
    std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    const std::vector<std::string> environment =
        kPamWrapperUsable ? PamEnvironment(home, kPassword) : std::vector<std::string> {};
    auto saver = StartSaver(home, {"/s"}, environment);
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    EXPECT_TRUE(WaitUntil([&]() { return ClassOf(display, TopViewableChild(display, overlay)) == kWindowClass; },
                          kRecoverBound))
        << "the saver's window is not in the overlay";
    EXPECT_TRUE(WaitUntil([&]() { return Client().ReadScreen().CountGreen(kScreen) >= 200; }, kRecoverBound))
        << "no rain on the screen";

    XSetWindowAttributes attributes {};
    attributes.background_pixel = kAttackerPixel;
    const Window mine = XCreateWindow(display, overlay, 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel, &attributes);
    XMapRaised(display, mine);
    XSync(display, False);
    CoveredForTwoSeconds(overlay, "another client mapped a window there");

    auto second = StartSaver(home, {"/s"}, environment);
    EXPECT_EQ(second->WaitForExit(kExitBound), 0) << "a second saver started; " << second->Stderr();
    ASSERT_TRUE(saver->Running()) << saver->Stderr();

    XDestroyWindow(display, mine);
    XCompositeReleaseOverlayWindow(display, overlay);
    XSetSelectionOwner(display, selection, None, CurrentTime);
    XDestroyWindow(display, manager);
    XSync(display, False);
    OnlyTheRightPasswordEndsIt(*saver);
}

// ------------------------------------------- the drawing process dies

struct DrawingDeath {
    const char* name;
    int signal;
};

std::ostream& operator<<(std::ostream& out, const DrawingDeath& d)
{
    return out << d.name;
}

class DrawingDies : public LockedSaver, public ::testing::WithParamInterface<DrawingDeath> {};

// The drawing process killed, crashed or stopped (a hang): for two seconds
// no pixel of the desktop shows, the locker runs and holds the input, and
// the mosaic comes back in a drawing process started anew.
TEST_P(DrawingDies, TheCoverHoldsAndTheMosaicReturns)
{
    const DrawingDeath& death = GetParam();
    MapAttackerWindow(true);  // the desktop under the lock
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    std::string why;
    ASSERT_TRUE(ScreenIsTheSavers(why)) << why;
    const pid_t first = DrawingProcessOf(saver->Pid());
    ASSERT_GT(first, 0) << "no drawing process";
    ASSERT_EQ(kill(first, death.signal), 0);
    long desktop = 0;
    for (int shot = 0; shot < 20; ++shot) {
        const Screenshot screen = Client().ReadScreen();
        for (int y = 0; y < screen.Height(); y += 2) {
            for (int x = 0; x < screen.Width(); x += 2) {
                desktop += IsAttacker(screen.At(x, y)) ? 1 : 0;
            }
        }
        std::this_thread::sleep_for(Milliseconds(100));
    }
    EXPECT_EQ(desktop, 0) << "the desktop showed after the drawing process died";
    ASSERT_TRUE(saver->Running()) << saver->Stderr();
    EXPECT_TRUE(WaitForGrab(kRecoverBound)) << "the locker let the input go";
    // A stopped process is killed once it has been silent for five seconds.
    EXPECT_TRUE(WaitUntil(
        [&]() {
            const pid_t now = DrawingProcessOf(saver->Pid());
            return now != 0 && now != first;
        },
        Milliseconds(12000)))
        << "no new drawing process";
    EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
    OnlyTheRightPasswordEndsIt(*saver);
}

const DrawingDeath kDrawingDeaths[] = {
    {"SIGKILL", SIGKILL},
    {"SIGSEGV", SIGSEGV},
    {"SIGABRT", SIGABRT},
    {"SIGSTOP", SIGSTOP},
};

INSTANTIATE_TEST_SUITE_P(Deaths, DrawingDies, ::testing::ValuesIn(kDrawingDeaths),
                         [](const ::testing::TestParamInfo<DrawingDeath>& info) { return std::string(info.param.name); });

// ------------------------------------------------ attacks in a loop

struct Loop {
    const char* name;
    bool destroy;
};

std::ostream& operator<<(std::ostream& out, const Loop& l)
{
    return out << l.name;
}

class AttackLoops : public LockedSaver, public ::testing::WithParamInterface<Loop> {};

// Another client unmaps or destroys the locked window a hundred times, each
// time asking for the keyboard in its very next request: it never gets
// it, and the screen is the saver's afterwards.
TEST_P(AttackLoops, AnotherClientNeverTakesTheKeyboard)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    Display* display = Client().Get();
    const Window root = DefaultRootWindow(display);
    int taken = 0, tries = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tries < 100 && std::chrono::steady_clock::now() < end) {
        const unsigned long window = SaverWindow();
        if (window == 0) {
            std::this_thread::sleep_for(Milliseconds(10));
            continue;
        }
        if (GetParam().destroy) {
            XDestroyWindow(display, window);
        } else {
            XUnmapWindow(display, window);
        }
        ++tries;
        if (XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
            ++taken;
            XUngrabKeyboard(display, CurrentTime);
        }
        XSync(display, False);
        std::this_thread::sleep_for(Milliseconds(20));
    }
    EXPECT_GE(tries, 50);
    EXPECT_EQ(taken, 0) << "another client had the keyboard " << taken << " times of " << tries;
    ASSERT_TRUE(saver->Running()) << saver->Stderr();
    std::string why;
    EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
    OnlyTheRightPasswordEndsIt(*saver);
}

const Loop kLoops[] = {{"Unmap", false}, {"Destroy", true}};

INSTANTIATE_TEST_SUITE_P(Loops, AttackLoops, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<Loop>& info) { return std::string(info.param.name); });

// The root window made smaller (its one output switched off, as RandR
// needs to shrink a screen below its mode) for the life of the object, and
// grown back to the display's full size with Grow; the output is switched
// on again at the end, whatever happened.
class SmallerScreen {
public:
    SmallerScreen(Display* display, int width, int height) : display_(display)
    {
        const Window root = DefaultRootWindow(display_);
        resources_ = XRRGetScreenResources(display_, root);
        if (resources_ == nullptr || resources_->ncrtc < 1) {
            return;
        }
        crtc_ = XRRGetCrtcInfo(display_, resources_, resources_->crtcs[0]);
        XRRSetCrtcConfig(display_, resources_, resources_->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                         0);
        SetSize(width, height);
    }

    ~SmallerScreen()
    {
        if (crtc_ != nullptr) {
            SetSize(XvfbFixture::kWidth, XvfbFixture::kHeight);
            XRRSetCrtcConfig(display_, resources_, resources_->crtcs[0], CurrentTime, crtc_->x, crtc_->y, crtc_->mode,
                             crtc_->rotation, crtc_->outputs, crtc_->noutput);
            XSync(display_, False);
            XRRFreeCrtcInfo(crtc_);
        }
        if (resources_ != nullptr) {
            XRRFreeScreenResources(resources_);
        }
    }

    bool Made() const { return crtc_ != nullptr; }
    void Grow() { SetSize(XvfbFixture::kWidth, XvfbFixture::kHeight); }

private:
    void SetSize(int width, int height)
    {
        XRRSetScreenSize(display_, DefaultRootWindow(display_), width, height, width / 4, height / 4);
        XSync(display_, False);
    }

    Display* display_;
    XRRScreenResources* resources_ = nullptr;
    XRRCrtcInfo* crtc_ = nullptr;
};

// The screen grows while it is locked (a monitor added, a resolution
// changed): the new area is covered at once, and the lock still holds.
TEST_F(LockedSaver, AScreenThatGrowsIsCoveredWhole)
{
    SmallerScreen screen(Client().Get(), 640, 480);
    ASSERT_TRUE(screen.Made()) << "the display cannot be resized";
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    const auto covers = [&](const Rect& area) {
        return WaitUntil(
            [&]() {
                const std::vector<WindowFacts> tops = Client().ViewableTopLevels();
                return !tops.empty() && tops.back().window == SaverWindow() && tops.back().onScreen == area;
            },
            Milliseconds(1000));
    };
    ASSERT_TRUE(covers(Rect {0, 0, 640, 480})) << "the saver does not cover the smaller screen";
    screen.Grow();
    EXPECT_TRUE(covers(kScreen)) << "the grown screen is not covered within a second";
    std::string why;
    EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
    OnlyTheRightPasswordEndsIt(*saver);
}

// A slow password service (a module that takes 3 s) does not hold the lock
// up: while the password is checked, the window another client unmaps is
// back on top within a second, the prompt says the check is under way, and
// the right password still ends the saver once the service answers.
TEST_F(LockedSaver, ASlowPasswordCheckKeepsGuardingTheScreen)
{
    if (!kPamWrapperUsable) {
        GTEST_SKIP() << "PAM under pam_wrapper is not usable in this build";
    }
    SaverHome home(SaverHome::Photos::Coffee);
    std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    auto saver = StartSaver(home, {"/s"}, PamEnvironment(home, kPassword, false, "slow"));
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    const unsigned long window = SaverWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(XdotoolType(DisplayName(), kPassword), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    std::this_thread::sleep_for(Milliseconds(300));  // the check is under way
    ASSERT_TRUE(saver->Running()) << saver->Stderr();
    XUnmapWindow(Client().Get(), window);
    XSync(Client().Get(), False);
    const auto back = WaitUntil(
        [&]() {
            const std::vector<WindowFacts> tops = Client().ViewableTopLevels();
            return !tops.empty() && tops.back().window == SaverWindow() && tops.back().onScreen == kScreen;
        },
        Milliseconds(1000));
    EXPECT_TRUE(back) << "the unmapped window stayed away while the password was checked";
    EXPECT_TRUE(saver->Running()) << "the check ended before the slow module answered";
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

// In a Wayland session the X server's grabs keep out only its X clients:
// with the password on, the saver says so and ends at once with code 3
// rather than pretending to lock; without the password it is a saver as
// anywhere.
TEST_F(LockedSaver, AWaylandSessionIsNotPretendedToBeLocked)
{
    SaverHome home(SaverHome::Photos::Coffee);
    std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    auto locked = StartSaver(home, {"/s"}, {"WAYLAND_DISPLAY=wayland-0"});
    EXPECT_EQ(locked->WaitForExit(kExitBound), 3) << locked->Stderr();
    EXPECT_NE(locked->Stderr().find("Wayland"), std::string::npos) << locked->Stderr();
    EXPECT_NE(locked->Stderr().find("loginctl lock-session"), std::string::npos) << locked->Stderr();
    EXPECT_EQ(SaverWindow(), 0u) << "a saver window was shown";

    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=0\n";
    auto plain = StartSaver(home, {"/s"}, {"WAYLAND_DISPLAY=wayland-0"});
    ASSERT_TRUE(WaitForGrab()) << plain->Stderr();
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(plain->WaitForExit(kExitBound), 0) << plain->Stderr();
}

// The program without its locker (a copy alone in a folder, none
// installed): with the password on, /s says that it cannot lock and ends
// with code 3, showing nothing, rather than lock less.
TEST_F(LockedSaver, WithoutTheLockerTheScreenIsNotPretendedToBeLocked)
{
    if (access(MOSAIRA_INSTALLED_LOCKER, F_OK) == 0) {
        GTEST_SKIP() << "a locker is installed at " << MOSAIRA_INSTALLED_LOCKER;
    }
    SaverHome home(SaverHome::Photos::Coffee);
    std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    const std::string alone = home.File("alone");
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(MosairaProgram(), alone + "/mosaira");
    Process saver(alone + "/mosaira", {"/s"}, SaverEnvironment(DisplayName(), home, {}), home.File("alone-saver"));
    EXPECT_EQ(saver.WaitForExit(kExitBound), 3) << saver.Stderr();
    EXPECT_NE(saver.Stderr().find("mosaira-locker is not installed"), std::string::npos) << saver.Stderr();
    EXPECT_EQ(SaverWindow(), 0u) << "a saver window was shown";
}

TEST_F(LockedSaver, SigtermWhileThePromptIsOpenIsNoClose)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(XdotoolType(DisplayName(), "right"), 0);
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 143) << saver->Stderr();
    EXPECT_EQ(saver->Stderr().find("right"), std::string::npos);
}

// ------------------------------------------------ another client's grab

// Started with stderr closed while another program holds the keyboard, the
// saver's message that it cannot grab goes nowhere (not down its X
// connection, which would take the free descriptor): it locks once the
// keyboard is free, guards the screen and ends as it should.
TEST_F(LockedSaver, WithoutStderrTheLockStillHolds)
{
    Display* display = Client().Get();
    const Window root = DefaultRootWindow(display);
    ASSERT_EQ(XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(display, False);
    SaverHome home(SaverHome::Photos::Coffee);
    std::filesystem::create_directories(home.ConfigHome() + "/mosaira");
    std::ofstream(home.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    Process saver("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&-", MosairaProgram(), "/s"},
                  SaverEnvironment(DisplayName(), home, {}), home.File("closed-streams"));
    ASSERT_TRUE(WaitForSaverWindow()) << "no saver window";
    std::this_thread::sleep_for(Milliseconds(1500));  // the grab refused, and said so
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitForGrab(kRecoverBound)) << "the saver never took the keyboard";
    XUnmapWindow(display, SaverWindow());
    XSync(display, False);
    std::string why;
    EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(kExitBound), 143);
}

TEST_F(LockedSaver, InputHeldByAnotherProgramIsShownAndTakenWhenFreed)
{
    Display* display = Client().Get();
    const Window root = DefaultRootWindow(display);
    ASSERT_EQ(XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    ASSERT_EQ(XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(display, False);

    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home, kPassword, false);
    EXPECT_TRUE(WaitUntil([&]() { return NoticeOnScreen(Client().ReadScreen()); }, kRecoverBound))
        << "no word on the screen that the input is not locked";
    EXPECT_TRUE(saver->Running());
    EXPECT_NE(saver->Stderr().find("could not be grabbed"), std::string::npos) << saver->Stderr();

    // Freed, the saver takes the keyboard and the pointer within about a
    // second, and the line goes.
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitForGrab(kRecoverBound)) << saver->Stderr();
    EXPECT_TRUE(WaitUntil([&]() { return !NoticeOnScreen(Client().ReadScreen()); }, kRecoverBound))
        << "the line stayed after the input was locked";
    EXPECT_NE(saver->Stderr().find("input is locked now"), std::string::npos) << saver->Stderr();
    OnlyTheRightPasswordEndsIt(*saver);
}

// ------------------------------------------ a real input-method server

// uim's XIM server on the test display, named by XMODIFIERS for the saver,
// which the tests then kill or stop: the program never crashes or hangs
// on it, and the lock does not even wait on it.
class InputMethodServer : public LockedSaver {
protected:
    void SetUp() override
    {
        LockedSaver::SetUp();
        if (access(kServer, X_OK) != 0) {
            GTEST_SKIP() << kServer << " is not installed";
        }
        // uim serves no C locale: the server and the saver run in a
        // Japanese locale of the tests' own (LOCPATH), made once.
        const std::string made = std::string(kLocaleDir) + "/" + kLocale + "/LC_CTYPE";
        if (access(made.c_str(), R_OK) != 0) {
            const std::string command = std::string("localedef -i ja_JP -f UTF-8 '") + kLocaleDir + "/" + kLocale +
                                        "' >/dev/null 2>&1";
            std::filesystem::create_directories(kLocaleDir);
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
        if (access(made.c_str(), R_OK) != 0) {
            GTEST_SKIP() << "localedef cannot make " << kLocale;
        }
        server_ = std::make_unique<Process>(
            kServer, std::vector<std::string> {},
            std::vector<std::string> {"DISPLAY=" + DisplayName(), std::string("LC_ALL=") + kLocale,
                                      std::string("LOCPATH=") + kLocaleDir, "HOME=" + home_.Path()},
            home_.File("uim-xim"));
        Display* display = Client().Get();
        const Atom servers = XInternAtom(display, "XIM_SERVERS", False);
        ASSERT_TRUE(WaitUntil(
            [&]() {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                const bool there = XGetWindowProperty(display, DefaultRootWindow(display), servers, 0, 64, False,
                                                      AnyPropertyType, &type, &format, &count, &after,
                                                      &data) == Success &&
                                   count > 0;
                if (data != nullptr) {
                    XFree(data);
                }
                return there;
            },
            Milliseconds(5000)))
            << "uim-xim did not register";
    }

    void TearDown() override
    {
        if (server_) {
            server_->Signal(SIGCONT);
        }
        server_.reset();
        LockedSaver::TearDown();
    }

    std::vector<std::string> Environment(const std::string& password) const
    {
        std::vector<std::string> environment =
            kPamWrapperUsable ? PamEnvironment(home_, password) : std::vector<std::string> {};
        environment.push_back("XMODIFIERS=@im=uim");
        environment.push_back(std::string("LC_ALL=") + kLocale);
        environment.push_back(std::string("LOCPATH=") + kLocaleDir);
        return environment;
    }

    static constexpr char kServer[] = "/usr/bin/uim-xim";
    static constexpr char kLocale[] = "ja_JP.UTF-8";
    static constexpr char kLocaleDir[] = MOSAIRA_TEST_LOCALE_DIR;
    SaverHome home_ {SaverHome::Photos::Coffee};
    std::unique_ptr<Process> server_;
};

TEST_F(InputMethodServer, StoppedOrKilledItLeavesThePlainSaverClosingOnAKey)
{
    for (const int signal : {SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(signal == SIGSTOP ? "stopped" : "killed");
        auto saver = StartSaver(home_, {"/s"},
                                {"XMODIFIERS=@im=uim", std::string("LC_ALL=") + kLocale,
                                 std::string("LOCPATH=") + kLocaleDir});
        ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
        std::this_thread::sleep_for(Milliseconds(800));
        server_->Signal(signal);
        std::this_thread::sleep_for(kSettle);
        ASSERT_EQ(Xdo({"key", "a"}), 0);
        EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
    }
}

TEST_F(InputMethodServer, KilledOrStoppedItNeverOpensTheLock)
{
    std::filesystem::create_directories(home_.ConfigHome() + "/mosaira");
    std::ofstream(home_.ConfigHome() + "/mosaira/desktop.conf") << "ScreenSaveUsePassword=1\n";
    for (const int signal : {SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(signal == SIGSTOP ? "stopped" : "killed");
        auto saver = StartSaver(home_, {"/s"}, Environment(kPassword));
        ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
        std::this_thread::sleep_for(Milliseconds(800));
        server_->Signal(signal);
        std::this_thread::sleep_for(kSettle);
        // A key (the prompt opens), then another client unmaps the window.
        ASSERT_EQ(Xdo({"key", "a"}), 0);
        std::this_thread::sleep_for(kSettle);
        XUnmapWindow(Client().Get(), SaverWindow());
        XSync(Client().Get(), False);
        std::this_thread::sleep_for(kSettle);
        ASSERT_TRUE(saver->Running()) << saver->Stderr();
        std::string why;
        EXPECT_TRUE(ScreenIsTheSavers(why)) << why;
        if (kPamWrapperUsable) {
            ASSERT_EQ(XdotoolType(DisplayName(), kPassword), 0);
            ASSERT_EQ(Xdo({"key", "Return"}), 0);
            EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
        } else {
            saver->Signal(SIGTERM);
            EXPECT_EQ(saver->WaitForExit(kExitBound), 143) << saver->Stderr();
        }
    }
}

// -------------------------------------------------- passwords in any script

struct PasswordCase {
    const char* name;
    const char* password;
    const char* wrong;  // the same but for one character
};

std::ostream& operator<<(std::ostream& out, const PasswordCase& c)
{
    return out << c.name;
}

class AnyPassword : public LockedSaver, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(AnyPassword, TypedWithTheKeyboardLayoutItEndsTheSaver)
{
    if (!kPamWrapperUsable) {
        GTEST_SKIP() << "pam_wrapper cannot run a sanitizer build's program";
    }
    const PasswordCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLocked(home, c.password);
    OnlyTheRightPasswordEndsIt(*saver, c.password, c.wrong);
}

const PasswordCase kPasswords[] = {
    {"Umlaut", "m\xC3\xA4" "dchen", "madchen"},                                   // mädchen
    {"Euro", "5\xE2\x82\xAC!", "5$!"},                                             // 5€!
    {"Cyrillic", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",              // пароль
     "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8F"},                         // пароля
    {"Katakana", "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89",  // パスワード
     "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x88"},             // パスワート
    {"HalfWidthKana", "\xEF\xBD\xB6\xEF\xBE\x85 1", "\xEF\xBD\xB6\xEF\xBE\x86 1"}, // ｶﾅ 1 / ｶﾆ 1
};

INSTANTIATE_TEST_SUITE_P(Scripts, AnyPassword, ::testing::ValuesIn(kPasswords),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x11test
