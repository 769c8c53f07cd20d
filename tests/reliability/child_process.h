// Runs a program in a process of its own with a time limit, for tests whose subject may crash or
// hang: the test sees how it ended instead of ending with it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace strevo::test {

struct ChildEnd {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    bool Clean() const { return started && !timedOut && signal == 0 && exitCode == 0; }
    std::string Describe() const {
        if (!started) return "did not start";
        if (timedOut) return "timed out";
        if (signal) return "killed by signal " + std::to_string(signal);
        return "exit status " + std::to_string(exitCode);
    }
};

inline ChildEnd RunChild(const std::vector<std::string> &args, std::chrono::seconds limit) {
    ChildEnd end;
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return end;
    end.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            end.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

}  // namespace strevo::test
