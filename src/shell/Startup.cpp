// Start-up: what runs is decided by the command line. "render" (with its
// options before or after it) and the options of the X11 screen-saver host
// carry no mode switch, so they are recognised first; everything else goes
// through the switch table.
#include "shell/Startup.h"

#include "lock/SystemTexts.h"
#include "platform/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/TextEncoding.h"
#include "platform/WindowSession.h"
#include "rain/RevealCycle.h"
#include "settings/ConfigurationDialog.h"
#include "settings/ImageCatalogue.h"
#include "settings/SettingsFile.h"
#include "shell/ModeSwitch.h"
#include "shell/ListCommand.h"
#include "shell/PasswordChange.h"
#include "shell/RenderCommand.h"
#include "shell/RunOptions.h"
#include "shell/SaverWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kIndexRecords = 1024;
constexpr std::uint32_t kPoolBytes = 32768;

#ifndef MOSAIRA_VERSION
#error "MOSAIRA_VERSION is the project's version, given by the build"
#endif

const char kVersion[] = "mosaira " MOSAIRA_VERSION "\n";

const char kUsage[] =
    "Mosaira " MOSAIRA_VERSION ": photographs as mosaics of green characters.\n"
    "\n"
    "Usage:\n"
    "  mosaira /s                 the full-screen saver; a key, a click or a movement ends it\n"
    "  mosaira /p WINDOW          the preview rain inside the window numbered WINDOW\n"
    "  mosaira /c                 configure the image folder\n"
    "  mosaira -window            the saver in an ordinary window (q, Esc or closing it ends it)\n"
    "  mosaira -root | -window-id WINDOW\n"
    "                             drawn into the X11 screen-saver daemon's window (or the root)\n"
    "  mosaira render [--fit] [--size WxH] [--seed N] [--threads N] PHOTO OUTPUT.png\n"
    "                             turn a photo into a mosaic picture, without a display\n"
    "                             (its options may also stand before \"render\")\n"
    "  mosaira list [--recursive] [--all-formats] [FOLDER]\n"
    "                             the photos the saver would show, one a line; on stderr each\n"
    "                             file left out with its reason (FOLDER: the image folder)\n"
    "  mosaira --help | --version\n"
    "\n"
    "Options, with any mode:\n"
    "  --fit                      show each photo whole and upright (EXIF orientation,\n"
    "                             scaled down to the screen); without it photos are\n"
    "                             centred as they are, larger ones cropped\n"
    "  --tick MS                  the timer period, 1 to 1000 milliseconds (5 unless given)\n"
    "  --folder DIR               the image folder for this run (the settings stay)\n"
    "  --recursive                the photos of every subfolder too (hidden ones skipped,\n"
    "                             at most 100,000 photos)\n"
    "  --all-formats              also .jpeg, .jpe, .jfif, .gif, .tif, .tiff, .webp, .heic,\n"
    "                             .heif, .hif, .avif and .jxl files, each read as what its\n"
    "                             first bytes say it is (a WebP named .jpg is shown)\n"
    "  --no-fit, --no-recursive, --no-all-formats\n"
    "                             take the option back when given after it\n"
    "\n"
    "The photos are the .jpg, .png and .bmp files of the image folder kept in\n"
    "~/.config/mosaira/mosaira.T2I (your Pictures folder until one is chosen); each is\n"
    "read as its extension says.\n";

// The window could not be had: the system's message, in a message box
// where a display allows one and on stderr, and an exit code that reports
// the failure.
int WindowFailure(const std::string& reason, bool displayOpen)
{
    std::string text, caption;
    SjisToUtf8(kWindowFailure, text);
    SjisToUtf8(kWindowFailureCaption, caption);
    std::fprintf(stderr, "mosaira: %s: %s (%s)\n", caption.c_str(), text.c_str(), reason.c_str());
    if (displayOpen) {
        ShowMessageBox(kWindowFailure, kWindowFailureCaption);
    }
    return 1;
}

// Settings path, image folder and catalogue, as start-up prepares them;
// the folder of --folder instead of the settings file's when given.
void FillCatalogue(RainEngine& engine, const RunOptions& options)
{
    engine.imageCatalogue.Init(kIndexRecords, kPoolBytes);
    engine.fitPhotos = options.fit;
    engine.allFormats = options.search.allFormats;
    char folder[kFolderBytes];
    if (options.folderGiven) {
        std::memcpy(folder, options.folder, sizeof folder);
    } else {
        ReadSettings(folder);
    }
    FillPhotoCatalogue(engine.imageCatalogue, folder, options.search);
}

// --folder names a folder without a photo: the dialog would edit the
// settings file's folder, not that one, so the user is told instead.
int NoPhotosInFolder(const RunOptions& options)
{
    std::string folder;
    SjisToUtf8(options.folder, folder);
    std::fprintf(stderr, "mosaira: --folder %s: no %s photos in it%s\n", folder.c_str(),
                 options.search.allFormats ? "JPEG, PNG, BMP, GIF, TIFF, WebP, HEIF, AVIF or JPEG XL"
                                           : ".jpg, .png or .bmp",
                 options.search.recursive ? " or its subfolders" : "");
    return 1;
}

struct HostOptions {
    bool hosted = false;
    bool standalone = false;
    bool root = false;
    std::uint64_t window = 0;
    bool badWindow = false;
    bool forLock = false;  // drawing for the locker, in its window
};

bool ParseWindowNumber(const char* text, std::uint64_t& window)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);  // decimal or 0x hex
    if (end == text || *end != '\0' || text[0] == '-') {
        return false;
    }
    window = value;
    return true;
}

HostOptions ParseHostOptions(int argc, char** argv)
{
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-root" || arg == "--root") {
            options.hosted = options.root = true;
        } else if (arg == "-window-id" || arg == "--window-id") {
            options.hosted = true;
            if (i + 1 >= argc || !ParseWindowNumber(argv[++i], options.window)) {
                options.badWindow = true;
            }
        } else if (arg == "--draw-for-lock") {
            // Started by the locker (mosaira-locker), never by hand.
            options.hosted = options.forLock = true;
            if (i + 1 >= argc || !ParseWindowNumber(argv[++i], options.window)) {
                options.badWindow = true;
            }
        } else if (arg == "-window" || arg == "--window") {
            options.standalone = true;
        }
    }
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (daemonWindow != nullptr && daemonWindow[0] != '\0' && (argc == 1 || options.root)) {
        std::uint64_t window = 0;
        if (ParseWindowNumber(daemonWindow, window)) {
            options.hosted = true;
            options.root = false;
            if (options.window == 0) {
                options.window = window;
            }
        }
    }
    return options;
}

// Hosted by the X11 screen-saver daemon, or in a window of its own: the
// reveal cycle, or the preview rain when there is no photo to show.
int RunHostedOrStandalone(const HostOptions& options, const RunOptions& run)
{
    if (options.badWindow) {
        std::fputs("mosaira: -window-id needs a window number (decimal or 0x hex)\n", stderr);
        return 2;
    }
    std::string error;
    std::unique_ptr<WindowSession> session = WindowSession::Open(error);
    if (!session) {
        return WindowFailure(error, false);
    }
    auto engine = std::make_unique<RainEngine>();
    FillCatalogue(*engine, run);
    const int engineMode = engine->imageCatalogue.Count() == 0 ? kModePreview : kModeSaver;
    if (engineMode == kModePreview) {
        std::fputs("mosaira: no photos in the image folder; showing the preview rain\n", stderr);
    }
    const WindowKind kind = options.standalone && !options.hosted ? WindowKind::Standalone : WindowKind::Hosted;
    const std::uint64_t window = options.window != 0 ? options.window : session->Root();
    SaverRun saverRun;
    saverRun.tickMs = run.tickMs;
    std::unique_ptr<LockerLink> locker;
    if (options.forLock) {
        locker = LockerLink::Open();
        if (!locker) {
            std::fputs("mosaira: --draw-for-lock is for the locker's drawing process only\n", stderr);
            return 2;
        }
        saverRun.locker = locker.get();
    }
    int exitCode = 0;
    if (!RunSaverWindow(*session, *engine, kind, engineMode, window, error, exitCode, saverRun)) {
        // Hosted, the daemon owns the screen: no dialog, just the report.
        return WindowFailure(error, kind == WindowKind::Standalone);
    }
    return exitCode;
}

}  // namespace

int RunMosaira(int argc, char** argv)
{
    OpenStandardStreams();
    // "render" with its options before or after it; it needs no display.
    std::vector<char*> renderArguments;
    if (FindRenderCommand(argc, argv, renderArguments)) {
        SetCommandLine(argc, argv);
        return RunRenderCommand(static_cast<int>(renderArguments.size()), renderArguments.data());
    }
    // The options come out first: a folder's name could hold a switch.
    RunOptions run;
    std::vector<char*> rest;
    std::string problem;
    if (!ParseRunOptions(argc, argv, run, rest, problem)) {
        std::fprintf(stderr, "mosaira: %s\n", problem.c_str());
        return 2;
    }
    argc = static_cast<int>(rest.size()) - 1;
    argv = rest.data();
    SetCommandLine(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
        return RunListCommand(argc - 1, argv + 1, run);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(kVersion, stdout);
        return 0;
    }
    const HostOptions host = ParseHostOptions(argc, argv);
    if (host.hosted || host.standalone) {
        return RunHostedOrStandalone(host, run);
    }

    // The desktop's way: a single instance, then the mode switch.
    std::string error;
    std::unique_ptr<WindowSession> session = WindowSession::Open(error);
    ModeSwitch mode;
    if (!session) {
        if (!ParseModeSwitch(ArgumentText().c_str(), mode)) {
            return 0;
        }
        return WindowFailure(error, false);
    }
    if (session->WindowOfClassExists(kWindowClass)) {
        return 0;
    }
    if (!ParseModeSwitch(ArgumentText().c_str(), mode)) {
        return 0;
    }
    auto engine = std::make_unique<RainEngine>();
    FillCatalogue(*engine, run);
    if (engine->imageCatalogue.Count() == 0) {
        if (run.folderGiven && (mode.saverMode == kModePreview || mode.saverMode == kModeSaver)) {
            return NoPhotosInFolder(run);
        }
        mode.saverMode = kModeConfigure;
    }
    switch (mode.saverMode) {
    case kModeConfigure:
        // The dialog is a window of the system's class too: the session's
        // own connection is closed first so the test above stays true.
        session.reset();
        if (!RunConfiguration()) {
            std::fputs("mosaira: the configuration dialog needs a display\n", stderr);
            return 1;
        }
        return 0;
    case kModeChangePassword:
        session.reset();
        ChangePassword();
        return 0;
    default:
        break;
    }
    const std::uint64_t hostWindow = mode.hostWindow != 0 ? mode.hostWindow : session->ForegroundWindow();
    const WindowKind kind = mode.saverMode == kModePreview ? WindowKind::Preview : WindowKind::Saver;
    SaverRun saverRun;
    saverRun.tickMs = run.tickMs;
    saverRun.options = run.given;
    int exitCode = 0;
    if (!RunSaverWindow(*session, *engine, kind, mode.saverMode, hostWindow, error, exitCode, saverRun)) {
        return WindowFailure(error, true);
    }
    return exitCode;
}
