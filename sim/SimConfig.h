#pragma once
#include <string>
#include <string_view>

#include "sim/SimModem.h"

// The simulated modem's state and faults from key=value settings: a state file (one setting a
// line, blank lines and lines starting with '#' ignored) and command-line options.
// sim/README.md lists the keys.
namespace SimConfig {

// One setting. baseDir resolves relative file names (caster tables). False, with the reason
// in error, for an unknown key or a value that does not fit it; nothing changes then.
bool Apply(ModemState& state, SimFaults& faults, std::string_view key, std::string_view value,
           const std::string& baseDir, std::string& error);

// "key=value".
bool ApplyAssignment(ModemState& state, SimFaults& faults, std::string_view assignment, const std::string& baseDir,
                     std::string& error);

// A whole state file; error names the line that failed.
bool LoadFile(const std::string& path, ModemState& state, SimFaults& faults, std::string& error);

} // namespace SimConfig
