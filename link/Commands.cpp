/*
 * Builds every line the program sends to the modem that carries a value, by joining fixed pieces
 * and caller values with no quoting or escaping. Join concatenates string views, and
 * CasterProtocol turns a version text into a protocol number. VersionPrefix then picks the prefix
 * of the LIST and CONNECT lines from that number. For IBSS, the address appears twice: once before
 * the host domain and once after the user. Formatted numbers go through Text::Format, and the OTAP
 * line wraps non-empty values in double quotes.
 */
#include "link/Commands.h"

#include <cstdint>

#include "platform/SerialPort.h"
#include "platform/Text.h"

namespace Cmd
{

namespace
{

constexpr std::string_view kCrLf = "\r\n";

// Concatenation rather than printf: every value arrives byte for byte, whatever it holds.
std::string Join(std::initializer_list<std::string_view> parts)
{
    // All sizes are summed first, so the single reserve covers the whole line and no append
    // reallocates.
    size_t n = 0;
    for (std::string_view p : parts)
        n += p.size();
    std::string s;
    s.reserve(n);
    for (std::string_view p : parts)
        s.append(p);
    return s;
}

std::string_view VersionPrefix(int protocol)
{
    switch (protocol) {
    case kNtrip1:
        return "1,";
    case kNtrip2:
    case kIbss:
        return "2,"; // IBSS speaks NTRIP 2.0
    // Any other protocol number gets no prefix, giving lines such as "#LIST host:2101\r\n".
    default:
        return "";
    }
}

// A quoted parameter of the OTAP line, or nothing when it is empty.
std::string Quoted(std::string_view value)
{
    // An empty parameter stays empty, so the OTAP line shows it as two adjacent commas.
    if (value.empty()) return {};
    return Join({"\"", value, "\""});
}

} // namespace

std::string RelayUploadPassword()
{
    // Derived rather than stored, so it is not lying in the binary as one string.
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string pw;
    // x wraps modulo 2^32 on each step, and bits 16 and up, taken mod 36, index the 36-character
    // alphabet. Every call therefore yields the same 13 characters.
    uint32_t x = 0x5A4E5452u;
    for (int i = 0; i < 13; ++i) {
        x = x * 1103515245u + 12345u;
        pw += kAlphabet[(x >> 16) % 36];
    }
    return pw;
}

int CasterProtocol(std::string_view version)
{
    return Text::ToInt(version);
}

std::string ListLine(std::string_view version, std::string_view address, std::string_view port,
                     std::string_view user, std::string_view password)
{
    const int protocol = CasterProtocol(version);
    // Example: address "org", port "2101", user "u", password "p" gives "#LIST
    // 2,org.ibss.trimbleos.com:2101 u.org:p\r\n".
    if (protocol == kIbss)
        return Join({"#LIST 2,", address, ".", kIbssHostDomain, ":", port, " ", user, ".", address,
                     ":", password, kCrLf});
    return Join({"#LIST ", VersionPrefix(protocol), address, ":", port, kCrLf});
}

std::string ConnectLine(std::string_view version, bool withCredentials, std::string_view address,
                        std::string_view port, std::string_view mountpoint, std::string_view user,
                        std::string_view password)
{
    const int protocol = CasterProtocol(version);
    if (protocol == kIbss)
        return Join({"#CONNECT 2,", address, ".", kIbssHostDomain, ":", port, "/", mountpoint, " ",
                     user, ".", address, ":", password, kCrLf});
    const std::string_view prefix = VersionPrefix(protocol);
    // For IBSS this flag is never reached, because that form above always carries credentials.
    if (withCredentials)
        return Join({"#CONNECT ", prefix, address, ":", port, "/", mountpoint, " ", user, ":",
                     password, kCrLf});
    return Join({"#CONNECT ", prefix, address, ":", port, "/", mountpoint, kCrLf});
}

std::string Connect2Line(std::string_view address, std::string_view port)
{
    return Join({"#CONNECT2 ", address, ":", port, kCrLf});
}

std::string SetGgaTrimble(int receiverPort)
{
    return Text::Format("#SETGGA,AUTO,TRIMBLE,COM%d\r\n", receiverPort);
}

std::string SetGgaManual(double latitude, double longitude)
{
    // %1.6f gives six decimals, so 41.39 is sent as "41.390000".
    return Text::Format("#SETGGA,MANUAL,%1.6f,%1.6f\r\n", latitude, longitude);
}

std::string ComSpeedLine(int baudIndex)
{
    return Text::Format("#COM %d\r\n", BaudRateOf(baudIndex));
}

std::string SetBrdLine(bool enable)
{
    return Join({"#SETBRD,", enable ? "1" : "0", ",", kRelayHost, ",", kRelayPort, ",",
                 RelayUploadPassword(), kCrLf});
}

std::string SerieLine(std::string_view serialNumber)
{
    return Join({"#SERIE ", serialNumber, kCrLf});
}

std::string ApnLine(std::string_view apn)
{
    return Join({"APN ", apn, kCrLf});
}
std::string UserLine(std::string_view user)
{
    return Join({"USER ", user, kCrLf});
}
std::string PasswordLine(std::string_view password)
{
    return Join({"PASSWORD ", password, kCrLf});
}

std::string OtapParamsLine(std::string_view apn, std::string_view user, std::string_view password)
{
    return Join({"AT^SJOTAP=", Quoted(kOtapPassword), ",", Quoted(kOtapDescriptorUrl), ",",
                 Quoted(kOtapDirectory), ",,,", Quoted(kOtapBearer), ",", Quoted(apn), ",",
                 Quoted(user), ",", Quoted(password), ",,", kCrLf});
}

} // namespace Cmd
