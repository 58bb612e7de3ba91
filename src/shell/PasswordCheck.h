// Whether the full-screen saver may close: 0 it may, 1 it must stay.
#pragma once

// The password check over the desktop's password service. Until the saver
// can ask for a password it never keeps the saver running.
int CheckClosePassword();
