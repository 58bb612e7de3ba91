/* pam_wrapper for a program under test, set up one process at a time.
 *
 * Preload this module instead of libpam_wrapper.so. pam_wrapper 1.1.4 reads
 * no variable that moves its runtime folder: it picks /tmp/pam.<letter> by
 * looking for a name that does not exist yet and then making it, and it goes
 * on when that mkdir fails. Programs that set it up at the same moment (at
 * load time when PAM_WRAPPER_SERVICE_DIR is already set, else at their first
 * pam_start) end up in one folder, copy their service files over each
 * other's, and the first to end removes the folder under the rest. Here both
 * moments run under an exclusive lock on one file of the machine, so the
 * look, the mkdir and the pid file that marks the folder as taken are one
 * step for every program loaded this way.
 *
 * The lock is in /tmp, not TMPDIR, because pam_wrapper's folders are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <security/pam_appl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kLockPath[] = "/tmp/mosaira-pam_wrapper.lock";

typedef int (*PamStart)(const char*, const char*, const struct pam_conv*, pam_handle_t**);
static PamStart wrappedPamStart;

static void Fail(const char* what, const char* why)
{
    fprintf(stderr, "pam_wrapper_loader: %s: %s\n", what, why);
    _exit(1);
}

/* The lock file is made readable for everybody: a lock taken on a
 * descriptor open for reading is as exclusive, so users share one file. */
static int Lock(void)
{
    int fd = open(kLockPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(kLockPath, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);
        }
    }
    if (fd < 0) {
        Fail(kLockPath, "cannot open the lock file");
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Fail(kLockPath, "cannot take the lock");
        }
    }
    return fd;
}

static void Unlock(int fd)
{
    close(fd);
}

__attribute__((constructor)) static void LoadPamWrapper(void)
{
    const int lock = Lock();
    /* Global, so that libpam's modules and the program's own lookups find
     * pam_wrapper's functions before libpam's, as with a preload. */
    void* wrapper = dlopen("libpam_wrapper.so", RTLD_NOW | RTLD_GLOBAL);
    if (wrapper == NULL) {
        Fail("libpam_wrapper.so", dlerror());
    }
    wrappedPamStart = (PamStart)dlsym(wrapper, "pam_start");
    if (wrappedPamStart == NULL) {
        Fail("pam_start", dlerror());
    }
    Unlock(lock);
}

int pam_start(const char* service, const char* user, const struct pam_conv* conversation, pam_handle_t** handle)
{
    const int lock = Lock();
    const int result = wrappedPamStart(service, user, conversation, handle);
    Unlock(lock);
    return result;
}
