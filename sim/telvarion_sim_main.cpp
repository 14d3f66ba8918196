// telvarion-sim: a simulated Telvarion modem on a pseudo-terminal (see sim/README.md).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/PtyHost.h"
#include "sim/SimConfig.h"
#include "sim/SimModem.h"

namespace {
// The host that the signal handlers act on. It is set only around Serve, so a signal outside that
// span does nothing.
PtyHost* g_host = nullptr;

void OnStop(int) { if (g_host) g_host->Stop(); }
void OnUnplug(int) { if (g_host) g_host->Unplug(); }

void Usage(FILE* to)
{
    std::fputs("usage: telvarion-sim [--state FILE] [--set KEY=VALUE]... [--dir DIR --com N] [--verbose]\n"
               "\n"
               "Serves a simulated Telvarion modem on a pseudo-terminal and prints\n"
               "  slave=/dev/pts/N   the terminal\n"
               "  link=DIR/comN      the link made with --dir and --com\n"
               "  ready              once it answers\n"
               "\n"
               "  --state FILE      modem state and faults, key=value lines (sim/README.md)\n"
               "  --set KEY=VALUE   one setting, applied after the state file (repeatable)\n"
               "  --dir DIR         program directory in which to link the terminal as comN\n"
               "  --com N           the COM number of that link (1..255)\n"
               "  --verbose         lines received and replies sent, on standard error\n"
               "\n"
               "SIGTERM or SIGINT end it; SIGUSR1 pulls the plug (the terminal closes, the link goes).\n",
               to);
}

// Accepts only a whole decimal number from 1 to 255. "7x" stops short of the terminator, and an
// empty text converts to 0; both are refused.
bool ParseCom(const char* text, int& com)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 255) return false;
    com = int(n);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    ModemState state;
    SimFaults faults;
    std::string dir, error;
    int com = 0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the unknown-or-incomplete
        // branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--verbose" || arg == "-v") {
            verbose = true;
        } else if (arg == "--state" && hasValue) {
            // The state file and each --set are applied in the order they appear on the command
            // line.
            if (!SimConfig::LoadFile(argv[++i], state, faults, error)) {
                std::fprintf(stderr, "telvarion-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--set" && hasValue) {
            if (!SimConfig::ApplyAssignment(state, faults, argv[++i], ".", error)) {
                std::fprintf(stderr, "telvarion-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--dir" && hasValue) {
            dir = argv[++i];
        } else if (arg == "--com" && hasValue) {
            if (!ParseCom(argv[++i], com)) {
                std::fprintf(stderr, "telvarion-sim: --com takes a number from 1 to 255\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "telvarion-sim: unknown or incomplete option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // The two options go in pairs: a directory without a COM number, or a number without a
    // directory, is rejected.
    if (dir.empty() != (com == 0)) {
        std::fprintf(stderr, "telvarion-sim: --dir and --com go together\n");
        return 2;
    }

    SimModem modem(state);
    {
        // The faults are copied under the modem's mutex, as the header asks whenever another
        // thread may run the modem.
        std::lock_guard<std::mutex> lock(modem.Mutex());
        modem.Faults() = faults;
    }
    PtyHost host(modem);
    host.SetVerbose(verbose);
    // The link is attempted only when a directory was given, and only once the terminal is open.
    if (!host.Open(error) || (!dir.empty() && !host.Link(dir, com, error))) {
        std::fprintf(stderr, "telvarion-sim: %s\n", error.c_str());
        return 1;
    }

    g_host = &host;
    // The handlers are installed only after opening succeeds. sa_flags stays zero, so interrupted
    // calls are not restarted.
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = OnUnplug;
    sigaction(SIGUSR1, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed terminal returns an error instead of ending the
    // process.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);

    // These lines are what a launching script reads. "ready" comes last, and the flush makes it
    // visible at once through a pipe.
    std::printf("slave=%s\n", host.SlavePath().c_str());
    if (!host.LinkPath().empty()) std::printf("link=%s\n", host.LinkPath().c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    const PtyHost::End end = host.Serve();
    host.Close();
    // The handlers stay installed, so clearing the pointer turns later signals into no-ops. Only a
    // Failed end exits with status 1.
    g_host = nullptr;
    if (end == PtyHost::End::Unplugged) std::printf("unplugged\n");
    std::fflush(stdout);
    return end == PtyHost::End::Failed ? 1 : 0;
}
