#pragma once
#include <string>

// Where telvarion.cfg, ntripcfg.txt and the comN links live: the executable's directory
// when it is writable, otherwise $XDG_CONFIG_HOME/telvarionpc (created on demand).
std::string DefaultProgramDir();
// Joins the program directory and a file name.
std::string ProgramFile(const std::string& dir, const std::string& name);
// Writes data to path through a temporary file renamed over it, so a crash never leaves a
// truncated file. False when the directory refuses it.
bool WriteFileAtomic(const std::string& path, const std::string& data);
// Reads a whole file; false when it cannot be, with the errno in *error when asked (ENOENT: no
// such file; EISDIR: a directory).
bool ReadWholeFile(const std::string& path, std::string& out, int* error = nullptr);
