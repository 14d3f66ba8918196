// Numbering of the machine's serial devices, on a made-up sysfs and /dev.
#include <gtest/gtest.h>

#include <fstream>

#include "TempTree.h"
#include "platform/ComPorts.h"

namespace
{

namespace fs = std::filesystem;

struct TtyEntry {
    const char* name;
    const char* device; // sysfs device directory (relative to the fake root), "" = none
    const char* type;   // contents of the "type" attribute, nullptr = no such file
    bool devNode;       // /dev entry exists
};

// Builds sys/class/tty/<name> with a "device" link and a "type" file, and dev/<name>.
void Build(const TempDir& root, const std::vector<TtyEntry>& entries)
{
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "dev");
    for (const TtyEntry& e : entries) {
        const std::string entry = root / ("sys/class/tty/" + std::string(e.name));
        fs::create_directories(entry);
        if (*e.device) {
            const std::string target = root / ("sys/devices/" + std::string(e.device));
            fs::create_directories(target);
            fs::create_symlink(target, entry + "/device");
        }
        if (e.type) std::ofstream(entry + "/type") << e.type;
        if (e.devNode) std::ofstream(root / ("dev/" + std::string(e.name)));
    }
}

TEST(SerialDevices, AdaptersFirstThenUartsThatExistInNumberOrder)
{
    TempDir root;
    Build(root,
          {
              {"ttyS10", "pnp0/00:0a/tty/ttyS10", "4\n", true},
              {"ttyS0", "pnp0/00:05/tty/ttyS0", "4\n", true},
              {"ttyS1", "platform/serial8250/tty/ttyS1", "0\n", true}, // no chip behind it
              {"ttyS2", "pnp0/00:06/tty/ttyS2", "4\n", true},
              {"ttyS3", "platform/serial8250/tty/ttyS3", nullptr, true}, // cannot be confirmed
              {"ttyUSB1", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB1", nullptr, true},
              {"ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0", nullptr, true},
              {"ttyACM0", "pci0000:00/usb2/2-1/2-1:1.0/tty/ttyACM0", nullptr, true},
              {"ttyXR0", "pci0000:00/usb3/3-1/3-1:1.0/tty/ttyXR0", nullptr,
               true}, // other USB adapter
              {"ttyAMA0", "platform/fe201000.serial/tty/ttyAMA0", "1\n", true},
              {"ttyUSB5", "pci0000:00/usb1/1-5/1-5:1.0/ttyUSB5", nullptr, false}, // no /dev node
              {"tty0", "", nullptr, true},                                        // virtual console
              {"console", "", nullptr, true},
          });
    const std::vector<std::string> expected = {
        root / "dev/ttyUSB0", root / "dev/ttyUSB1", root / "dev/ttyACM0", root / "dev/ttyXR0",
        root / "dev/ttyAMA0", root / "dev/ttyS0",   root / "dev/ttyS2",   root / "dev/ttyS10",
    };
    EXPECT_EQ(SerialDevicesIn(root / "sys/class/tty", root / "dev"), expected);
}

TEST(SerialDevices, DevGlobWhenThereIsNoSysfs)
{
    TempDir root;
    fs::create_directories(root / "dev");
    for (const char* name : {"ttyS0", "ttyACM0", "ttyUSB3", "ttyUSB0", "ttyAMA0", "tty1"})
        std::ofstream(root / ("dev/" + std::string(name)));
    // ttyS0 here is a plain file: no UART answers, so it is left out.
    const std::vector<std::string> expected = {root / "dev/ttyUSB0", root / "dev/ttyUSB3",
                                               root / "dev/ttyACM0"};
    EXPECT_EQ(SerialDevicesIn(root / "no-sysfs", root / "dev"), expected);
}

TEST(SerialDevices, MissingEverythingGivesNoDevice)
{
    TempDir root;
    EXPECT_TRUE(SerialDevicesIn(root / "none", root / "none").empty());
}

} // namespace
