#pragma once
#include <string>
#include <vector>

// COM numbers on Linux: COM n is the link "comN" in the program directory when there is
// one (as Wine does), otherwise the n-th real serial device in a stable order (USB/ACM
// adapters first, then UARTs that really exist).
std::string ComDevicePath(const std::string& programDir, int comNumber); // "" when none
std::vector<std::string> SystemSerialDevices(); // the stable order, for numbering
// SystemSerialDevices over other roots ("/sys/class/tty", "/dev"), so the order can be
// checked on a made-up tree.
std::vector<std::string> SerialDevicesIn(const std::string& sysClassTty, const std::string& devDir);
