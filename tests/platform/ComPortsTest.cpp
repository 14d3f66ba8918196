// Numbering of the machine's serial devices, on a made-up sysfs and /dev.
#include <gtest/gtest.h>

#include <fstream>

#include "TempTree.h"
#include "platform/ComPorts.h"
#include "platform/SerialPort.h"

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

namespace
{

// A USB device directory under the fake sysfs: the attributes given, each ending in a line
// break as the kernel writes them.
struct UsbAttrs {
    const char* idVendor;
    const char* idProduct;
    const char* manufacturer; // nullptr: the device has no such string
    const char* product;
};

struct DescriptionRow {
    const char* legend;
    const char* tty;
    const char* device; // the tty's device directory under sys/devices; "" = no device link
    const char* usbDir; // the USB device directory under sys/devices; "" = not on USB
    UsbAttrs usb;
    const char* driver; // the device's driver, "" = none
    const char* expected;
    const char* uartType = nullptr; // the tty's "type" attribute, nullptr = none
};

const DescriptionRow kDescriptionRows[] = {
    {"FTDI: the maker leads a product that does not name it", "ttyUSB0",
     "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0", "pci0000:00/0000:00:14.0/usb1/1-2",
     {"0403", "6001", "FTDI", "FT232R USB UART"}, "ftdi_sio", "FTDI FT232R USB UART"},
    {"CP210x", "ttyUSB1", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1",
     "pci0000:00/0000:00:14.0/usb1/1-3",
     {"10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller"}, "cp210x",
     "Silicon Labs CP2102 USB to UART Bridge Controller"},
    {"CH340 without a maker string", "ttyUSB2",
     "pci0000:00/0000:00:14.0/usb1/1-4/1-4.1/1-4.1:1.0/ttyUSB2",
     "pci0000:00/0000:00:14.0/usb1/1-4/1-4.1", {"1a86", "7523", nullptr, "USB Serial"},
     "ch341-uart", "USB Serial"},
    {"ACM: a product that names its maker stands alone", "ttyACM0",
     "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", "pci0000:00/0000:00:14.0/usb2/2-1",
     {"1546", "01a9", "u-blox AG - www.u-blox.com", "u-blox GNSS receiver"}, "cdc_acm",
     "u-blox GNSS receiver"},
    {"a real UART: its type", "ttyS0", "pnp0/00:05/00:05:0/00:05:0.0", "", {}, "port",
     "16550A UART", "4"},
    {"a port of unknown type: the driver above serial-core's layers", "ttyS1",
     "platform/serial8250/serial8250:0/serial8250:0.1", "", {}, "port", "serial8250"},
    {"a USB device without strings: its ids", "ttyUSB3",
     "pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0/ttyUSB3", "pci0000:00/0000:00:14.0/usb1/1-6",
     {"067b", "2303", nullptr, nullptr}, "pl2303", "USB 067b:2303"},
    {"control bytes and runs of spaces in the strings", "ttyUSB4",
     "pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/ttyUSB4", "pci0000:00/0000:00:14.0/usb1/1-7",
     {"0403", "6015", "Acme\r\n", "Field\x01\x02 Cable  \t"}, "ftdi_sio",
     "Acme Field Cable"},
    {"no device behind the tty (a console)", "tty1", "", "", {}, "", ""},
    {"no such tty", "ttyUSB9", nullptr, "", {}, "", ""},
    {"a name that would leave the tty class", "../../devices", nullptr, "", {}, "", ""},
};

void WriteAttr(const std::string& dir, const char* name, const char* value)
{
    if (value) std::ofstream(dir + "/" + name) << value << "\n";
}

TEST(SerialDeviceDescriptionTest, NamesTheDeviceAsItsOwnerKnowsIt)
{
    TempDir root;
    const std::string sys = root / "sys";
    for (const DescriptionRow& row : kDescriptionRows) {
        if (!row.device) continue;
        const std::string entry = sys + "/class/tty/" + row.tty;
        fs::create_directories(entry);
        WriteAttr(entry, "type", row.uartType);
        if (!*row.device) continue;
        const std::string device = sys + "/devices/" + row.device;
        fs::create_directories(device);
        fs::create_symlink(device, entry + "/device");
        if (*row.driver) {
            const std::string driver = sys + "/bus/any/drivers/" + row.driver;
            fs::create_directories(driver);
            fs::create_symlink(driver, device + "/driver");
        }
        if (*row.usbDir) {
            const std::string usb = sys + "/devices/" + row.usbDir;
            WriteAttr(usb, "idVendor", row.usb.idVendor);
            WriteAttr(usb, "idProduct", row.usb.idProduct);
            WriteAttr(usb, "manufacturer", row.usb.manufacturer);
            WriteAttr(usb, "product", row.usb.product);
        }
    }
    // serial-core's layers between the port and its driver.
    for (const char* dir : {"pnp0/00:05/00:05:0", "platform/serial8250/serial8250:0"}) {
        const std::string ctrl = sys + "/bus/serial-base/drivers/ctrl";
        fs::create_directories(ctrl);
        fs::create_symlink(ctrl, sys + "/devices/" + dir + "/driver");
    }
    for (const auto& [dir, driver] : {std::pair{"pnp0/00:05", "serial"},
                                      std::pair{"platform/serial8250", "serial8250"}}) {
        fs::create_directories(sys + "/bus/platform/drivers/" + driver);
        fs::create_symlink(sys + "/bus/platform/drivers/" + driver,
                           sys + "/devices/" + dir + "/driver");
    }
    // A USB hub above every device has strings of its own: never the adapter's.
    WriteAttr(sys + "/devices/pci0000:00/0000:00:14.0/usb1", "idVendor", "1d6b");
    WriteAttr(sys + "/devices/pci0000:00/0000:00:14.0/usb1", "product", "xHCI Host Controller");

    for (const DescriptionRow& row : kDescriptionRows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(SerialDeviceDescription(sys, row.tty), row.expected);
    }
    EXPECT_EQ(SerialDeviceDescription(root / "no-sysfs", "ttyUSB0"), "");
}

TEST(SerialDeviceDescriptionTest, ALongStringIsCutOnACharacterBoundary)
{
    TempDir root;
    const std::string sys = root / "sys";
    const std::string usb = sys + "/devices/usb1/1-1";
    fs::create_directories(usb + "/1-1:1.0");
    fs::create_directories(sys + "/class/tty/ttyACM0");
    fs::create_symlink(usb + "/1-1:1.0", sys + "/class/tty/ttyACM0/device");
    WriteAttr(usb, "idVendor", "2341");
    std::string product(63, 'x');
    product += "\xc3\xa9\xc3\xa9 and more"; // an é across the cut
    WriteAttr(usb, "product", product.c_str());
    EXPECT_EQ(SerialDeviceDescription(sys, "ttyACM0"), std::string(63, 'x'));
}

} // namespace

namespace
{

// The port describes the device its COM number maps to, and only a node right in /dev.
TEST(SerialDeviceDescriptionTest, ThePortDescribesTheDeviceBehindTheComNumber)
{
    TempDir root;
    const std::string sys = root / "sys";
    // /dev/null stands for an adapter's node: its sysfs entry is made up.
    fs::create_directories(sys + "/devices/usb1/1-2/1-2:1.0/ttyUSB0");
    fs::create_directories(sys + "/class/tty/null");
    fs::create_symlink(sys + "/devices/usb1/1-2/1-2:1.0/ttyUSB0", sys + "/class/tty/null/device");
    WriteAttr(sys + "/devices/usb1/1-2", "idVendor", "0403");
    WriteAttr(sys + "/devices/usb1/1-2", "manufacturer", "FTDI");
    WriteAttr(sys + "/devices/usb1/1-2", "product", "FT232R USB UART");
    Pty pty;
    ASSERT_TRUE(pty.ok());
    fs::create_symlink("/dev/null", root / "com1");
    fs::create_symlink(pty.slave(), root / "com2");
    auto port = MakeSystemSerialPort(root.path(), sys);
    EXPECT_EQ(port->DeviceDescription(1), "FTDI FT232R USB UART");
    EXPECT_EQ(port->DeviceDescription(2), "") << "a pseudo-terminal is no tty of sysfs";
    EXPECT_EQ(MakeSystemSerialPort(root.path(), root / "none")->DeviceDescription(1), "");
}

} // namespace
