// The close check without a password service: closing is always allowed.
#include "shell/PasswordCheck.h"

int CheckClosePassword()
{
    return 0;
}
