#pragma once
#include <string>

// A device path made into COM 1 of a private program directory, for tools that are given a
// device rather than a COM number. Gone with the object.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink();
    bool Make(const std::string& device); // false when the device cannot be used so
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};
