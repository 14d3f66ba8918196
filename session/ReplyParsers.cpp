#include "session/ReplyParsers.h"

#include <array>
#include <string>

#include "session/DeviceSession.h"

namespace {

constexpr size_t kFieldChars = 99;

template <size_t Slots> struct Fields {
    std::array<std::string, Slots> f;
    int count = 0;
};

// Splits at any of `seps` up to the first CR or LF. Separators past the last slot do not open
// a new one, so the count never exceeds the slots and the tail stays in the last field.
template <size_t Slots> Fields<Slots> Split(std::string_view text, std::string_view seps)
{
    Fields<Slots> out;
    size_t slot = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') break;
        if (seps.find(c) != std::string_view::npos) {
            if (slot + 1 < Slots) ++slot;
            continue;
        }
        if (out.f[slot].size() < kFieldChars) out.f[slot].push_back(c);
    }
    out.count = int(slot) + 1;
    return out;
}

bool LongEnough(std::string_view text)
{
    return text.size() > 3;
}

} // namespace

int ParseCfgReply(std::string_view text, DeviceSession& s)
{
    if (!LongEnough(text)) return 0;
    const auto r = Split<10>(text, ",");
    if (r.count < 7) return 0;
    s.m_Mode = r.f[0] == "CLIENT" ? 2 : 1;
    s.m_SerialNumber = r.f[1];
    s.m_FirmwareVersion = r.f[2];
    s.m_Imei = r.f[3];
    s.m_ApnName = r.f[4];
    s.m_ApnUser = r.f[5];
    s.m_ApnPassword = r.f[6];
    return 1;
}

int ParseGgaReply(std::string_view text, DeviceSession& s)
{
    if (!LongEnough(text)) return 0;
    const auto r = Split<3>(text, ",");
    if (r.count < 3) return 0;
    s.m_GpsMode = r.f[0];
    if (r.f[0] == "MANUAL") {
        s.m_GpsLatitude = r.f[1];
        s.m_GpsLongitude = r.f[2];
    } else {
        s.m_GpsSource = r.f[1];
        s.m_GpsPort = r.f[2];
    }
    return 1;
}

int ParseBrdReply(std::string_view text, DeviceSession& s)
{
    if (!LongEnough(text)) return 0;
    const auto r = Split<3>(text, ",");
    if (r.count < 3) return 0;
    s.m_RelayEnabled = r.f[0];
    return 1;
}

int ParseAddrReply(std::string_view text, DeviceSession& s)
{
    if (!LongEnough(text)) return 0;
    const auto r = Split<5>(text, ",:");
    if (r.count < 3) return 0;
    s.m_SrvAddress = r.f[0];
    s.m_SrvPort = r.f[1];
    s.m_SrvMountpoint = r.f[2];
    if (r.count == 4) {
        // Another modem is reported without credentials.
        s.m_SrvUser = "null";
        s.m_SrvPassword = "null";
        s.m_SrvIsDevice = "1";
    } else {
        s.m_SrvUser = r.f[3];
        s.m_SrvPassword = r.f[4];
        s.m_SrvIsDevice = "0";
    }
    return 1;
}
