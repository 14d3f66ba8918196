#include "platform/DeviceWatch.h"

// Not watched on Windows yet: the COM list is filled where it was before hot-plug came (at
// the start, and when a connection fails). nullptr is the documented "nothing can be watched".
std::unique_ptr<DeviceWatch> DeviceWatch::Start(const std::vector<std::string>&,
                                                std::function<void()>)
{
    return nullptr;
}
