// The modem's field replies into a session record, then the status panel built from them.
// Nothing may be written past a field (ASan) and every field stays within its storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/DeviceSession.h"
#include "session/ReplyParsers.h"
#include "session/StatusPanel.h"
#include "ui/Dialog.h"

namespace {

template <size_t N> void CheckFits(const FixedText<N>& t)
{
    if (t.size() >= N) std::abort();
}

void CheckSession(const DeviceSession& s)
{
    CheckFits(s.m_SerialNumber);
    CheckFits(s.m_FirmwareVersion);
    CheckFits(s.m_Imei);
    CheckFits(s.m_ApnName);
    CheckFits(s.m_ApnUser);
    CheckFits(s.m_ApnPassword);
    CheckFits(s.m_SrvAddress);
    CheckFits(s.m_SrvPort);
    CheckFits(s.m_SrvMountpoint);
    CheckFits(s.m_SrvUser);
    CheckFits(s.m_SrvPassword);
    CheckFits(s.m_SrvIsDevice);
    CheckFits(s.m_GpsMode);
    CheckFits(s.m_GpsLatitude);
    CheckFits(s.m_GpsLongitude);
    CheckFits(s.m_GpsSource);
    CheckFits(s.m_GpsPort);
    CheckFits(s.m_RelayEnabled);
    const int mode = s.m_Mode;
    if (mode != -1 && mode != 1 && mode != 2) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static Dialog window(102);
    DeviceSession s;
    // The first byte picks which parsers see the text and which panel state is drawn.
    const uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    int (*const parsers[])(std::string_view, DeviceSession&) = {ParseCfgReply, ParseGgaReply,
                                                                ParseBrdReply, ParseAddrReply};
    for (int i = 0; i < 4; ++i)
        if (pick & (1 << i)) parsers[i](text, s);
    CheckSession(s);

    s.m_ServerIP = text.substr(0, 30);
    s.m_StreamState = (pick >> 4) & 3;
    s.m_BaudIndex = int(pick >> 6) - 1;
    s.m_CasterConfig.m_ServerIndex = text.substr(0, 3);
    s.m_CasterConfig.m_ServerCount = pick % (kMaxServers + 1);
    if (s.m_Mode == 1) {
        ServerIpRule(window, s);
        ServerLayout(window, s);
    } else {
        ClientLayout(window, s);
    }
    PollState p;
    p.simState = pick & 7;
    p.apnState = (pick >> 3) & 1;
    p.signal = int(pick % 11) - 3;
    SimLine(window, s, p, pick & 1);
    SignalIcon(window, p);
    ReadyLine(window, s);
    CheckSession(s);
    return 0;
}
