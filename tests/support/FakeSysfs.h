#pragma once
// A made-up sysfs with USB serial adapters, and a memory line whose COM ports are those
// adapters, described from it as the real port describes /dev's devices.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/ComPorts.h"
#include "sim/MemoryPort.h"

struct FakeUsbAdapter {
    const char* tty;     // "ttyUSB0"
    const char* usbPath; // the USB device under devices/, "usb1/1-2"
    const char* iface;   // the tty's device below it, "1-2:1.0/ttyUSB0"
    const char* idVendor;
    const char* idProduct;
    const char* manufacturer; // nullptr: none
    const char* product;      // nullptr: none
};

// Adds the adapter under sysRoot: class/tty/<tty>/device -> devices/<usbPath>/<iface>, and
// the USB device's attributes as the kernel writes them.
inline void AddFakeUsbAdapter(const std::string& sysRoot, const FakeUsbAdapter& a)
{
    namespace fs = std::filesystem;
    const std::string usb = sysRoot + "/devices/" + a.usbPath;
    const std::string device = usb + "/" + a.iface;
    const std::string entry = sysRoot + "/class/tty/" + a.tty;
    fs::create_directories(device);
    fs::create_directories(entry);
    fs::create_symlink(device, entry + "/device");
    auto attr = [&](const char* name, const char* value) {
        if (value) std::ofstream(usb + "/" + name) << value << "\n";
    };
    attr("idVendor", a.idVendor);
    attr("idProduct", a.idProduct);
    attr("manufacturer", a.manufacturer);
    attr("product", a.product);
}

// COM n is /dev/<tty> for the ttys given; others are the memory line's own.
class DescribedPort : public MemoryPort
{
  public:
    DescribedPort(VirtualClock& clock, std::string sysRoot, std::map<int, std::string> ttys)
        : MemoryPort(clock), sys_(std::move(sysRoot)), ttys_(std::move(ttys))
    {
    }
    std::string DeviceName(int com) override
    {
        const auto it = ttys_.find(com);
        return it == ttys_.end() ? MemoryPort::DeviceName(com) : "/dev/" + it->second;
    }
    std::string DeviceDescription(int com) override
    {
        const auto it = ttys_.find(com);
        return it == ttys_.end() ? "" : SerialDeviceDescription(sys_, it->second);
    }

  private:
    std::string sys_;
    std::map<int, std::string> ttys_;
};
