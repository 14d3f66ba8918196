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

// What a person knows the serial device ttyName by, from sysfs under sysRoot ("/sys"): the
// USB product string ("FT232R USB UART"), led by the maker when the product does not name it
// ("FTDI FT232R USB UART"); the USB ids ("USB 1a86:7523") when the device has no strings; the
// driver's name for a port not on USB ("serial8250"); "" when sysfs knows nothing.
std::string SerialDeviceDescription(const std::string& sysRoot, const std::string& ttyName);
