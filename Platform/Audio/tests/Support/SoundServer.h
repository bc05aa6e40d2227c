#pragma once

// A private, headless PulseAudio for one test process: its own runtime folder and socket, so test
// processes running side by side never see each other's devices. Clients in this process (libpulse,
// and pactl/paplay started from here) reach it through PULSE_SERVER, which is set for the server's
// lifetime and restored afterwards.
//
//   Audio::Testing::SoundServer server;
//   TEMBRA_REQUIRE_SOUND_SERVER(server);
//   server.loadNullSink("speakers");
//   server.setDefaultSink("speakers");
//   auto playback = server.play(fixture, "speakers");

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace Audio::Testing {

// Whether a test that cannot start its sound server must fail rather than skip: set
// TEMBRA_REQUIRE_SOUND_SERVER=1 (scripts/test does) so that a run never passes without recording.
inline bool soundServerRequired() {
    const char* value = std::getenv("TEMBRA_REQUIRE_SOUND_SERVER");
    return value && std::string(value) == "1";
}

// Skips the current test, with the reason, when no sound server could be started; fails it where
// a sound server is required.
#define TEMBRA_REQUIRE_SOUND_SERVER(server)                                           \
    do {                                                                              \
        if (!(server).isRunning()) {                                                  \
            if (::Audio::Testing::soundServerRequired())                              \
                FAIL() << "no private sound server (pulseaudio) could be started: "   \
                       << (server).failure();                                         \
            GTEST_SKIP() << "no private sound server (pulseaudio) could be started: " \
                         << (server).failure();                                       \
        }                                                                             \
    } while (0)

class SoundServer {
  public:
    // A child process started from the test (paplay); waited for or killed at destruction.
    class Process {
      public:
        explicit Process(pid_t pid) : pid_(pid) {}
        Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
        Process& operator=(Process&&) = delete;
        ~Process() {
            if (pid_ <= 0)
                return;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Waits for the process to end; returns its exit status (-1 when it did not exit).
        int wait() {
            if (pid_ <= 0)
                return -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }

        // Hands the child over to the caller, who then waits for it.
        pid_t release() { return std::exchange(pid_, -1); }

      private:
        pid_t pid_;
    };

    SoundServer() {
        static std::atomic<int> counter{0};
        folder_ =
            std::filesystem::temp_directory_path() / ("tembra-sound-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter.fetch_add(1)));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        socket_ = (folder_ / "native").string();
        start();
    }

    ~SoundServer() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (previousServer_)
            ::setenv("PULSE_SERVER", previousServer_->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool isRunning() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    // The address libpulse takes ("unix:<socket>").
    std::string address() const { return "unix:" + socket_; }

    // Runs pactl with the arguments against this server; returns its output, throws on failure.
    std::string pactl(const std::vector<std::string>& arguments) const {
        std::string command = "pactl";
        for (const std::string& argument : arguments)
            command += " " + quoted(argument);
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        std::string output;
        char chunk[512];
        while (std::size_t read = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, read);
        const int status = ::pclose(pipe);
        if (status != 0)
            throw std::runtime_error(command + " failed: " + output);
        return output;
    }

    // Loads a null sink (its monitor source is "<name>.monitor"); returns the module index.
    int loadNullSink(const std::string& name, int rate = 48000, int channels = 2) const {
        return std::stoi(
            pactl({"load-module", "module-null-sink", "sink_name=" + name,
                   "rate=" + std::to_string(rate), "channels=" + std::to_string(channels)}));
    }
    // Loads a source that copies another source: a capturing device (not a monitor) that serves
    // as a microphone, e.g. fed from "<sink>.monitor".
    int loadRemappedSource(const std::string& name, const std::string& master,
                           const std::string& description = "") const {
        std::vector<std::string> arguments = {"load-module", "module-remap-source",
                                              "source_name=" + name, "master=" + master};
        if (!description.empty())
            arguments.push_back("source_properties=device.description=" + description);
        return std::stoi(pactl(arguments));
    }
    void unloadModule(int index) const { pactl({"unload-module", std::to_string(index)}); }
    void setDefaultSink(const std::string& name) const { pactl({"set-default-sink", name}); }
    void setDefaultSource(const std::string& name) const { pactl({"set-default-source", name}); }

    // Plays an audio file into a sink with paplay; the returned process ends when it has played.
    Process play(const std::filesystem::path& file, const std::string& sink) const {
        return spawn({"paplay", "-d", sink, file.string()});
    }

  private:
    static std::string quoted(const std::string& text) {
        std::string result = "'";
        for (char c : text)
            result += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return result + "'";
    }

    static Process spawn(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment = {},
                         const std::string& output = "/dev/null", bool newSession = false) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (newSession)
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        const int error =
            ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return Process(error == 0 ? pid : -1);
    }

    void start() {
        const std::string folder = folder_.string();
        const std::vector<std::string> arguments = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--system=no",
            "--realtime=no",
            "--high-priority=no",
            "--disable-shm=yes",
            "--log-target=stderr",
            "-L",
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"};
        const std::vector<std::string> environment = {
            "PULSE_RUNTIME_PATH=" + folder, "PULSE_STATE_PATH=" + folder, "HOME=" + folder,
            "XDG_CONFIG_HOME=" + folder, "XDG_RUNTIME_DIR=" + folder};
        Process server = spawn(arguments, environment, (folder_ / "server.log").string(), true);
        const pid_t pid = server.release();
        if (pid <= 0) {
            failure_ = "pulseaudio is not installed or cannot be started";
            return;
        }
        pid_ = pid;
        if (const char* previous = std::getenv("PULSE_SERVER"))
            previousServer_ = previous;
        ::setenv("PULSE_SERVER", address().c_str(), 1);
        // Start-up takes a moment (longer on a loaded machine); poll for up to 10 s until the
        // server answers, or give up with its log.
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                failure_ = "pulseaudio exited: " + log();
                return;
            }
            if (std::filesystem::exists(socket_) && answers())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        failure_ = "pulseaudio did not answer: " + log();
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    bool answers() const {
        try {
            pactl({"info"});
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    std::string log() const {
        FILE* file = std::fopen((folder_ / "server.log").c_str(), "r");
        if (!file)
            return "(no log)";
        std::string text;
        char chunk[512];
        while (std::size_t read = std::fread(chunk, 1, sizeof chunk, file))
            text.append(chunk, read);
        std::fclose(file);
        return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
    }

    std::filesystem::path folder_;
    std::string socket_;
    pid_t pid_ = -1;
    std::string failure_;
    std::optional<std::string> previousServer_;
};

// Points this process's clients at a socket where no server listens, for its lifetime.
class UnreachableSoundServer {
  public:
    UnreachableSoundServer() {
        if (const char* previous = std::getenv("PULSE_SERVER"))
            previous_ = previous;
        const std::string nowhere = (std::filesystem::temp_directory_path() /
                                     ("tembra-no-sound-" + std::to_string(::getpid()) + "-socket"))
                                        .string();
        ::setenv("PULSE_SERVER", ("unix:" + nowhere).c_str(), 1);
    }
    ~UnreachableSoundServer() {
        if (previous_)
            ::setenv("PULSE_SERVER", previous_->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    UnreachableSoundServer(const UnreachableSoundServer&) = delete;
    UnreachableSoundServer& operator=(const UnreachableSoundServer&) = delete;

  private:
    std::optional<std::string> previous_;
};

}  // namespace Audio::Testing
