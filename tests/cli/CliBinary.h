/*
 * Runs the built tool as a child process through posix_spawn, with its standard output and error
 * opened onto files in a temporary directory. It polls every 10 ms of real time until the child
 * exits or the timeout passes. A run past the timeout is killed with SIGKILL and reaped. Either
 * way, both files are read back into the CliRun along with the elapsed milliseconds.
 */
#pragma once
// The built telvarion-cli as a process, for the smoke test on a real pseudo-terminal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliHarness.h"

extern char** environ;

namespace cli_test {

// Runs the built telvarion-cli with args; killed after timeoutMs (real time).
inline CliRun RunBinary(const std::vector<std::string>& args, int timeoutMs = 60000)
{
    CliRun r;
    RealClock clock;
    TempDir io;
    std::vector<std::string> all = {TELV_BIN_DIR "/telvarion-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, io.File("out").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, io.File("err").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    const int64_t start = clock.NowMs();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        for (;;) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                // A child ended by a signal rather than by exit also reports -1, the same as a
                // killed one.
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (clock.NowMs() - start > timeoutMs) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            clock.Sleep(10);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    r.ms = clock.NowMs() - start;
    r.out = io.Read("out");
    r.err = io.Read("err");
    return r;
}

} // namespace cli_test
