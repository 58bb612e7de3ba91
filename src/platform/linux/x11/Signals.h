// The signals a window session handles: SIGTERM (and, unless the screen is
// locked, SIGINT) ends the event loop, and wakes it through a pipe that the
// loop polls beside the display's connection; a locked session ignores
// SIGINT, SIGQUIT, SIGHUP, SIGTSTP and every other signal whose default
// action ends or stops a process but the ones a crash raises (SIGPIPE,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGXCPU, SIGXFSZ,
// SIGTTIN, SIGTTOU).
#pragma once

namespace x11 {

// Opens the wake pipe once per process.
void OpenWakePipe();
// The pipe's end the loop polls; -1 when there is none.
int WakeFd();
// Empties the pipe after the loop woke.
void DrainWake();
// Sets what the handled signals do, remembering, the first time, what they
// did before.
void SetSignalActions(bool locked);
// Gives the handled signals back what they did before the first
// SetSignalActions.
void RestoreSignalActions();
// Whether a signal that ends the loop arrived.
bool StopSignalled();

}  // namespace x11
