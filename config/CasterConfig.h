#pragma once
#include <array>
#include <mutex>
#include <string>

#include "platform/FixedText.h"

// Every value of ntripcfg.txt has room for 49 bytes.
using CfgText = FixedText<50>;

inline constexpr int kMaxServers = 25;

struct CasterServer {
    CfgText m_Name;
    CfgText m_Port;
    CfgText m_Address;
    CfgText m_IsDevice; // "1": another Telvarion modem; "0": an NTRIP caster
    CfgText m_User;
    CfgText m_Password;
    CfgText m_Version; // "1" NTRIP 1.0, "2" NTRIP 2.0, "3" IBSS
};

// The caster list and the current choice; image of ntripcfg.txt. Shared by the window thread
// and the session worker: hold `mutex` around a change and its save.
struct CasterConfig {
    CfgText m_ServerIndex;
    CfgText m_Auth{"yes"};
    CfgText m_AuthUser;
    CfgText m_AuthPassword;
    CfgText m_AutoConnection;
    CfgText m_Carrier;
    CfgText m_CarrierUser;
    CfgText m_CarrierPassword;
    CfgText m_CarrierApn;
    CfgText m_Mountpoint;
    CfgText m_MountpointAuto;
    int m_ServerCount = 0;
    int m_HasCurrent = 0;
    std::array<CasterServer, kMaxServers> m_Servers{};
    // The last load found a file it could not read: saves leave it alone rather than replace
    // the user's list with this empty one.
    bool m_FileUnreadable = false;

    mutable std::recursive_mutex mutex;

    CasterConfig() = default;
    CasterConfig(const CasterConfig& o) { CopyFrom(o); }
    CasterConfig& operator=(const CasterConfig& o)
    {
        if (this != &o) CopyFrom(o);
        return *this;
    }
    void Reset(); // the defaults before loading

private:
    void CopyFrom(const CasterConfig& o);
};

// Reads <dir>/ntripcfg.txt (creating it empty when missing). 1 when read through </config>.
int LoadCasterConfig(CasterConfig& cfg, const std::string& dir);
// Rewrites <dir>/ntripcfg.txt from the record (atomically). False when it cannot be written,
// or when the load found a file there it could not read (the debug log says so).
bool SaveCasterConfig(const CasterConfig& cfg, const std::string& dir);
// The file's bytes for a record, as SaveCasterConfig writes them.
std::string SerializeCasterConfig(const CasterConfig& cfg);
// Parses file bytes into cfg (reset first); 1 when read through </config>.
int ParseCasterConfig(CasterConfig& cfg, const std::string& bytes);

// The current entry, or nullptr when none is chosen or m_ServerIndex is outside the list.
const CasterServer* CurrentServer(const CasterConfig& cfg);
int CurrentServerIndex(const CasterConfig& cfg); // -1 when CurrentServer is nullptr
// Entry i becomes current: index text, and user and password copied from the entry.
void ChooseServer(CasterConfig& cfg, int i);
