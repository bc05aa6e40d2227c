#pragma once

// A private Secret Service for one test process: its own session bus (no service activation, so
// nothing starts behind the test's back) and gnome-keyring-daemon with HOME and the XDG folders
// in a temporary folder. The bus lives as long as the process, since GLib keeps its one session
// connection for the process; keyring daemons are started and stopped per test. A daemon
// started with the password unlocks the login keyring; one started without it leaves it locked.
//
//   auto& bus = Testing::SecretServiceBus::shared();
//   TEMBRA_REQUIRE_SECRET_SERVICE(bus);
//   Testing::KeyringDaemon keyring(bus, Testing::KeyringDaemon::unlocked);

#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TembraApp/tests/Support/ChildProcess.h"

namespace TembraApp::Testing {

// Whether a test that cannot start its Secret Service must fail rather than skip: scripts/test
// sets TEMBRA_REQUIRE_SECRET_SERVICE=1, so a run never passes without the real keyring.
inline bool secretServiceRequired() {
    const char* value = std::getenv("TEMBRA_REQUIRE_SECRET_SERVICE");
    return value && std::string(value) == "1";
}

#define TEMBRA_REQUIRE_SECRET_SERVICE(started)                                                     \
    do {                                                                                           \
        if (!(started).isRunning()) {                                                              \
            if (::TembraApp::Testing::secretServiceRequired())                                     \
                FAIL() << "no private Secret Service could be started: " << (started).failure();   \
            GTEST_SKIP() << "no private Secret Service could be started: " << (started).failure(); \
        }                                                                                          \
    } while (0)

// The process's private session bus, with the folders the keyring daemons use.
class SecretServiceBus {
  public:
    static SecretServiceBus& shared() {
        static SecretServiceBus bus;
        return bus;
    }

    bool isRunning() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& address() const { return address_; }

    // HOME and the XDG folders of a keyring daemon whose data lives in `data`.
    std::vector<std::string> environmentFor(const std::filesystem::path& data) const {
        return {"HOME=" + (data / "home").string(),
                "XDG_DATA_HOME=" + (data / "share").string(),
                "XDG_CONFIG_HOME=" + (data / "config").string(),
                "XDG_CACHE_HOME=" + (data / "cache").string(),
                "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                "DBUS_SESSION_BUS_ADDRESS=" + address_};
    }

    // Whether `name` has an owner on the bus.
    bool hasOwner(const char* name) const {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }

    ~SecretServiceBus() {
        stopChild(pid_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

  private:
    SecretServiceBus() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tembra-keyring-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        const auto socket = folder_ / "bus";
        address_ = "unix:path=" + socket.string();
        const auto config = folder_ / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>"
            << address_
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        pid_ = startBusDaemon({"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                               "--nosyslog"},
                              failure_);
        if (pid_ <= 0)
            return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // GLib keeps one session connection for the process; the bus going away at exit must
        // not end the process from inside GLib.
        if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            g_object_unref(connection);
        }
    }

    std::filesystem::path folder_;
    std::string address_;
    pid_t pid_ = -1;
    std::string failure_;
};

// One gnome-keyring-daemon (secrets only) on the private bus, keeping its keyrings in `data`.
class KeyringDaemon {
  public:
    enum Mode { unlocked, locked };

    static constexpr const char* password = "tembra-test-password";

    KeyringDaemon(SecretServiceBus& bus, Mode mode, std::filesystem::path data)
        : bus_(bus), data_(std::move(data)) {
        if (!bus.isRunning()) {
            failure_ = bus.failure();
            return;
        }
        for (const char* sub : {"home", "share", "config", "cache"})
            std::filesystem::create_directories(data_ / sub);
        int input[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0) {
            failure_ = "no pipe";
            return;
        }
        std::vector<std::string> arguments = {"gnome-keyring-daemon", "--foreground",
                                              "--components=secrets"};
        if (mode == unlocked)
            arguments.push_back("--unlock");
        pid_ = spawnChild(arguments, bus.environmentFor(data_), input[0]);
        ::close(input[0]);
        if (mode == unlocked) {
            const std::string text = password;
            [[maybe_unused]] const auto written = ::write(input[1], text.data(), text.size());
        }
        ::close(input[1]);
        if (pid_ <= 0) {
            failure_ = "gnome-keyring-daemon could not be started";
            return;
        }
        for (int i = 0; i < 3000 && !bus.hasOwner("org.freedesktop.secrets"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bus.hasOwner("org.freedesktop.secrets")) {
            failure_ = "gnome-keyring-daemon did not take the Secret Service name";
            stopChild(pid_);
            return;
        }
        for (int i = 0; mode == unlocked && i < 3000 && !defaultCollectionUnlocked(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (mode == unlocked && !defaultCollectionUnlocked()) {
            failure_ = "gnome-keyring-daemon did not unlock the login keyring";
            stopChild(pid_);
        }
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    ~KeyringDaemon() { stop(); }

    bool isRunning() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }

    // Ends the daemon and waits until its name has left the bus.
    void stop() {
        stopChild(pid_);
        for (int i = 0; i < 3000 && bus_.hasOwner("org.freedesktop.secrets"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

  private:
    static bool defaultCollectionUnlocked() {
        SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                          SECRET_SERVICE_NONE, nullptr, nullptr);
        if (!service)
            return false;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        const bool unlocked = collection && !secret_collection_get_locked(collection);
        if (collection)
            g_object_unref(collection);
        g_object_unref(service);
        return unlocked;
    }

    SecretServiceBus& bus_;
    std::filesystem::path data_;
    pid_t pid_ = -1;
    std::string failure_;
};

}  // namespace TembraApp::Testing
