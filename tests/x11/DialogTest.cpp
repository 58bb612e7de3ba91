// The program's dialogs on a virtual X display: the configuration dialog
// (GTK) and its folder chooser driven by keys, with the settings file read
// back byte for byte; the password prompt the full-screen saver draws over
// its rain, with PAM under pam_wrapper and pam_matrix; and the password
// change of the "/a" start, whose result pam_matrix writes into its file.
#include "FileContent.h"
#include "PamUnderTest.h"
#include "XvfbFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace x11test {
namespace {

namespace fs = std::filesystem;

constexpr char kWindowClass[] = "MOSAIRA.gwp";
// With a full-width space (U+3000) between the name and the version.
constexpr char kDialogTitle[] = "モザイラ\u3000Version1.0";
constexpr char kChooserTitle[] = "画像ファイル格納フォルダ";
constexpr char kChangeTitle[] = "Mosaira";
constexpr char kUncheckable[] = "パスワードを確認できません";
const Rect kScreen {0, 0, XvfbFixture::kWidth, XvfbFixture::kHeight};
constexpr Milliseconds kExitBound(5000);
constexpr Milliseconds kWindowBound(5000);
// Long enough for a program to act on input it was sent, so that "still
// running" means the input was weighed and not merely still queued.
constexpr Milliseconds kSettle(400);

std::string Hex(unsigned long window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// Shows a byte string with its non-ASCII bytes escaped, for messages.
std::string Escaped(const std::optional<std::string>& bytes)
{
    if (!bytes) {
        return "(absent)";
    }
    std::string out = "\"";
    for (const unsigned char c : *bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string SettingsFile(const SaverHome& home)
{
    return home.ConfigHome() + "/mosaira/mosaira.T2I";
}


// ------------------------------------------------------ window properties

std::string NetWmName(Display* display, unsigned long window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (type == utf8 && format == 8) {
            text.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return text;
}

// WM_NAME, whatever its encoding (GTK stores compound text), as UTF-8.
std::string WmNameUtf8(Display* display, unsigned long window)
{
    XTextProperty property {};
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) {
        return "";
    }
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list != nullptr) {
        for (int i = 0; i < count; ++i) {
            text += list[i];
        }
        XFreeStringList(list);
    }
    XFree(property.value);
    return text;
}

// A window manager's close request, as the close box of a caption would
// send it.
void SendDeleteWindow(Display* display, unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

long ChangedPixels(const Screenshot& a, const Screenshot& b, const Rect& area, const std::optional<Rect>& excluded)
{
    long changed = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (excluded && excluded->Contains(x, y)) {
                continue;
            }
            const Rgb& p = a.At(x, y);
            const Rgb& q = b.At(x, y);
            changed += p.r != q.r || p.g != q.g || p.b != q.b ? 1 : 0;
        }
    }
    return changed;
}

// ------------------------------------------------------------- fixtures

// The system's GTK windows: its class, mapped, and left to a window
// manager (the full-screen saver is override-redirect).
class DialogDisplay : public XvfbFixture {
protected:
    std::vector<WindowFacts> Dialogs()
    {
        std::vector<WindowFacts> found;
        for (const WindowFacts& window : Client().ViewableTopLevels()) {
            if (!window.overrideRedirect && ClassOf(Client().Get(), window.window) == kWindowClass) {
                found.push_back(window);
            }
        }
        return found;
    }

    // Until a dialog with the title shows, other than the one given.
    std::optional<WindowFacts> WaitForDialog(const std::string& title, unsigned long other = 0)
    {
        std::optional<WindowFacts> found;
        WaitUntil(
            [&]() {
                for (const WindowFacts& window : Dialogs()) {
                    if (window.window != other && NetWmName(Client().Get(), window.window) == title) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            kWindowBound);
        return found;
    }

    bool WaitForNoDialog(const std::string& title)
    {
        return WaitUntil(
            [&]() {
                for (const WindowFacts& window : Dialogs()) {
                    if (NetWmName(Client().Get(), window.window) == title) {
                        return false;
                    }
                }
                return true;
            },
            kWindowBound);
    }

    // There is no window manager to give the dialog the keyboard.
    int Focus(unsigned long window) { return Xdo({"windowfocus", Hex(window)}); }
    // Types UTF-8 text, Japanese too (the fixture's xdotool runs in the C
    // locale).
    int Type(const std::string& text) { return XdotoolType(DisplayName(), text); }

    // GTK reads its settings from a key file in the home (no dconf without
    // a session bus), and the folder chooser opens on the working folder:
    // opened on "Recent", GTK keeps its OK insensitive whatever location
    // is typed, so no folder could be chosen from the keyboard.
    std::unique_ptr<Process> StartGtk(const SaverHome& home, const std::vector<std::string>& args,
                                      std::vector<std::string> extra = {})
    {
        fs::create_directories(home.ConfigHome() + "/glib-2.0/settings");
        WriteText(home.ConfigHome() + "/glib-2.0/settings/keyfile",
                  "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
        extra.push_back("GSETTINGS_BACKEND=keyfile");
        return StartSaver(home, args, extra);
    }

    // Starts the configuration dialog and gives it the keyboard.
    std::unique_ptr<Process> OpenDialog(const SaverHome& home, WindowFacts& dialog)
    {
        auto process = StartGtk(home, {"/c"});
        const std::optional<WindowFacts> found = WaitForDialog(kDialogTitle);
        EXPECT_TRUE(found.has_value()) << "no configuration dialog; stderr: " << process->Stderr();
        if (found) {
            dialog = *found;
            EXPECT_EQ(Focus(dialog.window), 0);
        }
        return process;
    }
};

// ------------------------------------------------- configuration dialog

struct AppearCase {
    const char* name;
    std::vector<std::string> args;
    SaverHome::Photos photos;
};

std::ostream& operator<<(std::ostream& out, const AppearCase& c)
{
    return out << c.name;
}

// Every start that configures, including the modes that have no photo to
// show.
const AppearCase kAppearCases[] = {
    {"ConfigureSwitch", {"/c"}, SaverHome::Photos::Coffee},
    {"NoArgument", {}, SaverHome::Photos::Coffee},
    {"SaverWithoutPhotos", {"/s"}, SaverHome::Photos::Empty},
    {"ChangePasswordWithoutPhotos", {"/a"}, SaverHome::Photos::Empty},
};

class DialogAppears : public DialogDisplay, public ::testing::WithParamInterface<AppearCase> {};

TEST_P(DialogAppears, TitledCentredAndEscLeavesTheSettings)
{
    const AppearCase& c = GetParam();
    SaverHome home(c.photos);
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    auto process = StartGtk(home, c.args);
    const std::optional<WindowFacts> dialog = WaitForDialog(kDialogTitle);
    ASSERT_TRUE(dialog.has_value()) << "no dialog titled " << kDialogTitle << "; stderr: " << process->Stderr();
    EXPECT_EQ(WmNameUtf8(Client().Get(), dialog->window), kDialogTitle);
    const int centreX = dialog->onScreen.x + dialog->onScreen.width / 2;
    const int centreY = dialog->onScreen.y + dialog->onScreen.height / 2;
    EXPECT_NEAR(centreX, kWidth / 2, 3) << dialog->onScreen;
    EXPECT_NEAR(centreY, kHeight / 2, 3) << dialog->onScreen;
    // A small dialog, not a saver over the screen.
    EXPECT_LT(dialog->onScreen.width, kWidth);
    EXPECT_LT(dialog->onScreen.height, kHeight / 2);
    EXPECT_EQ(Client().TryGrabKeyboard(), GrabSuccess);

    ASSERT_EQ(Focus(dialog->window), 0);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/not-stored"), 0);
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogAppears, ::testing::ValuesIn(kAppearCases),
                         [](const ::testing::TestParamInfo<AppearCase>& info) { return std::string(info.param.name); });

enum class Accept { EnterInField, OkButton };

struct AcceptCase {
    const char* name;
    bool settingsFile;
    // What the field is set to (UTF-8); nothing: left as it opened.
    std::optional<std::string> typed;
    Accept accept;
    // The settings file afterwards, from the home.
    std::string (*expected)(const SaverHome& home);
};

std::ostream& operator<<(std::ostream& out, const AcceptCase& c)
{
    return out << c.name;
}

const AcceptCase kAcceptCases[] = {
    {"TypedFolderGetsItsSeparator", true, "/tmp/mosaira photos", Accept::EnterInField,
     [](const SaverHome&) { return std::string("/tmp/mosaira photos/\r\n"); }},
    {"ATypedSeparatorIsNotDoubled", true, "/tmp/photos/", Accept::EnterInField,
     [](const SaverHome&) { return std::string("/tmp/photos/\r\n"); }},
    {"EmptiedFieldStoresTheSeparatorAlone", true, "", Accept::EnterInField,
     [](const SaverHome&) { return std::string("/\r\n"); }},
    // 写 is 8E CA and 真 90 5E in Shift-JIS.
    {"JapaneseFolderIsStoredInShiftJis", true, "/tmp/写真", Accept::EnterInField,
     [](const SaverHome&) { return std::string("/tmp/\x8E\xCA\x90\x5E/\r\n"); }},
    // Four tabs from the field reach OK: browse, web page, cancel, OK.
    {"OkButtonAtTheEndOfTheTabChain", true, "/srv/pictures", Accept::OkButton,
     [](const SaverHome&) { return std::string("/srv/pictures/\r\n"); }},
    // Without a settings file the field offers the default folder: the
    // home, as this home has no Pictures folder.
    {"FirstStartOffersTheHomeFolder", false, std::nullopt, Accept::EnterInField,
     [](const SaverHome& home) { return home.Path() + "/\r\n"; }},
};

class DialogAccept : public DialogDisplay, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(DialogAccept, WritesTheFieldToTheSettingsFile)
{
    const AcceptCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    if (!c.settingsFile) {
        fs::remove(SettingsFile(home));
    }
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    if (c.typed) {
        ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
        if (c.typed->empty()) {
            ASSERT_EQ(Xdo({"key", "BackSpace"}), 0);
        } else {
            ASSERT_EQ(Type(*c.typed), 0);
        }
    }
    if (c.accept == Accept::EnterInField) {
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
    } else {
        ASSERT_EQ(Xdo({"key", "Tab", "Tab", "Tab", "Tab", "space"}), 0);
    }
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(c.expected(home)));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogAccept, ::testing::ValuesIn(kAcceptCases),
                         [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

enum class Close { Escape, CancelButton, CloseRequest };

struct CancelCase {
    const char* name;
    Close close;
    bool settingsFile;
};

std::ostream& operator<<(std::ostream& out, const CancelCase& c)
{
    return out << c.name;
}

const CancelCase kCancelCases[] = {
    {"EscapeKey", Close::Escape, true},
    // Three tabs from the field: browse, web page, cancel.
    {"CancelButton", Close::CancelButton, true},
    {"CloseRequest", Close::CloseRequest, true},
    {"CancelButtonWritesNoFile", Close::CancelButton, false},
    {"CloseRequestWritesNoFile", Close::CloseRequest, false},
};

class DialogCancel : public DialogDisplay, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DialogCancel, LeavesTheSettingsFileAsItWas)
{
    const CancelCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    if (!c.settingsFile) {
        fs::remove(SettingsFile(home));
    }
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    // An edit that OK would store.
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/elsewhere"), 0);
    switch (c.close) {
    case Close::Escape:
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
        break;
    case Close::CancelButton:
        ASSERT_EQ(Xdo({"key", "Tab", "Tab", "Tab", "space"}), 0);
        break;
    case Close::CloseRequest:
        SendDeleteWindow(Client().Get(), dialog.window);
        break;
    }
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogCancel, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    std::string typed;
    // What the field keeps of it, in Shift-JIS.
    std::string kept;
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c)
{
    return out << c.name;
}

// The field holds at most 259 bytes of Shift-JIS; each typed character
// that would pass them is refused.
const LengthCase kLengthCases[] = {
    {"AsciiStopsAt259Bytes", std::string(300, 'a'), std::string(259, 'a')},
    // 写 (two bytes) makes 259 and fits; 真, "b" and "/" would pass the
    // limit. Counted in UTF-8 (three bytes) or in characters, the field
    // would keep something else.
    {"ShiftJisBytesAreCountedNotCharacters", std::string(257, 'a') + "写真b/",
     std::string(257, 'a') + "\x8E\xCA"},
};

class DialogFieldLimit : public DialogDisplay, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(DialogFieldLimit, RefusesInputBeyond259Bytes)
{
    const LengthCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type(c.typed), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(c.kept + "/\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogFieldLimit, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

struct BrowseCase {
    const char* name;
    bool choose;
};

std::ostream& operator<<(std::ostream& out, const BrowseCase& c)
{
    return out << c.name;
}

class DialogBrowse : public DialogDisplay, public ::testing::WithParamInterface<BrowseCase> {};

// The chooser is a second window of the system's own; what it gives lands
// in the field only, and OK stores the field.
TEST_P(DialogBrowse, ChooserFillsTheFieldAndOnlyOkStores)
{
    const BrowseCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    const std::string chosen = home.Path() + "/chosen";
    fs::create_directories(chosen);
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/typed"), 0);
    ASSERT_EQ(Xdo({"key", "Tab", "Return"}), 0);

    const std::optional<WindowFacts> chooser = WaitForDialog(kChooserTitle);
    ASSERT_TRUE(chooser.has_value()) << "no folder chooser titled " << kChooserTitle << "; stderr: "
                                     << process->Stderr();
    EXPECT_NE(chooser->window, dialog.window);
    ASSERT_TRUE(Client().Describe(dialog.window).has_value()) << "the dialog went away behind the chooser";
    ASSERT_EQ(Focus(chooser->window), 0);
    if (c.choose) {
        ASSERT_EQ(Xdo({"key", "ctrl+l"}), 0);
        ASSERT_EQ(Type(chosen), 0);
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
    } else {
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    }
    ASSERT_TRUE(WaitForNoDialog(kChooserTitle)) << "the chooser stayed";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(process->Running()) << "the dialog ended with the chooser";
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before)) << "stored before OK";

    // Back to the field (the focus is on the browse button), and OK.
    ASSERT_EQ(Focus(dialog.window), 0);
    ASSERT_EQ(Xdo({"key", "shift+Tab", "Return"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    const std::string expected = c.choose ? chosen + "/\r\n" : "/tmp/typed/\r\n";
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(expected));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogBrowse,
                         ::testing::Values(BrowseCase {"ChosenFolderLandsInTheField", true},
                                           BrowseCase {"CancelledChooserLeavesTheField", false}),
                         [](const ::testing::TestParamInfo<BrowseCase>& info) { return std::string(info.param.name); });

struct UnusableCase {
    const char* name;
    std::string typed;  // UTF-8
};

std::ostream& operator<<(std::ostream& out, const UnusableCase& c)
{
    return out << c.name;
}

// Characters whose Shift-JIS code reads back as another character: stored,
// the folder would name one that does not exist.
const UnusableCase kUnusableCases[] = {
    {"WaveDash", "/tmp/写真〜2023"},
    {"YenSign", "/tmp/a¥b"},
};

class DialogUnusableFolder : public DialogDisplay, public ::testing::WithParamInterface<UnusableCase> {
protected:
    // A window of the system's with the dialog's caption other than the
    // ones given: the refusal's message box.
    std::optional<WindowFacts> WaitForMessage(const std::vector<unsigned long>& others)
    {
        std::optional<WindowFacts> found;
        WaitUntil(
            [&]() {
                for (const WindowFacts& window : Dialogs()) {
                    if (std::find(others.begin(), others.end(), window.window) == others.end() &&
                        NetWmName(Client().Get(), window.window) == kDialogTitle) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            kWindowBound);
        return found;
    }

    bool WaitForNoWindow(unsigned long window)
    {
        return WaitUntil(
            [&]() {
                for (const WindowFacts& shown : Dialogs()) {
                    if (shown.window == window) {
                        return false;
                    }
                }
                return true;
            },
            kWindowBound);
    }
};

// OK on such a folder shows a message and stores nothing; the dialog stays
// open, and a usable folder is then stored as usual.
TEST_P(DialogUnusableFolder, OkShowsAMessageAndStoresNothing)
{
    const UnusableCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type(c.typed), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);

    const std::optional<WindowFacts> message = WaitForMessage({dialog.window});
    ASSERT_TRUE(message.has_value()) << "no message; stderr: " << process->Stderr();
    ASSERT_TRUE(process->Running()) << "the dialog ended";
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before)) << "the folder was stored";
    ASSERT_EQ(Focus(message->window), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForNoWindow(message->window)) << "the message stayed";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(process->Running()) << "the dialog ended with the message";
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before));

    ASSERT_EQ(Focus(dialog.window), 0);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/usable"), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(std::string("/tmp/usable/\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogUnusableFolder, ::testing::ValuesIn(kUnusableCases),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

// The folder chooser refuses such a folder too: a message, the chooser
// stays for another choice, and the field keeps what it held.
TEST_F(DialogUnusableFolder, ChooserShowsAMessageAndLeavesTheField)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const std::string unusable = home.Path() + "/写真〜2023";
    fs::create_directories(unusable);
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/typed"), 0);
    ASSERT_EQ(Xdo({"key", "Tab", "Return"}), 0);
    const std::optional<WindowFacts> chooser = WaitForDialog(kChooserTitle);
    ASSERT_TRUE(chooser.has_value()) << "no folder chooser; stderr: " << process->Stderr();
    ASSERT_EQ(Focus(chooser->window), 0);
    ASSERT_EQ(Xdo({"key", "ctrl+l"}), 0);
    ASSERT_EQ(Type(unusable), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);

    const std::optional<WindowFacts> message = WaitForMessage({dialog.window, chooser->window});
    ASSERT_TRUE(message.has_value()) << "no message; stderr: " << process->Stderr();
    ASSERT_EQ(Focus(message->window), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForNoWindow(message->window)) << "the message stayed";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(WaitForDialog(kChooserTitle).has_value()) << "the chooser closed with the message";
    // The first Esc may only close the location entry the path was typed
    // into; each further one is sent to the chooser while it is there.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        ASSERT_EQ(Focus(chooser->window), 0);
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
        closed = WaitUntil(
            [&]() {
                for (const WindowFacts& window : Dialogs()) {
                    if (window.window == chooser->window) {
                        return false;
                    }
                }
                return true;
            },
            Milliseconds(1000));
    }
    ASSERT_TRUE(closed) << "the chooser stayed";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(process->Running()) << "the dialog ended with the chooser";
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before));

    ASSERT_EQ(Focus(dialog.window), 0);
    ASSERT_EQ(Xdo({"key", "shift+Tab", "Return"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(std::string("/tmp/typed/\r\n")));
}

using DialogWebPage = DialogDisplay;

TEST_F(DialogWebPage, ButtonKeepsTheDialogOpenAndStoresNothing)
{
    SaverHome home(SaverHome::Photos::Coffee);
    const std::optional<std::string> before = ReadIfPresent(SettingsFile(home));
    WindowFacts dialog;
    auto process = OpenDialog(home, dialog);
    ASSERT_NE(dialog.window, 0UL);
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Type("/tmp/web"), 0);
    // Two tabs from the field: browse, web page.
    ASSERT_EQ(Xdo({"key", "Tab", "Tab", "Return"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(process->Running()) << "the web page button ended the dialog";
    EXPECT_TRUE(WaitForDialog(kDialogTitle).has_value());
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(before));
    // The field still holds the edit: Enter there stores it.
    ASSERT_EQ(Focus(dialog.window), 0);
    ASSERT_EQ(Xdo({"key", "shift+Tab", "shift+Tab", "Return"}), 0);
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(Escaped(ReadIfPresent(SettingsFile(home))), Escaped(std::string("/tmp/web/\r\n")));
}

// ------------------------------------------------------- password prompt

// The prompt's box: 432 x 96, centred; a two-pixel frame in the border
// colour, filled dark, the label on the first line, the bullets on the
// second from 16 pixels in, one 12-pixel character cell each.
const Rect kBox {(XvfbFixture::kWidth - 432) / 2, (XvfbFixture::kHeight - 96) / 2, 432, 96};
constexpr int kBulletLeft = 16;
constexpr int kCell = 12;

bool Is(const Rgb& p, int r, int g, int b)
{
    return p.r == r && p.g == g && p.b == b;
}

// Both rings of the frame in (20, 160, 20) and the strip above the label
// in (8, 8, 8): no rain glyph draws that.
bool BoxOnScreen(const Screenshot& shot)
{
    if (shot.Empty()) {
        return false;
    }
    long frame = 0, framed = 0;
    for (int ring = 0; ring < 2; ++ring) {
        const int left = kBox.x + ring, right = kBox.x + kBox.width - 1 - ring;
        const int top = kBox.y + ring, bottom = kBox.y + kBox.height - 1 - ring;
        for (int x = left; x <= right; ++x) {
            frame += 2;
            framed += (Is(shot.At(x, top), 20, 160, 20) ? 1 : 0) + (Is(shot.At(x, bottom), 20, 160, 20) ? 1 : 0);
        }
        for (int y = top; y <= bottom; ++y) {
            frame += 2;
            framed += (Is(shot.At(left, y), 20, 160, 20) ? 1 : 0) + (Is(shot.At(right, y), 20, 160, 20) ? 1 : 0);
        }
    }
    for (int y = kBox.y + 2; y < kBox.y + 12; ++y) {
        for (int x = kBox.x + 2; x < kBox.x + kBox.width - 2; ++x) {
            if (!Is(shot.At(x, y), 8, 8, 8)) {
                return false;
            }
        }
    }
    return framed == frame;
}

// No trace of the box left: hardly a pixel of its fill or frame colour
// where it was (a screen that only repaints what the rain changes would
// keep most of it).
bool BoxErased(const Screenshot& shot)
{
    if (shot.Empty()) {
        return false;
    }
    long traces = 0;
    for (int y = kBox.y; y < kBox.y + kBox.height; ++y) {
        for (int x = kBox.x; x < kBox.x + kBox.width; ++x) {
            const Rgb& p = shot.At(x, y);
            traces += Is(p, 8, 8, 8) || Is(p, 20, 160, 20) ? 1 : 0;
        }
    }
    return traces * 100 < kBox.Area();
}

// The bullets on the second line: the character cells from the first to
// the last bright green pixel.
int BulletsShown(const Screenshot& shot)
{
    int rightmost = -1;
    for (int y = kBox.y + kBox.height / 2; y < kBox.y + kBox.height - 2; ++y) {
        for (int x = kBox.x + 2; x < kBox.x + kBox.width - 2; ++x) {
            const Rgb& p = shot.At(x, y);
            if (p.g >= 128 && p.r < 64 && p.b < 64) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    return rightmost < 0 ? 0 : (rightmost - kBox.x - kBulletLeft) / kCell + 1;
}

constexpr char kPassword[] = "right horse";

// PAM under pam_wrapper: the service "mosaira" checks against a pam_matrix
// file of the home's own, which knows this user's password.
std::vector<std::string> PamEnvironment(const SaverHome& home, bool withChange = false)
{
    return x11test::PamEnvironment(home, kPassword, withChange);
}

class PasswordPromptDisplay : public XvfbFixture {
protected:
    void SetUp() override
    {
        if (!kPamWrapperUsable) {
            GTEST_SKIP() << "pam_wrapper cannot run a sanitizer build's program";
        }
        XvfbFixture::SetUp();
    }

    std::string DesktopConf(const SaverHome& home) const { return home.ConfigHome() + "/mosaira/desktop.conf"; }

    std::unique_ptr<Process> StartLockedSaver(const SaverHome& home)
    {
        WriteText(DesktopConf(home), "ScreenSaveUsePassword=1\n");
        auto saver = StartSaver(home, {"/s"}, PamEnvironment(home));
        EXPECT_TRUE(WaitForGrab()) << "the saver never grabbed; stderr: " << saver->Stderr();
        return saver;
    }

    bool WaitForBox(Screenshot* shot = nullptr)
    {
        return WaitUntil(
            [&]() {
                Screenshot now = Client().ReadScreen();
                const bool shown = BoxOnScreen(now);
                if (shown && shot != nullptr) {
                    *shot = std::move(now);
                }
                return shown;
            },
            Milliseconds(3000));
    }

    // Gone for several readings in a row: one reading may fall between
    // the rain's frame and the box drawn over it.
    bool WaitForNoBox()
    {
        int clear = 0;
        return WaitUntil(
            [&]() {
                clear = BoxErased(Client().ReadScreen()) ? clear + 1 : 0;
                return clear >= 4;
            },
            Milliseconds(3000));
    }

    // Until the box shows exactly that many bullets; the last count seen.
    int WaitForBullets(int count)
    {
        int last = -1;
        WaitUntil(
            [&]() {
                const Screenshot shot = Client().ReadScreen();
                if (BoxOnScreen(shot)) {
                    last = BulletsShown(shot);
                }
                return last == count;
            },
            Milliseconds(3000));
        return last;
    }

    // The saver draws on: the region changes from a reading taken now.
    bool WaitForChange(const Rect& area, const std::optional<Rect>& excluded, long atLeast)
    {
        const Screenshot first = Client().ReadScreen();
        return WaitUntil([&]() { return ChangedPixels(first, Client().ReadScreen(), area, excluded) >= atLeast; },
                         Milliseconds(3000));
    }
};

using PasswordPrompt = PasswordPromptDisplay;

TEST_F(PasswordPrompt, BulletsCountTheTypingAWrongPasswordKeepsTheSaverTheRightOneEndsIt)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLockedSaver(home);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    Screenshot shot;
    ASSERT_TRUE(WaitForBox(&shot)) << "no prompt; stderr: " << saver->Stderr();
    EXPECT_EQ(BulletsShown(shot), 0) << "the key that opened the prompt was typed into it";

    ASSERT_EQ(Xdo({"type", "abc"}), 0);
    EXPECT_EQ(WaitForBullets(3), 3);
    ASSERT_EQ(Xdo({"key", "BackSpace"}), 0);
    EXPECT_EQ(WaitForBullets(2), 2);
    ASSERT_EQ(Xdo({"type", "defgh"}), 0);
    EXPECT_EQ(WaitForBullets(7), 7);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForNoBox()) << "the prompt stayed after a wrong password";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "a wrong password ended the saver";
    EXPECT_TRUE(WaitForChange(kBox, std::nullopt, kBox.Area() / 50)) << "the saver stopped drawing where the box was";

    // Asked again, with an empty field.
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_TRUE(WaitForBox(&shot)) << "no prompt on the second key";
    EXPECT_EQ(BulletsShown(shot), 0) << "the earlier typing is still in the prompt";
    ASSERT_EQ(Xdo({"type", kPassword}), 0);
    EXPECT_EQ(WaitForBullets(11), 11);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
    for (const std::string& secret : {std::string(kPassword), std::string("abdefgh")}) {
        EXPECT_EQ(saver->Stdout().find(secret), std::string::npos) << "on stdout: " << secret;
        EXPECT_EQ(saver->Stderr().find(secret), std::string::npos) << "on stderr: " << secret;
    }
}

TEST_F(PasswordPrompt, RainGoesOnBehindItAndEscapeThrowsTheAnswerAway)
{
    SaverHome home(SaverHome::Photos::Coffee);
    auto saver = StartLockedSaver(home);
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_TRUE(WaitForBox()) << "no prompt; stderr: " << saver->Stderr();
    EXPECT_TRUE(WaitForChange(kScreen, kBox, 2000)) << "the rain stopped behind the prompt";
    EXPECT_TRUE(WaitForBox()) << "the rain covered the prompt";

    // Many bullets are capped; movement and clicks are no answer.
    ASSERT_EQ(Xdo({"type", std::string(40, 'z')}), 0);
    EXPECT_EQ(WaitForBullets(32), 32);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Xdo({"mousemove", std::to_string(50 + 80 * i), std::to_string(40 + 60 * i)}), 0);
    }
    ASSERT_EQ(Xdo({"click", "1"}), 0);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running());
    EXPECT_EQ(WaitForBullets(32), 32) << "the prompt went away on movement or a click";

    // Erased to nothing, then the right password, which Esc throws away.
    ASSERT_EQ(Xdo({"key", "--repeat", "40", "--delay", "2", "BackSpace"}), 0);
    EXPECT_EQ(WaitForBullets(0), 0);
    ASSERT_EQ(Xdo({"type", kPassword}), 0);
    EXPECT_EQ(WaitForBullets(11), 11);
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    ASSERT_TRUE(WaitForNoBox()) << "Esc left the prompt";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "Esc ended the saver";
    EXPECT_TRUE(WaitForChange(kBox, std::nullopt, kBox.Area() / 50));

    // Cancelling does not spoil the next try.
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_TRUE(WaitForBox());
    ASSERT_EQ(Xdo({"type", kPassword}), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

TEST_F(PasswordPrompt, UnreadableSettingShowsTheMessageOnEveryCloseAndTheSaverStays)
{
    SaverHome home(SaverHome::Photos::Coffee);
    // A folder where the settings file should be cannot be read.
    fs::create_directories(DesktopConf(home));
    auto saver = StartSaver(home, {"/s"}, PamEnvironment(home));
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    const auto messages = [&]() {
        const std::string err = saver->Stderr();
        int count = 0;
        for (std::size_t at = err.find(kUncheckable); at != std::string::npos; at = err.find(kUncheckable, at + 1)) {
            ++count;
        }
        return count;
    };

    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_TRUE(WaitForBox()) << "no message box; stderr: " << saver->Stderr();
    EXPECT_TRUE(WaitUntil([&]() { return messages() == 1; }, Milliseconds(2000))) << saver->Stderr();
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_TRUE(WaitForNoBox()) << "Enter left the message";
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(saver->Running()) << "the saver closed without a password check";

    // Every later close request shows it again; a click dismisses it too.
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    ASSERT_TRUE(WaitForBox()) << "no message box on the second key";
    EXPECT_TRUE(WaitUntil([&]() { return messages() == 2; }, Milliseconds(2000))) << saver->Stderr();
    ASSERT_EQ(Xdo({"click", "1"}), 0);
    ASSERT_TRUE(WaitForNoBox()) << "a click left the message";
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(saver->Running());
}

struct SettingCase {
    const char* name;
    // The settings file's content; nothing: no file.
    std::optional<std::string> content;
};

std::ostream& operator<<(std::ostream& out, const SettingCase& c)
{
    return out << c.name;
}

class PasswordPromptNotAsked : public PasswordPromptDisplay, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(PasswordPromptNotAsked, AKeyEndsTheSaverAtOnce)
{
    const SettingCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    if (c.content) {
        WriteText(DesktopConf(home), *c.content);
    }
    auto saver = StartSaver(home, {"/s"}, PamEnvironment(home));
    ASSERT_TRUE(WaitForGrab()) << saver->Stderr();
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    EXPECT_EQ(saver->WaitForExit(kExitBound), 0) << saver->Stderr();
}

INSTANTIATE_TEST_SUITE_P(PasswordPrompt, PasswordPromptNotAsked,
                         ::testing::Values(SettingCase {"NoSettingsFile", std::nullopt},
                                           SettingCase {"SettingOff", "ScreenSaveUsePassword=0\n"},
                                           SettingCase {"OtherSettingOnly", "ScreenSaveActive=1\n"}),
                         [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------- password change

struct ChangeCase {
    const char* name;
    // Typed into the prompts one after the other, each ended by Return;
    // nothing typed: Esc on the first prompt.
    std::vector<std::string> answers;
    // pam_matrix reports a mismatch in a message the user dismisses.
    bool message;
    // The password pam_matrix holds afterwards.
    const char* stored;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c)
{
    return out << c.name;
}

// pam_matrix asks for the old password, checks it, then for the new one
// and its repetition.
const ChangeCase kChangeCases[] = {
    {"NewPasswordIsStored", {"right horse", "new horse", "new horse"}, false, "new horse"},
    {"WrongOldPasswordChangesNothing", {"wrong horse"}, false, "right horse"},
    {"MismatchedRepetitionIsReportedAndChangesNothing", {"right horse", "new horse", "other horse"}, true,
     "right horse"},
    {"CancelledPromptChangesNothing", {}, false, "right horse"},
};

class PasswordChange : public DialogDisplay, public ::testing::WithParamInterface<ChangeCase> {
protected:
    void SetUp() override
    {
        if (!kPamWrapperUsable) {
            GTEST_SKIP() << "pam_wrapper cannot run a sanitizer build's program";
        }
        DialogDisplay::SetUp();
    }
};

TEST_P(PasswordChange, AsksInDialogsAndPamMatrixStoresTheOutcome)
{
    const ChangeCase& c = GetParam();
    SaverHome home(SaverHome::Photos::Coffee);
    auto process = StartGtk(home, {"/a"}, PamEnvironment(home, true));
    // Each prompt and message is a dialog of its own.
    unsigned long previous = 0;
    const auto next = [&]() {
        const std::optional<WindowFacts> dialog = WaitForDialog(kChangeTitle, previous);
        if (dialog) {
            previous = dialog->window;
            EXPECT_EQ(Focus(dialog->window), 0);
        }
        return dialog.has_value();
    };
    if (c.answers.empty()) {
        ASSERT_TRUE(next()) << "no prompt; stderr: " << process->Stderr();
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    }
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        ASSERT_TRUE(next()) << "no prompt " << i + 1 << "; stderr: " << process->Stderr();
        ASSERT_EQ(Xdo({"type", c.answers[i]}), 0);
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
    }
    if (c.message) {
        ASSERT_TRUE(next()) << "no message after the mismatch";
        ASSERT_EQ(Xdo({"key", "Return"}), 0);
    }
    EXPECT_EQ(process->WaitForExit(kExitBound), 0) << process->Stderr();
    EXPECT_EQ(ReadIfPresent(home.File("pam/passdb")), UserName() + ":" + c.stored + ":mosaira\n");
    for (const std::string& answer : c.answers) {
        EXPECT_EQ(process->Stdout().find(answer), std::string::npos) << "on stdout: " << answer;
        EXPECT_EQ(process->Stderr().find(answer), std::string::npos) << "on stderr: " << answer;
    }
}

INSTANTIATE_TEST_SUITE_P(PasswordChange, PasswordChange, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace x11test
