#pragma once
#include <string>

// "Linux 6.1.0-18-amd64 #1 SMP ... x86_64" and, when /etc/os-release names it, the
// distribution ("Debian GNU/Linux 12 (bookworm)"): what a support reader asks first.
std::string OsDescription();
