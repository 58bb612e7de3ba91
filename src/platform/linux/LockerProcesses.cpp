// The locker and its drawing process on Linux: exec of mosaira-locker, a
// fork and exec of the drawing process with a pipe each way, and the
// drawing process's end of them.
#include "platform/LockerProcesses.h"

#include "platform/linux/ProgramFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MOSAIRA_LOCKER_DIR
#define MOSAIRA_LOCKER_DIR "/usr/local/libexec/mosaira"
#endif

namespace {

constexpr char kLockerName[] = "mosaira-locker";
constexpr std::size_t kLongestLine = 8192;

std::vector<char*> ArgumentPointers(std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// What a process started from the locker must not inherit: the locker's
// ignored signals, its blocked ones, and every descriptor but the three
// standard ones (the X connection among them).
void ResetForExec()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    syscall(SYS_close_range, 3U, ~0U, 0U);
}

}  // namespace

bool BecomeLocker(const std::vector<std::string>& drawingArguments, std::string& error)
{
    const std::string program = ProgramFile();
    if (program.empty()) {
        error = "the program's own file cannot be found (/proc/self/exe)";
        return false;
    }
    // Beside the program (the build tree), else where it is installed.
    std::vector<std::string> places;
    places.push_back(ProgramFolder() + kLockerName);
    places.push_back(std::string(MOSAIRA_LOCKER_DIR) + "/" + kLockerName);
    for (const std::string& locker : places) {
        struct stat status {};
        if (stat(locker.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || access(locker.c_str(), X_OK) != 0) {
            continue;
        }
        std::vector<std::string> arguments {locker, program};
        arguments.insert(arguments.end(), drawingArguments.begin(), drawingArguments.end());
        std::vector<char*> pointers = ArgumentPointers(arguments);
        // Nothing of this process but the standard streams goes across.
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(locker.c_str(), pointers.data());
        error = locker + ": " + std::strerror(errno);
        return false;
    }
    error = std::string(kLockerName) + " is not installed (looked in " + places[0] + " and " + places[1] + ")";
    return false;
}

// ------------------------------------------------------------ LockerLink

struct LockerLink::State {
    bool gone = false;
    double lastBeat = -1e18;
    std::string pending;
    bool skipping = false;  // inside a line too long to be one of the locker's
};

LockerLink::LockerLink(std::unique_ptr<State> state) : state_(std::move(state)) {}
LockerLink::~LockerLink() = default;

std::unique_ptr<LockerLink> LockerLink::Open()
{
    if (fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK) != 0 ||
        fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK) != 0) {
        return nullptr;
    }
    // A locker gone is seen as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return std::unique_ptr<LockerLink>(new LockerLink(std::make_unique<State>()));
}

void LockerLink::Beat(double nowMs)
{
    State& s = *state_;
    if (s.gone || nowMs - s.lastBeat < kBeatMs) {
        return;
    }
    s.lastBeat = nowMs;
    const char beat = '.';
    if (write(1, &beat, 1) < 0 && errno == EPIPE) {
        s.gone = true;
    }
}

bool LockerLink::Latest(std::string& line)
{
    State& s = *state_;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n == 0) {
            s.gone = true;
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            s.gone = s.gone || errno != EAGAIN;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                if (!s.skipping) {
                    line = s.pending;
                }
                s.pending.clear();
                s.skipping = false;
            } else if (s.pending.size() >= kLongestLine) {
                s.pending.clear();
                s.skipping = true;
            } else if (!s.skipping) {
                s.pending += buffer[i];
            }
        }
    }
    return !s.gone;
}

// -------------------------------------------------------- DrawingProcess

struct DrawingProcess::State {
    std::vector<std::string> command;
    pid_t pid = -1;
    std::uint64_t window = 0;
    int toChild = -1;
    int fromChild = -1;
    double started = 0;
    double lastSign = 0;
    double nextStart = 0;  // 0: at once
    double pause = kFirstPauseMs;
    int starts = 0;
    std::string line;
    bool told = false;

    void CloseDescriptors()
    {
        for (int* fd : {&toChild, &fromChild}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    // The process ended (or was killed) at now. One that failed is
    // followed after the pause, which grows unless it ran long enough to be
    // healthy; one whose window was replaced, as soon as a first pause
    // after its start allows (a client that destroys the cover again and
    // again starts no more than four a second).
    void Ended(double now, bool failed)
    {
        CloseDescriptors();
        pid = -1;
        if (!failed) {
            nextStart = std::max(now, started + kFirstPauseMs);
            return;
        }
        pause = now - started >= kHealthyRunMs ? kFirstPauseMs : pause;
        nextStart = now + pause;
        pause = std::min(pause * 2, kLongestPauseMs);
    }

    void Kill(double now, bool failed)
    {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        Ended(now, failed);
    }

    void Start(double now, std::uint64_t into)
    {
        int down[2] = {-1, -1};
        int up[2] = {-1, -1};
        if (pipe2(down, O_CLOEXEC) != 0) {
            nextStart = now + pause;
            return;
        }
        if (pipe2(up, O_CLOEXEC) != 0) {
            close(down[0]);
            close(down[1]);
            nextStart = now + pause;
            return;
        }
        std::vector<std::string> arguments = command;
        arguments.push_back("--draw-for-lock");
        arguments.push_back(std::to_string(into));
        std::vector<char*> pointers = ArgumentPointers(arguments);
        const pid_t locker = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // Ends with the locker, whatever ends it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != locker) {
                _exit(127);
            }
            dup2(down[0], 0);
            dup2(up[1], 1);
            ResetForExec();
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(down[0]);
        close(up[1]);
        if (child < 0) {
            close(down[1]);
            close(up[0]);
            nextStart = now + pause;
            return;
        }
        fcntl(down[1], F_SETFL, O_NONBLOCK);
        fcntl(up[0], F_SETFL, O_NONBLOCK);
        pid = child;
        window = into;
        toChild = down[1];
        fromChild = up[0];
        started = lastSign = now;
        ++starts;
        told = false;
    }

    // Signs of life: any byte; the end of the pipe is the process ending.
    // A bounded number of reads a look, so that a process (or anyone who
    // writes down its pipe) that writes without end cannot hold the locker.
    bool ReadSigns(double now)
    {
        char buffer[256];
        for (int reads = 0; reads < 64; ++reads) {
            const ssize_t n = read(fromChild, buffer, sizeof buffer);
            if (n > 0) {
                lastSign = now;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n < 0 && errno == EAGAIN;
        }
        return true;
    }

    void SendLine()
    {
        if (told || toChild < 0 || line.empty()) {
            return;
        }
        // At most PIPE_BUF bytes go in one piece or not at all: a process
        // that reads nothing leaves the line to be sent again later.
        const ssize_t n = write(toChild, line.data(), line.size());
        told = n == static_cast<ssize_t>(line.size());
    }
};

DrawingProcess::DrawingProcess(std::vector<std::string> command) : state_(std::make_unique<State>())
{
    state_->command = std::move(command);
}

DrawingProcess::~DrawingProcess()
{
    if (state_->pid > 0) {
        state_->Kill(0, false);
    }
    state_->CloseDescriptors();
}

void DrawingProcess::Supervise(double nowMs, std::uint64_t window)
{
    State& s = *state_;
    if (s.pid > 0) {
        int status = 0;
        const pid_t ended = waitpid(s.pid, &status, WNOHANG);
        const bool pipeOpen = s.ReadSigns(nowMs);
        // A process whose window was replaced did not fail: it ends (or
        // is ended) because it draws into a window that is gone.
        const bool replaced = s.window != window;
        if (ended == s.pid) {
            s.Ended(nowMs, !replaced);
        } else if (replaced) {
            s.Kill(nowMs, false);
        } else if (!pipeOpen || nowMs - s.lastSign > kSilentMs) {
            s.Kill(nowMs, true);
        }
    }
    if (s.pid <= 0 && window != 0 && nowMs >= s.nextStart && !s.command.empty()) {
        s.Start(nowMs, window);
    }
    s.SendLine();
}

void DrawingProcess::Tell(const std::string& line)
{
    State& s = *state_;
    s.line = line.size() <= 4096 ? line : std::string();
    s.told = false;
    s.SendLine();
}

int DrawingProcess::Starts() const
{
    return state_->starts;
}

int DrawingProcess::RunningId() const
{
    return state_->pid > 0 ? state_->pid : 0;
}
