#pragma once
// A session up on a memory line with the simulated modem at 38400, its worker not started (a
// pause holds at once), a program directory of its own and an owner window without controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CasterConfig.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "session/DeviceSession.h"
#include "sim/MemoryPort.h"
#include "sim/SimModem.h"
#include "support/TempDir.h"
#include "ui/Dialog.h"
#include "ui/headless/HeadlessBackend.h"

struct SettingsBench {
    TempDir dir;
    VirtualClock clock;
    MemoryPort port{clock};
    SimModem modem;
    HeadlessBackend backend;
    Dialog owner{DialogTemplate{}};
    DeviceSession s;

    SettingsBench()
    {
        SetBackend(&backend);
        DebugOut::Clear();
        modem.AttachTo(port);
        port.Open(1, 2);
        s.m_Link.port = &port;
        s.m_Link.clock = &clock;
        s.m_ProgramDir = dir.path();
        s.m_Connected = 1;
        s.m_Mode = 2;
        s.m_Imei = "356938035643809";
        s.m_SerialNumber = "TV0001234";
        s.m_RelayEnabled = "0";
        CasterConfig& cfg = s.m_CasterConfig;
        cfg.m_HasCurrent = 1; // the carrier block is part of the current choice in the file
        cfg.m_Carrier = "yes";
        cfg.m_CarrierApn = "internet.telv";
        cfg.m_CarrierUser = "surveyor";
        cfg.m_CarrierPassword = "secret";
    }
    ~SettingsBench() { SetBackend(nullptr); }

    void Refuse(const std::string& word)
    {
        std::lock_guard<std::mutex> lock(modem.Mutex());
        modem.Faults().refuse.push_back(word);
    }
    ModemState Modem()
    {
        std::lock_guard<std::mutex> lock(modem.Mutex());
        return modem.State();
    }
    // The lines the modem heard, without their CR LF.
    std::vector<std::string> Lines() const { return modem.Lines(); }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }
};
