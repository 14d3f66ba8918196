#pragma once
// A modem for caster tests, scripted per command line: what each line is answered with, in
// timed chunks, on a MemoryPort over a VirtualClock. Lines not in the script get no answer.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session/DeviceSession.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "sim/MemoryPort.h"
#include "ui/Dialog.h"
#include "ui/headless/HeadlessBackend.h"

struct Chunk {
    std::string bytes;
    int atMs = 0; // after the line was written
};

class ScriptedModem {
public:
    explicit ScriptedModem(MemoryPort& port) : port_(port)
    {
        port_.SetPeer([this](std::string_view written, MemoryPort& p) { OnWrite(written, p); });
    }
    ~ScriptedModem() { port_.SetPeer(nullptr); }

    // Every line that starts with prefix is answered with chunks (the longest prefix wins).
    void On(const std::string& prefix, std::vector<Chunk> chunks)
    {
        std::lock_guard<std::mutex> lock(mu_);
        script_[prefix] = std::move(chunks);
    }
    void Silence(const std::string& prefix) { On(prefix, {}); }

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    // Whether every line so far was written by a thread other than t.
    bool AllWrittenOffThread(std::thread::id t) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const std::thread::id w : writers_)
            if (w == t) return false;
        return !writers_.empty();
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : Lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

private:
    void OnWrite(std::string_view written, MemoryPort& p)
    {
        std::vector<Chunk> chunks;
        {
            std::lock_guard<std::mutex> lock(mu_);
            lines_.emplace_back(written);
            writers_.push_back(std::this_thread::get_id());
            size_t best = 0;
            for (const auto& [prefix, c] : script_) {
                if (written.substr(0, prefix.size()) == prefix && prefix.size() >= best) {
                    best = prefix.size();
                    chunks = c;
                }
            }
        }
        for (const Chunk& c : chunks) p.Deliver(c.bytes, c.atMs);
    }

    MemoryPort& port_;
    mutable std::mutex mu_;
    std::map<std::string, std::vector<Chunk>> script_;
    std::vector<std::thread::id> writers_;
    std::vector<std::string> lines_;
};

// A session on a memory line at 115200 with one caster as the current entry.
struct CasterBench {
    VirtualClock clock;
    MemoryPort port{clock};
    ScriptedModem modem{port};
    HeadlessBackend backend;
    Dialog window{DialogTemplate{}};
    DeviceSession s;

    CasterBench()
    {
        SetBackend(&backend);
        DebugOut::Clear();
        port.Open(1, 4);
        s.m_Link.port = &port;
        s.m_Link.clock = &clock;
        s.m_Connected = 1;
        SetCaster("caster.example.net", "2101", "2", "0");
    }
    ~CasterBench() { SetBackend(nullptr); }

    void SetCaster(const std::string& address, const std::string& port_, const std::string& version,
                   const std::string& isDevice, const std::string& user = "rover",
                   const std::string& password = "secret")
    {
        CasterConfig& cfg = s.m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        CasterServer& e = cfg.m_Servers[0];
        e.m_Name = "Test caster";
        e.m_Address = address;
        e.m_Port = port_;
        e.m_Version = version;
        e.m_IsDevice = isDevice;
        e.m_User = user;
        e.m_Password = password;
        cfg.m_ServerCount = 1;
        cfg.m_HasCurrent = 1;
        cfg.m_ServerIndex = "0";
        cfg.m_AuthUser = user;
        cfg.m_AuthPassword = password;
    }
};
