#include "TembraCore/Preferences/DevicePreferences.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore {

namespace device_preferences_detail {

nlohmann::json readObject(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > DevicePreferences::maxFileBytes)
        return nlohmann::json::object();
    const std::optional<std::string> bytes = readWholeFile(file);
    if (!bytes)
        return nlohmann::json::object();
    nlohmann::json parsed = nlohmann::json::parse(*bytes, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

std::optional<nlohmann::json> storedValue(const std::filesystem::path& file, std::string_view key) {
    nlohmann::json object = readObject(file);
    const auto found = object.find(std::string(key));
    if (found == object.end())
        return std::nullopt;
    return *found;
}

}  // namespace device_preferences_detail

struct DevicePreferences::Registry {
    std::mutex lock;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
};

DevicePreferences::Observation::Observation(std::weak_ptr<void> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

DevicePreferences::Observation::~Observation() {
    const auto registry = std::static_pointer_cast<Registry>(registry_.lock());
    if (!registry)
        return;
    std::lock_guard guard(registry->lock);
    registry->observers.erase(id_);
}

DevicePreferences::DevicePreferences(std::filesystem::path file)
    : file_(std::move(file)), registry_(std::make_shared<Registry>()) {}

std::optional<std::filesystem::path> DevicePreferences::defaultFile() {
    namespace fs = std::filesystem;
    fs::path base;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && fs::path(configHome).is_absolute()) {
        base = configHome;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !fs::path(home).is_absolute())
            return std::nullopt;
        base = fs::path(home) / ".config";
    }
    return base / "Tembra" / "preferences.json";
}

std::optional<bool> DevicePreferences::boolValue(std::string_view key) const {
    const auto value = device_preferences_detail::storedValue(file_, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> DevicePreferences::stringValue(std::string_view key) const {
    const auto value = device_preferences_detail::storedValue(file_, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> DevicePreferences::integerValue(std::string_view key) const {
    const auto value = device_preferences_detail::storedValue(file_, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value->get<std::int64_t>();
}

std::optional<double> DevicePreferences::doubleValue(std::string_view key) const {
    const auto value = device_preferences_detail::storedValue(file_, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

bool DevicePreferences::isOn(std::string_view key) const {
    return boolValue(key).value_or(true);
}

void DevicePreferences::write(std::string_view key,
                              const std::function<bool(void* object)>& change) {
    {
        std::lock_guard guard(writeLock_);
        nlohmann::json object = device_preferences_detail::readObject(file_);
        if (!change(&object))
            return;
        createPrivateDirectories(file_.parent_path());
        writeFileAtomically(file_, object.dump(2) + "\n");
    }
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard guard(registry_->lock);
        for (const auto& entry : registry_->observers)
            observers.push_back(entry.second);
    }
    const std::string changedKey(key);
    for (const auto& observer : observers)
        (*observer)(changedKey);
}

namespace device_preferences_detail {

// Stores the value; false when the same value is already stored.
bool store(void* target, std::string_view key, nlohmann::json value) {
    auto& object = *static_cast<nlohmann::json*>(target);
    const std::string name(key);
    const auto found = object.find(name);
    if (found != object.end() && *found == value && found->type() == value.type())
        return false;
    object[name] = std::move(value);
    return true;
}

}  // namespace device_preferences_detail

void DevicePreferences::setBool(std::string_view key, bool value) {
    write(key, [&](void* object) { return device_preferences_detail::store(object, key, value); });
}

void DevicePreferences::setString(std::string_view key, std::string_view value) {
    write(key, [&](void* object) {
        return device_preferences_detail::store(object, key, std::string(value));
    });
}

void DevicePreferences::setInteger(std::string_view key, std::int64_t value) {
    write(key, [&](void* object) { return device_preferences_detail::store(object, key, value); });
}

void DevicePreferences::setDouble(std::string_view key, double value) {
    // JSON has no representation for these; storing null would read back as absent anyway.
    if (!std::isfinite(value))
        throw std::invalid_argument("preference values must be finite numbers");
    write(key, [&](void* object) { return device_preferences_detail::store(object, key, value); });
}

void DevicePreferences::remove(std::string_view key) {
    write(key, [&](void* object) {
        return static_cast<nlohmann::json*>(object)->erase(std::string(key)) > 0;
    });
}

DevicePreferences::Observation DevicePreferences::observe(Observer observer) {
    std::lock_guard guard(registry_->lock);
    const std::uint64_t id = registry_->nextId++;
    registry_->observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
    return Observation(registry_, id);
}

}  // namespace TembraCore
