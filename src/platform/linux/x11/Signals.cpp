// Signal handling of the window session: a flag and a byte down a pipe, the
// only things a handler may safely do.
#include "platform/linux/x11/Signals.h"

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace x11 {
namespace {

volatile std::sig_atomic_t stopSignal = 0;
int wakePipe[2] = {-1, -1};

void OnStopSignal(int)
{
    stopSignal = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

// The signals the session changes, and what they did before it opened:
// those that end the loop, and those whose default action would end or stop
// a locked saver from outside (a write to a closed stderr raises SIGPIPE).
// The fault signals are among them: ignored, one that another process sends
// does nothing, while a real fault of the process still ends it (the kernel
// does not let a fault be ignored).
constexpr int kHandledSignals[] = {SIGTERM, SIGINT,  SIGQUIT, SIGHUP,  SIGTSTP, SIGPIPE, SIGUSR1,
                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGXCPU, SIGXFSZ,
                                   SIGTTIN, SIGTTOU, SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,  SIGILL,
                                   SIGTRAP, SIGSYS};
struct sigaction savedActions[std::size(kHandledSignals)];
bool actionsSaved = false;

}  // namespace

void OpenWakePipe()
{
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
}

int WakeFd()
{
    return wakePipe[0];
}

void DrainWake()
{
    char drain[16];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

void SetSignalActions(bool locked)
{
    if (!actionsSaved) {
        for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
            sigaction(kHandledSignals[i], nullptr, &savedActions[i]);
        }
        actionsSaved = true;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
        const int signal = kHandledSignals[i];
        if (signal == SIGTERM || (signal == SIGINT && !locked)) {
            sigaction(signal, &stop, nullptr);
        } else if (locked) {
            sigaction(signal, &ignore, nullptr);
        } else {
            sigaction(signal, &savedActions[i], nullptr);
        }
    }
}

void RestoreSignalActions()
{
    if (!actionsSaved) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
        sigaction(kHandledSignals[i], &savedActions[i], nullptr);
    }
}

bool StopSignalled()
{
    return stopSignal != 0;
}

}  // namespace x11
