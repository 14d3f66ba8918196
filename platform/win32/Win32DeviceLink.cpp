#include "platform/DeviceLink.h"

// Windows names serial devices only by COM number, so there is no device to link: the tools
// say so and the user gives --port COMn.
bool DeviceLink::Make(const std::string&) { return false; }

DeviceLink::~DeviceLink() = default;
