#pragma once
#include <cstdint>
#include <deque>
#include <string>

class SimModem;

// Serves a SimModem on a pseudo-terminal, as a modem on a serial cable: the program opens the
// slave side (directly or through a comN link) and sets its speed; bytes it sends at a speed
// other than the modem's reach the modem as noise, the modem's output is paced at the line
// rate of the terminal's speed (10 bits a byte, real time) and garbled for a terminal at
// another speed. The modem stays when the program closes the port and is there when it
// opens it again; what the modem says meanwhile is lost, as on a cable with nobody at the
// other end.
class PtyHost {
public:
    explicit PtyHost(SimModem& modem);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    bool Open(std::string& error);
    const std::string& SlavePath() const { return slave_path_; }
    // Links dir/comN to the slave (replacing a stale link, never another kind of file).
    bool Link(const std::string& dir, int comNumber, std::string& error);
    const std::string& LinkPath() const { return link_path_; }
    void SetVerbose(bool on) { verbose_ = on; }

    enum class End { Stopped, Unplugged, Failed };
    // Runs until Stop(), Unplug() or the modem's own unplug fault.
    End Serve();
    // Both may be called from a signal handler.
    void Stop();
    void Unplug();
    // Closes the terminal (the program sees a hang-up) and removes the link.
    void Close();

private:
    struct Chunk {
        std::string bytes;
        size_t pos = 0;
        int64_t startUs = 0;
        int rate = 0;
    };

    int TerminalRate() const;
    void ReadProgram();
    bool HandleNotifications();
    void Pump(int64_t nowUs);
    int64_t NextDueUs();
    int64_t RunEndUs() const;
    void StartRunFor(const Chunk& c, int pace);
    void Log(const char* direction, const std::string& bytes) const;

    SimModem& modem_;
    int master_ = -1;
    int hold_ = -1;   // our own slave descriptor: the terminal and its settings outlive the program's
    int notify_ = -1; // inotify on the slave: the program opening and closing it
    int wake_[2] = {-1, -1};
    std::string slave_path_, link_path_;
    int attached_ = 0;
    bool blocked_ = false; // the terminal's input queue is full: wait until the program reads
    bool unplugged_ = false;
    bool verbose_ = false;
    std::deque<Chunk> out_;
    int64_t runStartUs_ = 0; // the current run of back-to-back bytes on the line
    int64_t runBytes_ = 0;
    int runRate_ = 0;
    uint32_t noise_ = 0x9E3779B9u;
};
