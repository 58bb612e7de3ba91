// mosaira-locker: the screen lock that "mosaira /s" becomes when the
// password is on.
#include "lock/Locker.h"

int main(int argc, char** argv)
{
    return RunLocker(argc, argv);
}
