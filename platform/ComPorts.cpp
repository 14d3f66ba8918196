#include "platform/ComPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "platform/ProgramDir.h"
#include "platform/Text.h"

namespace
{

bool Exists(const std::string& path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0;
}

bool ReadSmallFile(const std::string& path, std::string& out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n < 0) return false;
    out.assign(buf, size_t(n));
    return true;
}

std::string LinkBaseName(const std::string& link)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string target(buf, size_t(n));
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string Resolved(const std::string& path)
{
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return {};
    std::string s(r);
    std::free(r);
    return s;
}

// An 8250 driver registers every possible ttyS whether or not a chip answers there; only
// the UART type tells the real ones apart.
bool UartAnswers(const std::string& devPath)
{
    const int fd = open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct serial_struct ss {
    };
    const bool real = ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type != PORT_UNKNOWN;
    close(fd);
    return real;
}

struct Candidate {
    int rank;         // adapters first
    std::string stem; // name without its trailing number
    long number;      // trailing number, so ttyS2 comes before ttyS10
    std::string path;
};

Candidate Describe(const std::string& name, const std::string& devPath, bool onUsb)
{
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    Candidate c;
    c.stem = name.substr(0, digits);
    c.number = digits < name.size() ? Text::ToInt(name.substr(digits)) : -1;
    c.rank = name.starts_with("ttyUSB") ? 0 : name.starts_with("ttyACM") ? 1 : onUsb ? 2 : 3;
    c.path = devPath;
    return c;
}

std::vector<std::string> Ordered(std::vector<Candidate> list)
{
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.stem != b.stem) return a.stem < b.stem;
        return a.number < b.number;
    });
    std::vector<std::string> out;
    for (Candidate& c : list)
        out.push_back(std::move(c.path));
    return out;
}

std::vector<std::string> FromDevGlob(const std::string& devDir)
{
    std::vector<Candidate> list;
    DIR* d = opendir(devDir.c_str());
    if (!d) return {};
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const bool adapter = name.starts_with("ttyUSB") || name.starts_with("ttyACM");
        if (!adapter && !name.starts_with("ttyS")) continue;
        const std::string path = devDir + "/" + name;
        if (!adapter && !UartAnswers(path)) continue;
        list.push_back(Describe(name, path, adapter));
    }
    closedir(d);
    return Ordered(std::move(list));
}

// A USB string as the device reported it: printable, on one line, of a sane length (the
// device chooses these bytes).
bool ReadDeviceString(const std::string& path, std::string& out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return false;
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        const bool space = c <= 0x20 || c == 0x7f;
        if (space && (text.empty() || text.back() == ' ')) continue;
        text += space ? ' ' : char(c);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    constexpr size_t kMaxChars = 64;
    if (text.size() > kMaxChars) {
        size_t cut = kMaxChars;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never half a UTF-8 character
        text.resize(cut);
    }
    out = text;
    return !out.empty();
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// "FTDI" + "FT232R USB UART" reads better together; "u-blox AG - www.u-blox.com" adds nothing
// to "u-blox GNSS receiver".
std::string MakerAndProduct(std::string maker, const std::string& product)
{
    for (const char* tail : {" - ", " (", ", "})
        if (const size_t at = maker.find(tail); at != std::string::npos) maker.resize(at);
    const std::string firstWord = maker.substr(0, maker.find(' '));
    if (firstWord.empty() || Lower(product).find(Lower(firstWord)) != std::string::npos)
        return product;
    return maker + " " + product;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string SerialDeviceDescription(const std::string& sysRoot, const std::string& ttyName)
{
    if (ttyName.empty() || ttyName.find('/') != std::string::npos || ttyName[0] == '.') return {};
    const std::string entry = sysRoot + "/class/tty/" + ttyName;
    const std::string device = Resolved(entry + "/device");
    const std::string top = Resolved(sysRoot);
    if (device.empty() || top.empty()) return {};
    // The tty's device is a USB interface (or a port below one); the USB device that holds
    // the strings is the nearest directory above it with idVendor.
    for (std::string dir = device; dir.size() > top.size() && dir.starts_with(top + "/");
         dir = Parent(dir)) {
        std::string vendor;
        if (!ReadDeviceString(dir + "/idVendor", vendor)) continue;
        std::string productId, maker, product;
        ReadDeviceString(dir + "/idProduct", productId);
        ReadDeviceString(dir + "/manufacturer", maker);
        if (ReadDeviceString(dir + "/product", product)) return MakerAndProduct(maker, product);
        return "USB " + vendor + ":" + productId;
    }
    // Not on USB: the UART's type, as setserial names it, or else the driver's name above
    // serial-core's own "port" and "ctrl" layers.
    static const char* const kUartTypes[] = {nullptr,  "8250",     "16450",   "16550",
                                             "16550A", "Cirrus",   "16650",   "16650V2",
                                             "16750",  "Startech", "16C950",  "16654",
                                             "16850",  "RSA",      "NS16550A"};
    std::string type;
    if (ReadSmallFile(entry + "/type", type)) {
        const int t = Text::ToInt(type);
        if (t > 0 && t < int(std::size(kUartTypes))) return std::string(kUartTypes[t]) + " UART";
    }
    for (std::string dir = device; dir.size() > top.size() && dir.starts_with(top + "/");
         dir = Parent(dir)) {
        const std::string driver = LinkBaseName(dir + "/driver");
        if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
    }
    return {};
}

std::vector<std::string> SerialDevicesIn(const std::string& sysClassTty, const std::string& devDir)
{
    DIR* d = opendir(sysClassTty.c_str());
    if (!d) return FromDevGlob(devDir);
    std::vector<Candidate> list;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string entry = sysClassTty + "/" + name;
        // Consoles, virtual terminals and pseudo-terminals have no device behind them.
        if (!Exists(entry + "/device")) continue;
        const std::string devPath = devDir + "/" + name;
        if (!Exists(devPath)) continue;

        std::string type;
        if (ReadSmallFile(entry + "/type", type)) {
            // Serial-core ports say their UART type; 0 is "no chip here".
            if (Text::ToInt(type) == 0) continue;
        } else if (LinkBaseName(entry + "/device/driver") == "serial8250" ||
                   name.starts_with("ttyS")) {
            if (!UartAnswers(devPath)) continue;
        }
        const bool onUsb = Resolved(entry + "/device").find("/usb") != std::string::npos;
        list.push_back(Describe(name, devPath, onUsb));
    }
    closedir(d);
    return Ordered(std::move(list));
}

std::vector<std::string> SystemSerialDevices()
{
    return SerialDevicesIn("/sys/class/tty", "/dev");
}

std::string ComDevicePath(const std::string& programDir, int comNumber)
{
    if (comNumber < 1) return {};
    const std::string link = ProgramFile(programDir, "com" + std::to_string(comNumber));
    struct stat st {
    };
    if (!programDir.empty() && lstat(link.c_str(), &st) == 0) {
        // The user's (or the simulator's) choice wins; a dangling link is a missing port,
        // never a silent fall-through to some other device.
        return Resolved(link);
    }
    const std::vector<std::string> devices = SystemSerialDevices();
    if (size_t(comNumber) > devices.size()) return {};
    return devices[size_t(comNumber) - 1];
}
