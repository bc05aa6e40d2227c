#pragma once

// The per-device preferences: one JSON object in $XDG_CONFIG_HOME/Tembra/preferences.json. Every
// read goes to the file, so a value written by another process or another store object is seen
// at once; every write replaces the file in one step (mode 0600, folder 0700), so a reader never
// sees half a file. Observers hear of writes made through this object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

class DevicePreferences {
  public:
    // A file above this is not read (it holds a handful of switches and names); it reads as empty.
    static constexpr std::uintmax_t maxFileBytes = 1 << 20;

    // Called with the key after a write through this object changed or removed its value.
    using Observer = std::function<void(const std::string& key)>;

    // Ends the observation when destroyed.
    class Observation {
      public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&&) noexcept = default;
        ~Observation();

      private:
        friend class DevicePreferences;
        Observation(std::weak_ptr<void> registry, std::uint64_t id);
        std::weak_ptr<void> registry_;
        std::uint64_t id_ = 0;
    };

    explicit DevicePreferences(std::filesystem::path file);

    // $XDG_CONFIG_HOME/Tembra/preferences.json, with ~/.config for an unset or relative
    // XDG_CONFIG_HOME; none without a usable home.
    static std::optional<std::filesystem::path> defaultFile();

    const std::filesystem::path& file() const { return file_; }

    // Typed reads: none when the key is absent, the value has another type, or the file is
    // missing, unreadable or not a JSON object.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    // A switch that is on unless a Boolean false is stored.
    bool isOn(std::string_view key) const;

    // Writes throw std::filesystem::filesystem_error when the file cannot be replaced. A file that
    // is not a JSON object is replaced by an object holding the new value.
    void setBool(std::string_view key, bool value);
    void setString(std::string_view key, std::string_view value);
    void setInteger(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void remove(std::string_view key);

    [[nodiscard]] Observation observe(Observer observer);

  private:
    struct Registry;
    // Applies `change` to the stored object under the write lock and tells the observers when
    // the stored bytes changed.
    void write(std::string_view key, const std::function<bool(void* object)>& change);

    std::filesystem::path file_;
    std::mutex writeLock_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace TembraCore
