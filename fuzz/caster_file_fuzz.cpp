// ntripcfg.txt reader on arbitrary bytes: no crash, nothing past the table, and whatever it
// keeps must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/CasterConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CasterConfig cfg;
    ParseCasterConfig(cfg, std::string(reinterpret_cast<const char*>(data), size));
    if (cfg.m_ServerCount < 0 || cfg.m_ServerCount > kMaxServers) std::abort();
    if (cfg.m_HasCurrent != 0 && cfg.m_HasCurrent != 1) std::abort();
    const CasterServer* current = CurrentServer(cfg);
    if (current &&
        (current < &cfg.m_Servers[0] || current >= &cfg.m_Servers[0] + cfg.m_ServerCount))
        std::abort();

    const std::string first = SerializeCasterConfig(cfg);
    CasterConfig again;
    if (ParseCasterConfig(again, first) != 1) std::abort();
    if (SerializeCasterConfig(again) != first) std::abort();
    return 0;
}
