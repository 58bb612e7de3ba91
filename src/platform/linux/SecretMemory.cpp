// prctl, setrlimit and mlock behind the password's protection.
#include "platform/SecretMemory.h"

#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

void KeepSecretsOutOfDumps()
{
    const rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// False means the pages may still be swapped out; the memory itself remains usable.
bool LockSecretMemory(void* bytes, std::size_t size)
{
    return mlock(bytes, size) == 0;
}

void WipeBytes(void* bytes, std::size_t size)
{
    explicit_bzero(bytes, size);
}

void WipeSecretMemory(void* bytes, std::size_t size)
{
    // Wiping comes before unlocking, since an unlocked page could reach swap with the secret still
    // in it.
    explicit_bzero(bytes, size);
    munlock(bytes, size);
}
