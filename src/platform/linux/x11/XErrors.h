// X errors and a lost connection. Errors from a shared-memory attach that a
// remote server refuses, or from a window another client has just
// destroyed, are counted rather than ending the process; a lost connection
// ends it with exit code 1 and a message, since whoever started the saver
// must know that it did not close.
#pragma once

namespace x11 {

void InstallErrorHandlers();
// The errors trapped so far: compare before and after a request (after an
// XSync) to learn whether it failed.
int TrappedErrors();

}  // namespace x11
