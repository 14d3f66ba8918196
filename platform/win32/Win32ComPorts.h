#pragma once
#include <string>

// The device name the registry's list of serial ports gives COM n ("\Device\Serial0",
// "\Device\VCP0"); empty when the port is not in the list.
std::string RegistryComDescription(int comNumber);
