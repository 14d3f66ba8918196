#pragma once

// The program's version, as the main window's title and the support report show it.
inline constexpr const char* kProgramVersion = "3.0.3.5";
