// What a leak check counts: this process's open file descriptors on Linux,
// its kernel handles on Windows (each platform's own, linux/ and win32/).
#pragma once

int OpenDescriptorCount();
