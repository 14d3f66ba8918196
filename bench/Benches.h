#pragma once
#include <map>
#include <string>
#include <vector>

namespace bench {

// Every sample of every figure, by name; the driver prints one value a name.
using Samples = std::map<std::string, std::vector<double>>;

struct BenchOptions {
    int repeat = 3;
    bool verbose = false;   // each sample and what it is made of, on standard error
    int pollSeconds = 20;
    int records = 2000;     // source-table records
    int connectBaud = 4;    // speed index of the modem on the connect path
    int parseMegabytes = 16; // size of the file the parser and awk walk
    int attachCom = 0;       // connect against a simulator already on this COM port
    std::string attachLog;   // that simulator's verbose log
};

// Each returns false (and says why on standard error) when a run could not be measured.
bool ConnectBench(const BenchOptions& o, Samples& out);
bool DisconnectBench(const BenchOptions& o, Samples& out);
bool PollBench(const BenchOptions& o, Samples& out);
bool FetchBench(const BenchOptions& o, Samples& out);
bool ParseBench(const BenchOptions& o, Samples& out);
bool UpdateBench(const BenchOptions& o, Samples& out);
bool ChooserBench(const BenchOptions& o, Samples& out);

// Standard-error lines: Note only with --verbose, Problem always.
void Note(const BenchOptions& o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Problem(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace bench
