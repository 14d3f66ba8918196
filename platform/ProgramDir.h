#pragma once
#include <sys/types.h>

#include <string>

// Where telvarion.cfg, ntripcfg.txt and the comN links live: the executable's directory
// when it is writable, otherwise ConfigProgramDir().
std::string DefaultProgramDir();
// The same choice for an executable in exeDir.
std::string ProgramDirFor(const std::string& exeDir);
// $XDG_CONFIG_HOME/telvarionpc, or ~/.config/telvarionpc; what it creates is 0700, as the
// files in it may hold passwords.
std::string ConfigProgramDir();
// Joins the program directory and a file name.
std::string ProgramFile(const std::string& dir, const std::string& name);
// Writes data to path through a temporary file renamed over it, so a crash never leaves a
// truncated file. A new file gets `mode` less the umask; a file replaced keeps its mode less
// whatever `mode` does not allow. False when the directory refuses it.
bool WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode = 0666);
// Creates an empty file with `mode` less the umask; false when anything is there already.
bool CreateEmptyFile(const std::string& path, mode_t mode);
// Reads a whole file; false when it cannot be, with the errno in *error when asked (ENOENT: no
// such file; EISDIR: a directory).
bool ReadWholeFile(const std::string& path, std::string& out, int* error = nullptr);
