#pragma once

// Helper processes for tests that need a real daemon (a private D-Bus, a keyring): started with
// the test's environment plus a few entries, tied to the test process so none outlives a run,
// and stopped with a bound on the wait.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace TembraApp::Testing {

// Starts `arguments` with the process's environment, entries of `extraEnvironment` replacing
// those of the same name. Standard input comes from `stdinFd` and standard output goes to
// `stdoutFd` (/dev/null for either when negative); standard error goes to /dev/null.
inline pid_t spawnChild(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extraEnvironment, int stdinFd,
                        int stdoutFd = -1) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(text);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Everything the child needs is built before the fork: between fork and exec only
    // async-signal-safe calls are made.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test process that dies without its destructors (a crash, a kill) takes its daemons
        // with it, so none outlives a run.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(stdinFd >= 0 ? stdinFd : devNull, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : devNull, 1);
        ::dup2(devNull, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0)
        ::close(devNull);
    return pid > 0 ? pid : -1;
}

// Ends the child and reaps it; one that does not end within ten seconds is killed, so a test
// never hangs on a daemon.
inline void stopChild(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts a dbus-daemon (`arguments` name the program and its configuration) and returns once it
// accepts connections: the daemon prints its address only after it listens, whereas its socket
// file appears at bind(), a moment before a connection can succeed. Returns -1 and sets `failure`
// when the daemon cannot be started or prints nothing within thirty seconds.
inline pid_t startBusDaemon(std::vector<std::string> arguments, std::string& failure) {
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        failure = "no pipe for dbus-daemon";
        return -1;
    }
    arguments.push_back("--print-address");
    pid_t pid = spawnChild(arguments, {}, -1, output[1]);
    ::close(output[1]);
    if (pid <= 0) {
        ::close(output[0]);
        failure = "dbus-daemon could not be started";
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string printed;
    while (printed.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[256];
        const ssize_t count = ::read(output[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        printed.append(chunk, static_cast<size_t>(count));
    }
    ::close(output[0]);
    if (printed.find('\n') == std::string::npos) {
        failure = "dbus-daemon did not start listening";
        stopChild(pid);
        return -1;
    }
    return pid;
}

}  // namespace TembraApp::Testing
