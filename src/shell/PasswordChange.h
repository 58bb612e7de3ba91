// Changing the saver password (mode 3): PAM's password change for the real
// user and the service "mosaira", its prompts asked in small dialogs.
#pragma once

void ChangePassword();
