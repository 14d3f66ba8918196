#include "cli/Cli.h"
#include "platform/ProgramArguments.h"

// Hands the program's arguments to RunCli and returns its status as the exit code.
int main(int argc, char** argv)
{
    return RunCli(ProgramArguments(argc, argv));
}
