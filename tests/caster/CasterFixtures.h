/*
 * Helpers for the caster tests. Server builds a CasterServer from strings, with the device flag
 * defaulting to "0" and the version to "1". AddServer stores an entry in the slot at m_ServerCount
 * and then raises the count. ExpectSameServer compares all seven text fields under a trace label.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/CasterConfig.h"
#include "platform/ProgramDir.h"
#include "support/TempDir.h"

inline CasterServer Server(std::string name, std::string address, std::string port,
                           std::string user, std::string password, std::string isDevice = "0",
                           std::string version = "1")
{
    CasterServer s;
    s.m_Name = name;
    s.m_Address = address;
    s.m_Port = port;
    s.m_User = user;
    s.m_Password = password;
    s.m_IsDevice = isDevice;
    s.m_Version = version;
    return s;
}

inline void AddServer(CasterConfig& cfg, const CasterServer& s)
{
    cfg.m_Servers[size_t(cfg.m_ServerCount++)] = s;
}

// Fields of two entries, for readable failures.
inline void ExpectSameServer(const CasterServer& a, const CasterServer& b, const std::string& what)
{
    SCOPED_TRACE(what);
    // Each field is compared as str(), so a failure prints the two texts.
    EXPECT_EQ(a.m_Name.str(), b.m_Name.str());
    EXPECT_EQ(a.m_Address.str(), b.m_Address.str());
    EXPECT_EQ(a.m_Port.str(), b.m_Port.str());
    EXPECT_EQ(a.m_User.str(), b.m_User.str());
    EXPECT_EQ(a.m_Password.str(), b.m_Password.str());
    EXPECT_EQ(a.m_IsDevice.str(), b.m_IsDevice.str());
    EXPECT_EQ(a.m_Version.str(), b.m_Version.str());
}
