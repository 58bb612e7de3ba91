// The process's Xlib error handlers.
#include "platform/linux/x11/XErrors.h"

#include <X11/Xlib.h>

#include <unistd.h>

namespace x11 {
namespace {

constexpr int kConnectionLostExit = 1;

// Never reset: callers compare two readings, so the total itself means nothing.
int trappedErrors = 0;

int OnConnectionLost(Display*)
{
    static const char message[] = "mosaira: the connection to the X display was lost\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    // Skips exit handlers and static destructors, which might use the dead connection; Xlib would
    // end the process anyway if this handler returned.
    _exit(kConnectionLostExit);
}

int TrapError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

}  // namespace

void InstallErrorHandlers()
{
    XSetErrorHandler(TrapError);
    XSetIOErrorHandler(OnConnectionLost);
}

int TrappedErrors()
{
    return trappedErrors;
}

}  // namespace x11
