// The headless renderer: the picture the saver's reveal cycle leaves once
// every cell is shown, for a one-photo catalogue and a fixed seed, so that
// the same input always gives the same picture, on any number of threads.
#include "shell/RenderCommand.h"

#include "imagefiles/PhotoFormats.h"
#include "imagefiles/PictureLimits.h"
#include "imagefiles/PngWriter.h"
#include "platform/FileAccess.h"
#include "platform/TextEncoding.h"
#include "rain/FrameDriver.h"
#include "rain/MosaicRender.h"
#include "support/WorkerThreads.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr std::uint32_t kDefaultSeed = 1;
constexpr long kMaxWindowSide = 32767;  // the window size is two signed 16-bit values

// The cells a thread of the default count has to match at least.
constexpr std::int64_t kCellsPerThread = 1200;

const char kUsage[] = "usage: mosaira render [--fit] [--size WxH] [--seed N] [--threads N] PHOTO OUTPUT.png\n";

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "mosaira render: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int Failure(const std::string& message)
{
    std::fprintf(stderr, "mosaira render: %s\n", message.c_str());
    return 1;
}

bool ParseSize(const char* text, int& width, int& height)
{
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X') || errno != 0) {
        return false;
    }
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || errno != 0 || w < 1 || h < 1 || w > kMaxWindowSide ||
        h > kMaxWindowSide || !(text[0] >= '0' && text[0] <= '9') || !(second[0] >= '0' && second[0] <= '9')) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool ParseSeed(const char* text, std::uint32_t& seed)
{
    if (!(text[0] >= '0' && text[0] <= '9')) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || value > UINT32_MAX) {
        return false;
    }
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// Why the photo cannot be opened as a file at all, or an empty text.
std::string FileProblem(const char* utf8Path)
{
    std::string error;
    switch (LookAtPath(utf8Path, error)) {
    case PathKind::Missing:
    case PathKind::UnreadableFile:
        return error;
    case PathKind::Folder:
    case PathKind::Other:
        return "not a regular file";
    case PathKind::ReadableFile:
        break;
    }
    return std::string();
}

// Why a photo that opens could not be shown: the reason the saver's load
// tick keeps to itself.
std::string LoadProblem(const std::string& sjisPath)
{
    std::FILE* file = OpenFileForReading(sjisPath.c_str());
    if (file == nullptr) {
        return "could not be opened";
    }
    const PhotoFormat format = PhotoFormatOfFile(file, sjisPath.c_str());
    std::int32_t width = 0, height = 0;
    const bool sized = format != PhotoFormat::Unknown && ReadPhotoSize(file, format, width, height);
    std::fclose(file);
    const std::string name = PhotoFormatName(format);
    if (format == PhotoFormat::Unknown) {
        return "not a photo in a format Mosaira reads (JPEG, PNG, BMP, GIF, TIFF, WebP, HEIF, AVIF, JPEG XL)";
    }
    if (!PhotoFormatDecodable(format)) {
        return "this system has no " + name + " decoder";
    }
    if (sized && !PictureSizeAllowed(width, height)) {
        return "too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (at most 64 million)";
    }
    return "cannot be decoded as " + PhotoFormatWithArticle(format) + " picture (damaged, cut short, or a kind of " + name +
           " Mosaira does not read)";
}

// Writes the mosaic to a temporary file beside the output and renames it
// into place, so that no partial output is ever left.
std::string WritePicture(const MosaicPicture& picture, const std::string& output)
{
    std::string temporary;
    std::string error;
    std::FILE* file = BeginOutputFile(output, temporary, error);
    if (file == nullptr) {
        return error;
    }
    // No fsync: the rename alone keeps a partial picture from ever taking
    // the output's name, and forcing the data to the disk would cost more
    // than the whole render; a picture is written the way image converters
    // write theirs.
    const bool written = picture.Write(file) != 0;
    if (!FinishOutputFile(file, temporary, output, written, error)) {
        return error.empty() ? "the picture could not be written" : error;
    }
    return std::string();
}

// Options whose value is the next argument: render's own, the run options
// and the host's window number. An option is any argument of two or more
// characters that begins with '-', as the command itself takes them.
bool TakesNextArgument(const char* arg)
{
    static const char* const kNames[] = {"--size", "--seed", "--threads", "--tick", "--folder", "-window-id",
                                         "--window-id"};
    for (const char* name : kNames) {
        if (std::strcmp(arg, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindRenderCommand(int argc, char** argv, std::vector<char*>& arguments)
{
    arguments.clear();
    int at = 1;
    while (at < argc && argv[at][0] == '-' && argv[at][1] != '\0') {
        at += TakesNextArgument(argv[at]) ? 2 : 1;
    }
    if (at >= argc || std::strcmp(argv[at], "render") != 0) {
        return false;
    }
    arguments.assign(argv + 1, argv + at);
    arguments.insert(arguments.end(), argv + at + 1, argv + argc);
    return true;
}

int RunRenderCommand(int argc, char** argv)
{
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    std::uint32_t seed = kDefaultSeed;
    bool fit = false;
    int threads = 0;
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fit") {
            fit = true;
        } else if (arg == "--size" || arg == "--seed" || arg == "--threads") {
            if (i + 1 >= argc) {
                return UsageError(arg + " needs a value");
            }
            const char* value = argv[++i];
            if (arg == "--size" && !ParseSize(value, width, height)) {
                return UsageError("bad size '" + std::string(value) + "': give WIDTHxHEIGHT, each 1 to 32767");
            }
            if (arg == "--seed" && !ParseSeed(value, seed)) {
                return UsageError("bad seed '" + std::string(value) + "': give a whole number from 0 to 4294967295");
            }
            if (arg == "--threads" && !ParseThreadCount(value, threads)) {
                return UsageError("bad thread count '" + std::string(value) + "': give a whole number from 1 to " +
                                  std::to_string(kMaxWorkerThreads));
            }
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            return UsageError("too many arguments");
        }
    }
    if (pathCount != 2) {
        return UsageError("give a photo and an output file");
    }
    // Without --threads: MOSAIRA_THREADS, or every core the process may use
    // but no more than the picture's cells keep busy: threads beyond that
    // cost their start and wake-ups and find little to do.
    if (threads == 0) {
        const bool chosen = std::getenv("MOSAIRA_THREADS") != nullptr;
        std::string error;
        if (!DefaultThreadCount(threads, error)) {
            return UsageError(error);
        }
        if (!chosen) {
            threads = ThreadsForItems(threads, std::int64_t{CellColumns(width)} * CellRows(height), kCellsPerThread);
        }
    }
    SetWorkerThreads(threads);
    const char* photoPath = paths[0];
    const std::string output = paths[1];

    std::string sjisPath;
    // A name that does not come back the same from Shift-JIS would name
    // another file (the wave dash becomes the full-width tilde).
    if (!Utf8ToSjisExact(photoPath, sjisPath)) {
        return Failure(std::string(photoPath) + ": the name has characters that Mosaira's paths cannot hold");
    }
    const std::string problem = FileProblem(photoPath);
    if (!problem.empty()) {
        return Failure(std::string(photoPath) + ": " + problem);
    }


    MosaicRequest request;
    request.sjisPath = sjisPath.c_str();
    request.width = width;
    request.height = height;
    request.seed = seed;
    request.fit = fit;
    MosaicPicture picture;
    switch (picture.Prepare(request)) {
    case MosaicOutcome::PhotoUnreadable:
        return Failure(std::string(photoPath) + ": " + LoadProblem(sjisPath));
    case MosaicOutcome::NoMemory:
        return Failure("out of memory for a " + std::to_string(width) + "x" + std::to_string(height) + " picture");
    case MosaicOutcome::Written:
    case MosaicOutcome::WriteFailed:
        break;
    }
    const std::string writeProblem = WritePicture(picture, output);
    if (!writeProblem.empty()) {
        return Failure(output + ": " + writeProblem);
    }
    return 0;
}
