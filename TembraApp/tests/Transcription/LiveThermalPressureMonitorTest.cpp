#include "TembraApp/Transcription/LiveThermalPressureMonitor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace thermal_monitor_test {

using TembraCore::ThermalState;
namespace fs = std::filesystem;

struct Trip {
    std::string type;
    long long millidegrees;
};

void writeZone(const fs::path& root, int index, long long temperature,
               const std::vector<Trip>& trips) {
    const fs::path zone = root / ("thermal_zone" + std::to_string(index));
    fs::create_directories(zone);
    std::ofstream(zone / "temp") << temperature << "\n";
    for (std::size_t i = 0; i < trips.size(); ++i) {
        const std::string prefix = "trip_point_" + std::to_string(i);
        std::ofstream(zone / (prefix + "_type")) << trips[i].type << "\n";
        std::ofstream(zone / (prefix + "_temp")) << trips[i].millidegrees << "\n";
    }
}

const std::vector<Trip> laptopTrips{
    {"active", 60000}, {"passive", 80000}, {"hot", 95000}, {"critical", 105000}};

TEST(LiveThermalPressureMonitorTest, TheHottestZoneAgainstItsTripPointsGivesTheState) {
    struct Zone {
        long long temperature;
        std::vector<Trip> trips;
    };
    struct Case {
        const char* name;
        std::vector<Zone> zones;
        ThermalState expected;
    };
    const std::vector<Case> cases{
        {"no zone", {}, ThermalState::nominal},
        {"below every trip", {{45000, laptopTrips}}, ThermalState::nominal},
        {"at an active trip", {{60000, laptopTrips}}, ThermalState::fair},
        {"past a passive trip", {{85000, laptopTrips}}, ThermalState::serious},
        {"at a hot trip", {{95000, laptopTrips}}, ThermalState::critical},
        {"past the critical trip", {{110000, laptopTrips}}, ThermalState::critical},
        {"zone without trips", {{99000, {}}}, ThermalState::nominal},
        {"disabled trip", {{50000, {{"passive", 0}}}}, ThermalState::nominal},
        {"unknown trip type", {{90000, {{"fan", 20000}}}}, ThermalState::nominal},
        {"highest zone wins",
         {{45000, laptopTrips}, {82000, laptopTrips}, {61000, laptopTrips}},
         ThermalState::serious},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TembraCore::Testing::TemporaryFolder folder;
        for (std::size_t i = 0; i < c.zones.size(); ++i)
            writeZone(folder.path(), static_cast<int>(i), c.zones[i].temperature, c.zones[i].trips);
        EXPECT_EQ(LiveThermalPressureMonitor(folder.path()).currentState(), c.expected);
    }
}

TEST(LiveThermalPressureMonitorTest, UnreadableValuesCountAsNoTrip) {
    TembraCore::Testing::TemporaryFolder folder;
    writeZone(folder.path(), 0, 90000, laptopTrips);
    std::ofstream(folder.path() / "thermal_zone0" / "temp") << "hot\n";
    writeZone(folder.path(), 1, 70000, laptopTrips);
    std::ofstream(folder.path() / "thermal_zone1" / "trip_point_0_temp") << "";
    EXPECT_EQ(LiveThermalPressureMonitor(folder.path()).currentState(), ThermalState::nominal);
}

TEST(LiveThermalPressureMonitorTest, UpdatesStartWithTheCurrentStateThenFollowChanges) {
    TembraCore::Testing::TemporaryFolder folder;
    writeZone(folder.path(), 0, 50000, laptopTrips);
    Async::ManualClock clock;
    LiveThermalPressureMonitor monitor(folder.path(), std::chrono::seconds(5), clock);
    auto updates = monitor.stateUpdates();
    auto next = [&updates] {
        return Async::blockOn([updates]() -> Async::Task<std::optional<ThermalState>> {
            co_return co_await updates.next();
        });
    };
    EXPECT_EQ(next(), ThermalState::nominal);

    clock.waitForPendingTimers(1);
    clock.advance(std::chrono::seconds(5));  // unchanged: nothing yielded
    clock.waitForPendingTimers(1);
    writeZone(folder.path(), 0, 97000, laptopTrips);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(next(), ThermalState::critical);
    clock.waitForPendingTimers(1);
    writeZone(folder.path(), 0, 81000, laptopTrips);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(next(), ThermalState::serious);
    // Ending the stream ends its polling. The poller is asleep first: one still on its way to
    // sleep would read the clock after the test has destroyed it.
    clock.waitForPendingTimers(1);
    updates.finish();
    clock.waitForPendingTimers(0);
}

}  // namespace thermal_monitor_test
}  // namespace TembraApp
