#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Tells when serial devices come and go: a tty node in a device directory ("/dev") or a comN
// link in a program directory appears, disappears or changes its owner or mode (on Windows:
// the system says a COM port came or went; the directories are not used there). The watch
// sleeps until something happens; nothing wakes it on a timer.
class DeviceWatch
{
  public:
    // Stops the watch and joins its thread: onChange is not running and never runs again.
    virtual ~DeviceWatch() = default;

    // onChange runs on the watch's own thread, once for each batch of changes read together.
    // Directories that do not exist are left out; nullptr when nothing can be watched.
    static std::unique_ptr<DeviceWatch> Start(const std::vector<std::string>& dirs,
                                              std::function<void()> onChange);
};
