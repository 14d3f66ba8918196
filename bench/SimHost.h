#pragma once
// The simulated modem a rig talks to: a telvarion-sim the bench starts itself, or one already
// running on a COM port (under Wine the simulator, a Linux program, is started outside).
#include <memory>
#include <string>
#include <vector>

namespace bench {

class SimHost {
public:
    virtual ~SimHost() = default;
    // Stops it answering while the terminal keeps what is sent; false when it cannot.
    virtual bool Pause() = 0;
    // After this its log holds everything it heard and said in this run.
    virtual void Stop() = 0;
    // Its verbose log of this run.
    virtual std::string Log() const = 0;
};

// telvarion-sim on a pseudo-terminal linked as comN in dir, its standard error in logPath;
// null with the reason in why when it did not start.
std::unique_ptr<SimHost> StartSim(const std::string& dir, int com,
                                  const std::vector<std::string>& settings, bool verbose,
                                  const std::string& logPath, std::string& why);

// One already running, writing its verbose log to logPath: Log() holds only what it wrote
// from now on.
std::unique_ptr<SimHost> AttachSim(const std::string& logPath, std::string& why);

// Whether this system can start the simulator itself; else why not.
bool CanStartSim(std::string& why);

// Ends the simulators this bench started when it is interrupted.
void InstallInterruptHandlers();

} // namespace bench
