#pragma once
// telvarion-sim as a child process on a real pseudo-terminal, for the end-to-end tests and
// the bench: started with settings, linked as comN into a directory, its standard output read
// line by line ("slave=", "link=", "ready", "unplugged"), stopped when this goes. Plain POSIX
// and real time: it is the one place that launches the simulator.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class SimLauncher {
public:
    struct Options {
        std::string exe;  // the telvarion-sim executable
        std::string dir;  // where to link the terminal as comN (with com)
        int com = 0;
        std::vector<std::string> settings; // "key=value", each as --set
        bool verbose = false;              // its trace of lines received and bytes sent
        std::string errPath;               // its standard error into this file; "" inherits
    };

    explicit SimLauncher(const Options& o)
    {
        std::vector<std::string> args = {o.exe};
        if (!o.dir.empty()) args.insert(args.end(), {"--dir", o.dir, "--com", std::to_string(o.com)});
        for (const std::string& s : o.settings) args.insert(args.end(), {"--set", s});
        if (o.verbose) args.push_back("--verbose");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (!o.errPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, o.errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        if (pid_ > 0) Track(pid_);
    }
    ~SimLauncher()
    {
        Stop();
        if (out_ >= 0) close(out_);
    }
    SimLauncher(const SimLauncher&) = delete;
    SimLauncher& operator=(const SimLauncher&) = delete;

    bool Started() const { return pid_ > 0 || exited_; }
    pid_t Pid() const { return pid_; }
    // The terminal it serves ("/dev/pts/3"), known once Ready.
    const std::string& Slave() const { return slave_; }

    // The next line of its standard output, "" when none comes within timeoutMs.
    std::string NextLine(int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        for (;;) {
            const size_t nl = said_.find('\n', cursor_);
            if (nl != std::string::npos) {
                std::string line = said_.substr(cursor_, nl - cursor_);
                cursor_ = nl + 1;
                if (line.rfind("slave=", 0) == 0) slave_ = line.substr(6);
                return line;
            }
            const int64_t left = end - NowMs();
            if (left <= 0) return {};
            if (!Pull(int(left < 20 ? left : 20)) && !Running()) {
                Pull(0); // what it wrote before it ended
                if (said_.find('\n', cursor_) == std::string::npos) return {};
            }
        }
    }
    // True once it printed "ready" within timeoutMs.
    bool Ready(int timeoutMs = 10000)
    {
        const int64_t end = NowMs() + timeoutMs;
        while (NowMs() < end)
            if (NextLine(int(end - NowMs())) == "ready") return true;
        return false;
    }
    // Whether it printed this line so far (without waiting).
    bool Said(const std::string& line)
    {
        Pull(0);
        return ("\n" + said_).find("\n" + line + "\n") != std::string::npos;
    }
    const std::string& Output() const { return said_; }

    // SIGUSR1: the plug is pulled, it hangs up the terminal and exits.
    void Unplug() const { Signal(SIGUSR1); }
    // SIGSTOP: the terminal buffers what the program sends, and the modem says nothing.
    void Pause()
    {
        if (Signal(SIGSTOP)) paused_ = true;
    }
    void Resume()
    {
        if (paused_) Signal(SIGCONT);
        paused_ = false;
    }
    bool Signal(int sig) const { return pid_ > 0 && kill(pid_, sig) == 0; }

    // Its exit status once it ended (128 + signal when killed), -1 while it still runs
    // after timeoutMs.
    int Wait(int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        while (Running() && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Running() ? -1 : status_;
    }
    // SIGTERM (it removes its link on the way out); a hung one is killed after 3 s.
    void Stop()
    {
        if (!Running()) return;
        Resume();
        Signal(SIGTERM);
        if (Wait(3000) < 0) {
            Signal(SIGKILL);
            Wait(3000);
        }
    }

    // Ends every simulator still running; safe in a signal handler (an interrupted bench).
    static void KillAll()
    {
        for (auto& slot : Children()) {
            const pid_t pid = slot.load();
            if (pid > 0) {
                kill(pid, SIGCONT);
                kill(pid, SIGTERM);
            }
        }
    }

private:
    static int64_t NowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    static std::atomic<pid_t> (&Children())[8]
    {
        static std::atomic<pid_t> children[8];
        return children;
    }
    static void Track(pid_t pid)
    {
        for (auto& slot : Children()) {
            pid_t none = 0;
            if (slot.compare_exchange_strong(none, pid)) return;
        }
    }
    static void Untrack(pid_t pid)
    {
        for (auto& slot : Children()) {
            pid_t mine = pid;
            if (slot.compare_exchange_strong(mine, 0)) return;
        }
    }

    // Reads what it wrote, waiting up to ms for the first bytes; whether anything came.
    bool Pull(int ms)
    {
        if (out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        bool got = false;
        char buf[512];
        for (;;) {
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            said_.append(buf, size_t(n));
            got = true;
        }
        return got;
    }
    bool Running()
    {
        int st = 0;
        if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_) {
            Untrack(pid_);
            exited_ = true;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            pid_ = -1;
        }
        return pid_ > 0;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool paused_ = false;
    bool exited_ = false;
    int status_ = -1;
    std::string said_;
    size_t cursor_ = 0;
    std::string slave_;
};
