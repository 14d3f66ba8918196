#include "platform/DeviceLink.h"

#include <stdlib.h>
#include <unistd.h>

// A link "com1" in a private directory, as Wine maps COM ports.
bool DeviceLink::Make(const std::string& device)
{
    char tmpl[] = "/tmp/telvarion-cli-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    return symlink(device.c_str(), (dir_ + "/com1").c_str()) == 0;
}

DeviceLink::~DeviceLink()
{
    if (dir_.empty()) return;
    unlink((dir_ + "/com1").c_str());
    rmdir(dir_.c_str());
}
