#include "TembraApp/Transcription/LiveThermalPressureMonitor.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "Platform/Async/Spawn.h"

namespace TembraApp {

namespace thermal_monitor_detail {

using TembraCore::ThermalState;
namespace fs = std::filesystem;

// Sysfs values are one short line; a longer file is not a thermal attribute.
std::optional<std::string> readLine(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    char buffer[64] = {};
    in.read(buffer, sizeof buffer - 1);
    std::string text(buffer, static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<long long> readMillidegrees(const fs::path& file) {
    const auto text = readLine(file);
    if (!text || text->empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*text, &used);
        if (used != text->size())
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ThermalState> stateOfTrip(const std::string& type) {
    if (type == "active")
        return ThermalState::fair;
    if (type == "passive")
        return ThermalState::serious;
    if (type == "hot" || type == "critical")
        return ThermalState::critical;
    return std::nullopt;
}

ThermalState zoneState(const fs::path& zone) {
    ThermalState state = ThermalState::nominal;
    const auto temperature = readMillidegrees(zone / "temp");
    if (!temperature)
        return state;
    for (int trip = 0; trip < LiveThermalPressureMonitor::maxTripPoints; ++trip) {
        const std::string prefix = "trip_point_" + std::to_string(trip);
        const auto type = readLine(zone / (prefix + "_type"));
        if (!type)
            break;
        const auto tripState = stateOfTrip(*type);
        const auto tripTemperature = readMillidegrees(zone / (prefix + "_temp"));
        // Disabled trips read as zero or below.
        if (tripState && tripTemperature && *tripTemperature > 0 &&
            *temperature >= *tripTemperature)
            state = std::max(state, *tripState);
    }
    return state;
}

ThermalState machineState(const fs::path& root) {
    ThermalState state = ThermalState::nominal;
    for (int zone = 0; zone < LiveThermalPressureMonitor::maxZones; ++zone) {
        const fs::path folder = root / ("thermal_zone" + std::to_string(zone));
        std::error_code error;
        if (!fs::exists(folder, error))
            continue;
        state = std::max(state, zoneState(folder));
    }
    return state;
}

Async::Task<void> poll(fs::path root, Async::Clock::Duration interval, Async::Clock& clock,
                       Async::Channel<ThermalState> updates) {
    ThermalState last = machineState(root);
    auto first = updates.yield(last);
    if (first.kind == Async::YieldResult<ThermalState>::Kind::terminated)
        co_return;
    for (;;) {
        co_await Async::sleep(clock, interval);
        const ThermalState now = machineState(root);
        if (now == last)
            continue;
        last = now;
        auto result = updates.yield(now);
        if (result.kind == Async::YieldResult<ThermalState>::Kind::terminated)
            co_return;
    }
}

}  // namespace thermal_monitor_detail

LiveThermalPressureMonitor::LiveThermalPressureMonitor(std::filesystem::path root,
                                                       Async::Clock::Duration pollInterval,
                                                       Async::Clock& clock)
    : root_(std::move(root)), pollInterval_(pollInterval), clock_(clock) {}

TembraCore::ThermalState LiveThermalPressureMonitor::currentState() const {
    return thermal_monitor_detail::machineState(root_);
}

Async::Channel<TembraCore::ThermalState> LiveThermalPressureMonitor::stateUpdates() {
    Async::Channel<TembraCore::ThermalState> updates;
    auto task = Async::spawn(Async::ThreadPool::shared(), [root = root_, interval = pollInterval_,
                                                           &clock = clock_, updates] {
        return thermal_monitor_detail::poll(root, interval, clock, updates);
    });
    updates.onTermination([task](Async::Termination) { task.cancel(); });
    return updates;
}

}  // namespace TembraApp
