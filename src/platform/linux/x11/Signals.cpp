// Signal handling of the window session: a flag and a byte down a pipe, the
// only things a handler may safely do.
#include "platform/linux/x11/Signals.h"

#include <csignal>
#include <fcntl.h>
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
// SIGTERM and SIGINT, which end the loop, and, for a locked saver, every
// other signal whose default action would end or stop it from outside: a
// write to a closed stderr raises SIGPIPE, and any process of the user may
// send SIGUSR1, SIGPWR or a real-time signal. The fault signals are among
// them: ignored, one that another process sends does nothing, while a real
// fault of the process still ends it (the kernel does not let a fault be
// ignored). SIGKILL and SIGSTOP cannot be caught; SIGCHLD, SIGCONT,
// SIGWINCH and SIGURG end or stop nothing, and SIGCHLD must stay as it is
// for the processes the locker waits for.
bool Handled(int signal)
{
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGWINCH:
    case SIGURG:
        return false;
    default:
        return true;
    }
}

struct sigaction savedActions[NSIG];
bool saved[NSIG] = {};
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
        for (int signal = 1; signal < NSIG && signal <= SIGRTMAX; ++signal) {
            // The C library keeps some real-time signals for itself and
            // refuses them.
            saved[signal] = Handled(signal) && sigaction(signal, nullptr, &savedActions[signal]) == 0;
        }
        actionsSaved = true;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!saved[signal]) {
            continue;
        }
        if (signal == SIGTERM || (signal == SIGINT && !locked)) {
            sigaction(signal, &stop, nullptr);
        } else if (locked) {
            sigaction(signal, &ignore, nullptr);
        } else {
            sigaction(signal, &savedActions[signal], nullptr);
        }
    }
}

void RestoreSignalActions()
{
    if (!actionsSaved) {
        return;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (saved[signal]) {
            sigaction(signal, &savedActions[signal], nullptr);
        }
    }
}

bool StopSignalled()
{
    return stopSignal != 0;
}

}  // namespace x11
