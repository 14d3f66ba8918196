#pragma once
// telvarion-cli against telvarion-sim on a real pseudo-terminal: a temporary program directory
// with the simulator linked as com9, and the tool run as a process with its output captured.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"

extern char** environ;

namespace cli_test {

inline RealClock& Clock()
{
    static RealClock c;
    return c;
}

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A program directory of its own, removed at the end.
struct ProgramDir {
    std::string path;
    ProgramDir()
    {
        char tmpl[] = "/tmp/telv-cli-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~ProgramDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const { return Slurp(path + "/" + name); }
};

// The simulator's COM number: high enough that no real serial device of the machine takes it
// once the simulator's link is gone (COM n without a link is the n-th device found).
inline constexpr const char* kCom = "COM9";

// telvarion-sim linked as com9 into dir; killed when the test ends.
struct Modem {
    pid_t pid = -1;
    int out = -1;

    Modem(const std::string& dir, const std::vector<std::string>& settings)
    {
        std::vector<std::string> args = {TELV_BIN_DIR "/telvarion-sim", "--dir", dir, "--com", "9"};
        for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }
    ~Modem()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    // True once the simulator says it answers.
    bool Ready()
    {
        std::string line;
        const int64_t end = Clock().NowMs() + 10000;
        while (Clock().NowMs() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) return false;
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            if (line == "ready") return true;
            line.clear();
        }
        return false;
    }
    void Unplug() const { kill(pid, SIGUSR1); }
};

struct CliRun {
    int status = -1; // exit status; -1 when it had to be killed
    std::string out, err;
    int64_t ms = 0;
};

// Runs telvarion-cli with args; killed after timeoutMs.
inline CliRun RunCli(const std::vector<std::string>& args, int timeoutMs = 120000)
{
    CliRun r;
    char outTmpl[] = "/tmp/telv-cli-out-XXXXXX";
    char errTmpl[] = "/tmp/telv-cli-err-XXXXXX";
    const int outFd = mkstemp(outTmpl);
    const int errFd = mkstemp(errTmpl);
    std::vector<std::string> all = {TELV_BIN_DIR "/telvarion-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = -1;
    const int64_t start = Clock().NowMs();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        for (;;) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (Clock().NowMs() - start > timeoutMs) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            Clock().Sleep(20);
        }
    }
    r.ms = Clock().NowMs() - start;
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    r.out = Slurp(outTmpl);
    r.err = Slurp(errTmpl);
    unlink(outTmpl);
    unlink(errTmpl);
    return r;
}

// A caster list whose current entry is the simulator's caster.
inline std::string CasterFile(const std::string& host, const std::string& version = "1")
{
    std::string s =
        "<config>\r\n<current>\r\n<server>0</server>\r\n<auth value=\"yes\">\r\n"
        "<user>surveyor</user>\r\n<password>secret</password>\r\n</auth>\r\n"
        "<carrier value=\"no\"></carrier>\r\n<AutoConnection></AutoConnection>\r\n"
        "<mountpoint value=\"no\"></mountpoint>\r\n</current>\r\n<servers>\r\n<sv num=0>\r\n"
        "<name>Test caster</name>\r\n<ip>" + host + "</ip>\r\n<port>2101</port>\r\n"
        "<user>surveyor</user>\r\n<Password>secret</Password>\r\n<Telvarion>0</Telvarion>\r\n"
        "<vntrip>" + version + "</vntrip>\r\n</sv>\r\n</servers>\r\n</config>\r\n";
    return s;
}

} // namespace cli_test
