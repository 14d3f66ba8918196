#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Clock;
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
    // Credentials the caster insists on for a connection; empty: it takes any (or none).
    std::string user, password;
    // Refuse a mountpoint that the source table does not list ("ERROR 4_3").
    bool checkMountpoint = false;
    int answerMs = 300;          // from CMD_OK to the caster's first answer
    std::vector<int> gapsMs;     // silences spread evenly through the relayed table
};

// How the engine's OTAP trace goes once it is switched on and the installation started.
// The refusals answer "\r\nERROR\r\n" to the parameter line (L1), the start line (L2) or the
// trace switch (L3).
enum class OtapScript { Success, Failed, Error, Silent, RefuseL1, RefuseL2, RefuseL3 };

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
    // When set, each "#SIGNALONCE" takes the next of these as its level, over and over.
    std::vector<int> signalSteps;
    size_t signalStep = 0;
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

    // Relay upload as the last "#SETBRD" left it.
    std::string relayHost = "null";
    std::string relayPassword;
    bool signalReports = true; // "#SIGNAL OFF" clears it
    // APN values given but not yet stored with SAVE.
    std::optional<std::string> pendingApn, pendingApnUser, pendingApnPassword;
    int rebootMs = 3000; // deaf after RESET or an installed update

    // Cellular engine, after "#EXIT0".
    int engineBaudIndex = -1; // -1: the speed the application had
    // The application has already ended: only the engine answers, from the start.
    bool engineRunning = false;
    std::vector<std::string> otapParams; // the eleven of the last "AT^SJOTAP="
    OtapScript otap = OtapScript::Success;
    int otapStepMs = 400;     // between trace lines
    std::string otapFirmware; // firmware after an installed update; empty keeps it
};

// Faults of the line or the modem.
struct SimFaults {
    bool silent = false;        // answers nothing
    int latencyMs = 0;          // before each reply
    bool garbage = false;       // noise bytes before each reply
    int dropEvery = 0;          // drops every n-th byte of replies (0: none)
    bool doubleFirstChar = false; // first character of each reply sent twice
    bool quietOnWrongSpeed = false; // at a wrong speed: nothing instead of noise
    int unplugAfterLines = 0;   // the cable is pulled as the n-th line arrives (0: never)
    // Lines answered "ERROR" and not carried out: a line is refused when it starts with one of
    // these and goes on, if at all, with a blank or a comma ("PASSWORD", "#SETBRD",
    // "#SETGGA,MANUAL", "#COM").
    std::vector<std::string> refuse;
};

// The modem's side of the protocol, transport-neutral: bytes the program wrote go in, reply
// bytes come out through `emit` with the delay before they start.
class SimModem {
public:
    using Emit = std::function<void(std::string_view bytes, int delayMs)>;

    // Reply bytes, when they start (ms from now; they never overtake earlier output) and the
    // line speed the modem sends them at, so a transport can garble them for a port at
    // another speed.
    struct Output {
        std::string bytes;
        int delayMs = 0;
        int rate = 0;
    };
    struct Reaction {
        std::vector<Output> out;
        bool unplug = false; // the transport pulls the plug before anything is sent
    };

    explicit SimModem(ModemState state = {});

    // Guard State() and Faults() with Mutex() when another thread runs the modem.
    ModemState& State() { return state_; }
    SimFaults& Faults() { return faults_; }
    std::mutex& Mutex() { return mu_; }

    // The clock the modem keeps its timing on (default: the system clock).
    void SetClock(Clock& clock);

    // programBaudIndex: the speed the program's port is set to; a mismatch garbles or drops.
    void Receive(std::string_view bytes, int programBaudIndex, const Emit& emit);
    // The same for a transport that knows the program's line speed in bits/s.
    Reaction Process(std::string_view bytes, int programRate);
    // Lines received so far (CR LF stripped), in order.
    std::vector<std::string> Lines() const;
    // Whether the application has ended ("#EXIT0") and the engine answers instead.
    bool EngineMode() const;

    // Becomes the peer of a memory port.
    void AttachTo(MemoryPort& port);

private:
    // A reply under construction: pieces of bytes with the silence before each.
    struct Piece {
        std::string bytes;
        int gapMs = 0;
    };
    using Reply = std::vector<Piece>;

    int64_t NowUs() const;
    int AppRate() const;
    int EngineRate() const;
    void FinishReboot(int64_t now);
    void StartReboot(int64_t atUs, bool fromUpdate);
    void HandleLine(const std::string& line, int rate, std::vector<Output>& out);
    bool Refused(const std::string& line) const;
    Reply Application(const std::string& line);
    Reply Console(const std::string& line, bool& known);
    Reply Settings(const std::string& line, bool& known);
    Reply CasterLine(const std::string& line, bool& known);
    Reply ListTable(std::string_view args);
    Reply ConnectCaster(std::string_view args);
    Reply Engine(const std::string& line);
    void StartAsEngine();
    Reply OtapTrace();
    void Send(const Reply& reply, int rate, std::vector<Output>& out);
    void Noise(size_t n, std::string& into);

    ModemState state_;
    SimFaults faults_;
    mutable std::mutex mu_;
    Clock* clock_;
    std::string pending_;
    bool overlong_ = false;
    std::vector<std::string> lines_;
    bool engine_ = false;
    bool engineChecked_ = false;
    int engineRate_ = 0;  // fixed when the application ends
    bool otapStarted_ = false, otapTrace_ = false;
    int64_t busyUntilUs_ = 0; // when the bytes sent so far have left the modem
    int64_t rebootUntilUs_ = -1;
    bool rebootFromUpdate_ = false;
    bool rebootAfterReply_ = false; // the reply being built ends with a restart
    uint32_t noise_ = 0x2545F491u;
    uint64_t dropCount_ = 0;
    std::function<void()> unplugHook_;
};
