// Keeping a password out of reach of other programs of the same user and
// out of swap and core files, as far as the process itself can.
#pragma once

#include <cstddef>

// From now on the process writes no core file and cannot be attached to by
// a debugger of the same user (it is no longer dumpable).
void KeepSecretsOutOfDumps();

// Keeps the bytes in memory (never swapped out); false when the system
// refuses, which leaves them usable all the same.
bool LockSecretMemory(void* bytes, std::size_t size);
// Wipes the bytes and lets them be swapped again.
void WipeSecretMemory(void* bytes, std::size_t size);
// Wipes the bytes, in a way the compiler may not leave out.
void WipeBytes(void* bytes, std::size_t size);
