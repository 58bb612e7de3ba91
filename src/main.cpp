// The mosaira program.
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    return RunMosaira(argc, argv);
}
