#pragma once
#include <string>
#include <vector>

// The arguments after the program's name, as UTF-8 like every string of the program. On
// Windows they come from the wide command line, since argv there is in the ANSI code page,
// which cannot hold every folder name; the console is also set to show UTF-8 there.
std::vector<std::string> ProgramArguments(int argc, char** argv);
