#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class MemoryPort;

// A caster the simulated modem can reach through "#LIST" and "#CONNECT".
struct SimCaster {
    std::string host;        // address as the program sends it
    std::string port = "2101";
    std::string sourceTable; // bytes relayed after CMD_OK (a real table, "SOURCETABLE 200 OK"...)
    enum class List { Table, CmdError, Error4_1, Error4_2, Error5, SilentMidStream };
    List list = List::Table;
    enum class Connect { Ok, CmdError, Error4_1, Error4_2, Error4_3, Error5, Silent };
    Connect connect = Connect::Ok;
};

// Everything the simulated modem's application knows; the tests and telvarion-sim set it.
struct ModemState {
    std::string role = "CLIENT"; // first field of "#GETCFG,": "CLIENT", or "SERVER" (base)
    std::string serial = "TV0001234";
    std::string firmware = "3.0.12";
    std::string imei = "356938035643809";
    std::string apn = "internet.telv";
    std::string apnUser = "null";
    std::string apnPassword = "null";
    int apnState = 1;  // first number of "+APN:"
    int simState = 5;  // second number of "+APN:" (5: registered)
    int signal = 3;    // "+SIGNAL:" level, -1..4 (7: unknown)
    std::string publicIp = "null"; // "IP," reply (server role)
    std::string gpsMode = "AUTO";  // "AUTO" or "MANUAL"
    std::string gpsSource = "TRIMBLE";
    std::string gpsPort = "COM1";
    std::string latitude = "41.387400", longitude = "2.168600";
    int relay = 0; // "#GETBRD," flag
    bool autoConnect = false;
    bool casterLink = false; // "#STCONNECT" ON
    // The caster (or other modem) the modem is set to, as "ADDRSERVER," reports it.
    std::string srvAddress = "null", srvPort = "null", srvMountpoint = "null";
    std::string srvUser = "null", srvPassword = "null";
    bool srvIsDevice = false; // reported with four fields
    int baudIndex = 2;        // speed the application listens at (0..4)
    std::vector<SimCaster> casters;
};

// Faults of the line or the modem.
struct SimFaults {
    bool silent = false;        // answers nothing
    int latencyMs = 0;          // before each reply
    bool garbage = false;       // noise bytes before each reply
    int dropEvery = 0;          // drops every n-th byte of replies (0: none)
    bool doubleFirstChar = false; // first character of each reply sent twice
};

// The modem's side of the protocol, transport-neutral: bytes the program wrote go in, reply
// bytes come out through `emit` with the delay before they start.
class SimModem {
public:
    using Emit = std::function<void(std::string_view bytes, int delayMs)>;

    explicit SimModem(ModemState state = {});

    // Guard State() and Faults() with Mutex() when another thread runs the modem.
    ModemState& State() { return state_; }
    SimFaults& Faults() { return faults_; }
    std::mutex& Mutex() { return mu_; }

    // programBaudIndex: the speed the program's port is set to; a mismatch garbles or drops.
    void Receive(std::string_view bytes, int programBaudIndex, const Emit& emit);
    // Lines received so far (CR LF stripped), in order.
    std::vector<std::string> Lines() const;
    // Whether the application has ended ("#EXIT0") and the engine answers instead.
    bool EngineMode() const;

    // Becomes the peer of a memory port.
    void AttachTo(MemoryPort& port);

private:
    ModemState state_;
    SimFaults faults_;
    mutable std::mutex mu_;
    std::string pending_;
    std::vector<std::string> lines_;
    bool engine_ = false;
};
