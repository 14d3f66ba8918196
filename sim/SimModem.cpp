/*
 * Simulates the modem's side of a serial link. Process takes one write of the program's bytes at
 * the program's speed and holds mu_ throughout. It assembles lines, answers bytes at the wrong
 * speed with noise, and passes each line through HandleLine. HandleLine routes the line to the
 * engine, a refusal or the application (Console, Settings, then CasterLine). Send turns each
 * reply's pieces into outputs with delays measured from busyUntilUs_, so successive answers queue
 * on the line. A reboot is pending while rebootUntilUs_ is not negative, and it is completed by
 * FinishReboot when the next write arrives.
 */
#include "sim/SimModem.h"

#include <algorithm>
#include <cstdint>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "sim/MemoryPort.h"
#include "sim/SimText.h"

namespace {
// A line longer than any command is refused whole rather than cut into a wrong value.
constexpr size_t kMaxLine = 1024;
// Bytes of noise put before the first piece of every reply while the garbage fault is on.
constexpr int kGarbageBytes = 8;
// Example: 10 bytes left in the write give 10/2+1 = 6 noise bytes, while 200 bytes give 101,
// capped here to 64.
constexpr size_t kMaxNoise = 64; // answered to one write at a foreign speed
} // namespace

// The system clock is used until SetClock or AttachTo replaces it.
SimModem::SimModem(ModemState state) : state_(std::move(state)), clock_(&SystemClock()) {}

void SimModem::StartAsEngine()
{
    // Once, from the state as the first bytes find it (settings come after construction).
    if (engineChecked_) return;
    // The flag makes this a one-time step. A modem set to engineRunning after its first bytes
    // stays in application mode.
    engineChecked_ = true;
    if (!state_.engineRunning) return;
    engine_ = true;
    // With engine_baud=same (index -1), the engine takes the application speed as it is at this
    // moment.
    engineRate_ = state_.engineBaudIndex >= 0 ? BaudRateOf(state_.engineBaudIndex) : AppRate();
}

void SimModem::SetClock(Clock& clock)
{
    std::lock_guard<std::mutex> lock(mu_);
    clock_ = &clock;
}

int64_t SimModem::NowUs() const { return clock_->NowUs(); }

int SimModem::AppRate() const { return BaudRateOf(state_.baudIndex); }

int SimModem::EngineRate() const { return engineRate_; }

std::vector<std::string> SimModem::Lines() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
}

bool SimModem::EngineMode() const
{
    std::lock_guard<std::mutex> lock(mu_);
    // Once an update reboot's time has passed, this reports application mode before Process has
    // run FinishReboot.
    if (engine_ && rebootUntilUs_ >= 0 && rebootFromUpdate_ && NowUs() >= rebootUntilUs_) return false;
    return engine_;
}

void SimModem::AttachTo(MemoryPort& port)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        clock_ = &port.Clock();
        // The hook keeps a reference to port, so the port must outlive any write that can trigger
        // the unplug fault.
        unplugHook_ = [&port] { port.Unplug(); };
    }
    port.SetLineRate(true);
    // Every write the program makes comes back through Receive, at the port's current speed. The
    // replies go out through Deliver with their delays.
    port.SetPeer([this](std::string_view written, MemoryPort& p) {
        Receive(written, p.BaudIndex(), [&p](std::string_view bytes, int delayMs) { p.Deliver(bytes, delayMs); });
    });
}

void SimModem::Receive(std::string_view bytes, int programBaudIndex, const Emit& emit)
{
    Reaction r = Process(bytes, BaudRateOf(programBaudIndex));
    if (r.unplug) {
        // The hook is copied under mu_ and called after the lock is released. Process has already
        // released its own lock by this point.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mu_);
            hook = unplugHook_;
        }
        if (hook) hook();
        return;
    }
    // Without emit the outputs are dropped, but state changes from the lines still apply.
    if (!emit) return;
    for (const Output& o : r.out) emit(o.bytes, o.delayMs);
}

SimModem::Reaction SimModem::Process(std::string_view bytes, int programRate)
{
    Reaction r;
    std::lock_guard<std::mutex> lock(mu_);
    StartAsEngine();
    // A reboot that ended since the last write finishes first, so these bytes meet the restarted
    // modem.
    FinishReboot(NowUs());
    size_t i = 0;
    while (i < bytes.size()) {
        // Line ends between lines carry nothing; they also let a line that changed the
        // speed ("#COM") finish with its own LF.
        if ((bytes[i] == '\r' || bytes[i] == '\n') && pending_.empty() && !overlong_) {
            ++i;
            continue;
        }
        // The rate is recomputed for every byte, because the previous line may have switched to
        // the engine or changed the speed.
        const int rate = engine_ ? EngineRate() : AppRate();
        if (programRate != rate) {
            // What reaches the UART at a foreign speed is noise to it, and a line in
            // progress is lost; it answers in kind unless it keeps quiet.
            pending_.clear();
            overlong_ = false;
            // No noise is answered while silent, while keeping quiet at the wrong speed, or during
            // a reboot.
            if (!faults_.silent && !faults_.quietOnWrongSpeed && rebootUntilUs_ < 0) {
                Reply noise(1);
                Noise(std::min<size_t>((bytes.size() - i) / 2 + 1, kMaxNoise), noise[0].bytes);
                Send(noise, rate, r.out);
            }
            // The rest of this write is discarded.
            break;
        }
        const char c = bytes[i++];
        if (c != '\r' && c != '\n') {
            // Characters past kMaxLine are dropped and the line is marked. When its line end
            // arrives, it is answered with a single ERROR.
            if (pending_.size() < kMaxLine) pending_.push_back(c);
            else overlong_ = true;
            continue;
        }
        std::string line;
        line.swap(pending_);
        const bool overlong = overlong_;
        overlong_ = false;
        // Every completed line is recorded, including truncated ones and those heard while silent
        // or rebooting. Both the unplug count and Lines() see them.
        lines_.push_back(line);
        if (faults_.unplugAfterLines > 0 && int(lines_.size()) == faults_.unplugAfterLines) {
            // Outputs already produced for earlier lines in this write are dropped along with this
            // line's reply.
            r.out.clear();
            r.unplug = true;
            return r;
        }
        if (overlong) {
            if (!faults_.silent && rebootUntilUs_ < 0) Send({{"ERROR\r\n"}}, rate, r.out);
            continue;
        }
        HandleLine(line, rate, r.out);
    }
    return r;
}

void SimModem::HandleLine(const std::string& line, int rate, std::vector<Output>& out)
{
    // A silent modem hears and does nothing; so does one that is still starting.
    if (faults_.silent || rebootUntilUs_ >= 0) return;
    // Cleared before dispatch because Console (RESET) and OtapTrace set it while building the
    // reply.
    rebootAfterReply_ = false;
    bool fromUpdate = false;
    Reply reply;
    if (engine_) {
        reply = Engine(line);
        // Any reboot started from an engine line counts as an update, so FinishReboot may install
        // otapFirmware.
        fromUpdate = true;
    } else if (Refused(line)) {
        reply = {{"ERROR\r\n"}};
    } else {
        reply = Application(line);
    }
    Send(reply, rate, out);
    // The reboot is timed from busyUntilUs_, the moment the reply has fully left the line, so the
    // reply is sent before the modem goes quiet.
    if (rebootAfterReply_) StartReboot(busyUntilUs_, fromUpdate);
    rebootAfterReply_ = false;
}

bool SimModem::Refused(const std::string& line) const
{
    for (const std::string& r : faults_.refuse) {
        // Example: a refuse entry "#SETGGA" refuses "#SETGGA,AUTO,TRIMBLE,COM1" but not
        // "#SETGGAX". Only application lines are checked; engine lines never are.
        if (r.empty() || line.compare(0, r.size(), r) != 0) continue;
        if (line.size() == r.size() || line[r.size()] == ' ' || line[r.size()] == ',') return true;
    }
    return false;
}

void SimModem::StartReboot(int64_t atUs, bool fromUpdate)
{
    // A negative rebootMs counts as 0. A partly received line is lost with the reboot.
    rebootUntilUs_ = atUs + int64_t(std::max(0, state_.rebootMs)) * 1000;
    rebootFromUpdate_ = fromUpdate;
    pending_.clear();
}

void SimModem::FinishReboot(int64_t now)
{
    if (rebootUntilUs_ < 0 || now < rebootUntilUs_) return;
    rebootUntilUs_ = -1;
    engine_ = false;
    otapStarted_ = otapTrace_ = false;
    // The firmware changes only after an update reboot and only when otapFirmware is set.
    if (rebootFromUpdate_ && !state_.otapFirmware.empty()) state_.firmware = state_.otapFirmware;
    rebootFromUpdate_ = false;
    // APN values staged and never saved are lost, and signal reports are switched back on.
    state_.pendingApn.reset();
    state_.pendingApnUser.reset();
    state_.pendingApnPassword.reset();
    state_.signalReports = true;
    // With automatic connection on, the modem links itself to the caster it is set to.
    state_.casterLink = state_.autoConnect && state_.srvAddress != "null";
}

void SimModem::Send(const Reply& reply, int rate, std::vector<Output>& out)
{
    // A reply to a program at an unknown or zero rate produces no output and does not move
    // busyUntilUs_.
    if (reply.empty() || rate <= 0) return;
    const int64_t now = NowUs();
    // Output starts at the later of now plus latency and the end of earlier output. Example:
    // latency 0 with the line busy for 5 ms more gives a start 5 ms from now.
    int64_t at = std::max(now + int64_t(std::max(0, faults_.latencyMs)) * 1000, busyUntilUs_);
    bool first = true;
    for (const Piece& piece : reply) {
        at += int64_t(std::max(0, piece.gapMs)) * 1000;
        std::string bytes;
        // The garbage and double-first-character faults touch only the first piece of each reply.
        if (first) {
            if (faults_.garbage) Noise(kGarbageBytes, bytes);
            if (faults_.doubleFirstChar && !piece.bytes.empty()) bytes.push_back(piece.bytes[0]);
        }
        first = false;
        bytes += piece.bytes;
        if (faults_.dropEvery > 0) {
            std::string kept;
            kept.reserve(bytes.size());
            for (char c : bytes)
                if (++dropCount_ % uint64_t(faults_.dropEvery) != 0) kept.push_back(c);
            bytes.swap(kept);
        }
        // A piece emptied by dropping sends nothing and takes no line time, but its gap has
        // already been added to at.
        if (bytes.empty()) continue;
        // The delay is counted from now to the start of this piece, in whole milliseconds.
        const int delayMs = int(std::min<int64_t>((at - now) / 1000, INT32_MAX));
        // Example: 100 bytes at 9600 bits/s take 100 × 10 000 000 / 9600 = 104 166 µs.
        at += int64_t(bytes.size()) * 10'000'000LL / rate; // 10 bits a byte
        out.push_back({std::move(bytes), delayMs, rate});
    }
    // The max keeps busyUntilUs_ from moving backwards.
    busyUntilUs_ = std::max(busyUntilUs_, at);
}

void SimModem::Noise(size_t n, std::string& into)
{
    // High bytes only: no token of the protocol can form from them.
    for (size_t k = 0; k < n; ++k) {
        noise_ = noise_ * 1664525u + 1013904223u;
        // Each step of the linear congruential sequence gives one byte in 0x80..0xFE.
        into.push_back(char(0x80 + (noise_ >> 24) % 0x7F));
    }
}

SimModem::Reply SimModem::Application(const std::string& line)
{
    const ModemState& s = state_;
    // Every answer built by fields ends with "\r\n<OK\r\n".
    auto fields = [](std::string text) { return Reply{{text + "\r\n<OK\r\n"}}; };
    auto onOff = [&](bool on) { return fields(on ? "ON" : "OFF"); };

    if (line == "DEVICE?") return fields("TELVARION");
    if (line == "#GETCFG?")
        return fields("#GETCFG," + s.role + "," + s.serial + "," + s.firmware + "," + s.imei + "," + s.apn + "," +
                      s.apnUser + "," + s.apnPassword);
    if (line == "#GETGGA?") {
        if (s.gpsMode == "MANUAL") return fields("#GETGGA,MANUAL," + s.latitude + "," + s.longitude);
        return fields("#GETGGA," + s.gpsMode + "," + s.gpsSource + "," + s.gpsPort);
    }
    // The third field is always 2102, the only value #SETBRD accepts.
    if (line == "#GETBRD?") return fields("#GETBRD," + std::to_string(s.relay) + "," + s.relayHost + ",2102");
    // Only ON or OFF may appear in these two answers: the program looks for either anywhere.
    if (line == "#AUTO?") return onOff(s.autoConnect);
    if (line == "#STCONNECT") return onOff(s.casterLink);
    if (line == "#APN") return fields("+APN:" + std::to_string(s.apnState) + "," + std::to_string(s.simState));
    if (line == "#SIGNALONCE") {
        // The steps repeat in a cycle: with steps {10, 20}, the reports are 10, 20, 10, 20...
        if (!state_.signalSteps.empty())
            state_.signal = state_.signalSteps[state_.signalStep++ % state_.signalSteps.size()];
        return fields("+SIGNAL:" + std::to_string(s.signal));
    }
    if (line == "#EXIT0") {
        // The rate passed to Send was chosen before this line, so "Bye" still leaves at the
        // application speed. The engine speed applies from the next byte.
        engine_ = true;
        engineRate_ = s.engineBaudIndex >= 0 ? BaudRateOf(s.engineBaudIndex) : AppRate();
        otapStarted_ = otapTrace_ = false;
        return {{"Bye\r\n"}};
    }
    bool known = false;
    // The groups are tried in order, and the first one that sets known answers the line.
    Reply r = Console(line, known);
    if (known) return r;
    r = Settings(line, known);
    if (known) return r;
    r = CasterLine(line, known);
    if (known) return r;
    return {{"ERROR\r\n"}};
}

SimModem::Reply SimModem::Console(const std::string& line, bool& known)
{
    ModemState& s = state_;
    const Reply ok{{"<OK\r\n"}};
    known = true;
    if (line == "IP?") return {{"IP," + s.publicIp + "\r\n<OK\r\n"}};
    if (line == "ADDRSERVER?") {
        std::string f = "ADDRSERVER," + s.srvAddress + ":" + s.srvPort + "," + s.srvMountpoint;
        // Another modem has no credentials: four fields tell it from a caster.
        f += s.srvIsDevice ? ",null" : "," + s.srvUser + "," + s.srvPassword;
        return {{f + "\r\n<OK\r\n"}};
    }
    // The value follows the token at once: the program keeps it whole, line end included.
    if (line == "SERIE?") return {{"Serial number:" + s.serial + "\r\n<OK\r\n"}};
    if (line == "MODE=BASE" || line == "MODE=ROVER") {
        // MODE=BASE sets the role SERVER and MODE=ROVER sets CLIENT, the same values the role
        // setting accepts.
        s.role = line == "MODE=BASE" ? "SERVER" : "CLIENT";
        return ok;
    }
    std::string value;
    if (SimText::Keyword(line, "APN", value)) {
        // APN, USER and PASSWORD only stage a value. SAVE applies it, and a reboot discards it.
        s.pendingApn = value;
        return ok;
    }
    if (SimText::Keyword(line, "USER", value)) {
        s.pendingApnUser = value;
        return ok;
    }
    if (SimText::Keyword(line, "PASSWORD", value)) {
        s.pendingApnPassword = value;
        return ok;
    }
    if (line == "SAVE") {
        // Only the values staged since the last SAVE or reboot are applied. The others keep their
        // current value.
        if (s.pendingApn) s.apn = SimText::OrNull(*s.pendingApn);
        if (s.pendingApnUser) s.apnUser = SimText::OrNull(*s.pendingApnUser);
        if (s.pendingApnPassword) s.apnPassword = SimText::OrNull(*s.pendingApnPassword);
        s.pendingApn.reset();
        s.pendingApnUser.reset();
        s.pendingApnPassword.reset();
        return ok;
    }
    if (line == "RESET") {
        // A plain RESET is not an update, so the reboot leaves the firmware unchanged.
        rebootAfterReply_ = true;
        return ok;
    }
    known = false;
    return {};
}

SimModem::Reply SimModem::Settings(const std::string& line, bool& known)
{
    ModemState& s = state_;
    const Reply ok{{"<OK\r\n"}};
    const Reply error{{"ERROR\r\n"}};
    known = true;
    std::string value;
    if (line == "#AUTO ON" || line == "#AUTO OFF") {
        s.autoConnect = line == "#AUTO ON";
        return ok;
    }
    if (line == "#SIGNAL OFF" || line == "#SIGNAL ON") {
        s.signalReports = line == "#SIGNAL ON";
        // The reply echoes the command without its '#'.
        return {{line.substr(1) + "\r\n<OK\r\n"}};
    }
    if (line == "#STOPCONNECTION") {
        s.casterLink = false;
        return ok;
    }
    if (SimText::Keyword(line, "#SERIE", value)) {
        s.serial = SimText::OrNull(value);
        return ok;
    }
    if (SimText::Keyword(line, "#COM", value)) {
        const int index = SimText::BaudIndexOfRate(value);
        if (index < 0) return error;
        // Bytes that follow in the same write are now checked against the new speed, so any that
        // are not line ends become noise.
        s.baudIndex = index; // the acknowledgement still leaves at the old speed
        return ok;
    }
    if (line.rfind("#SETGGA,", 0) == 0) {
        const std::vector<std::string> f = SimText::Split(line, ',');
        // The line must have exactly four fields: the command, the mode and two values.
        if (f.size() != 4) return error;
        if (f[1] == "MANUAL") {
            if (!SimText::IsNumber(f[2]) || !SimText::IsNumber(f[3])) return error;
            s.gpsMode = "MANUAL";
            s.latitude = f[2];
            s.longitude = f[3];
            return ok;
        }
        // The receiver decides the speed of the modem's PC side for three of the sources.
        static const struct {
            const char* source;
            int baudIndex; // -1: the speed set with "#COM"
        } kSources[] = {{"QB-318", 0}, {"TRIMBLE", 2}, {"TOPCON", 4}, {"WAVECOM", -1}, {"UNKNOWN", -1}};
        // The port must be COM0 to COM4. The source is checked against the table below.
        if (f[1] != "AUTO" || f[3].size() != 4 || f[3].rfind("COM", 0) != 0 || f[3][3] < '0' || f[3][3] > '4')
            return error;
        for (const auto& src : kSources) {
            if (f[2] != src.source) continue;
            s.gpsMode = "AUTO";
            s.gpsSource = f[2];
            s.gpsPort = f[3];
            // WAVECOM and UNKNOWN leave the "#COM" speed as it is.
            if (src.baudIndex >= 0) s.baudIndex = src.baudIndex;
            return ok;
        }
        return error;
    }
    if (line.rfind("#SETBRD,", 0) == 0) {
        const std::vector<std::string> f = SimText::Split(line, ',');
        // The relay flag must be 0 or 1, the host non-empty and the port 2102. The fifth field,
        // the password, may be empty.
        if (f.size() != 5 || (f[1] != "0" && f[1] != "1") || f[2].empty() || f[3] != "2102") return error;
        s.relay = f[1] == "1" ? 1 : 0;
        s.relayHost = f[2];
        s.relayPassword = f[4];
        return ok;
    }
    known = false;
    return {};
}
