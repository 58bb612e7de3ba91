// Keeping a password out of reach on Windows: the buffer is locked into the
// working set while it lives and wiped with SecureZeroMemory, which the
// compiler may not leave out.
#include "platform/SecretMemory.h"

#include <windows.h>

void KeepSecretsOutOfDumps()
{
    // Windows writes no core file of its own accord; error reporting is
    // told not to show its dialog (which could offer a dump) for this
    // process.
    SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX);
}

bool LockSecretMemory(void* bytes, std::size_t size)
{
    return VirtualLock(bytes, size) != 0;
}

void WipeBytes(void* bytes, std::size_t size)
{
    SecureZeroMemory(bytes, size);
}

void WipeSecretMemory(void* bytes, std::size_t size)
{
    SecureZeroMemory(bytes, size);
    VirtualUnlock(bytes, size);
}
