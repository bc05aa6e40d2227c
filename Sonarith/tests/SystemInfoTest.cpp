#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Sonarith/Utilities/SystemInfo.h"

namespace system_info_test {

using namespace Sonarith;

TEST(SystemInfoTest, TheHostLineNamesTheChipFromTheBestSourceAtHand) {
    HostFacts facts;
    facts.operatingSystem = "Linux 6.1.0";
    facts.architecture = "x86_64";
    facts.activeProcessors = 6;
    facts.processors = 8;
    facts.physicalMemoryBytes = std::uint64_t{24} << 30;
    const struct {
        std::optional<std::string> cpu;
        std::optional<std::string> product;
        const char* chip;
    } cases[] = {
        {"AMD EPYC 7B13", "Standard PC", "AMD EPYC 7B13"},
        {std::nullopt, "Standard PC", "Standard PC"},
        {std::nullopt, std::nullopt, "UnknownChip"},
    };
    for (const auto& item : cases) {
        facts.cpuModel = item.cpu;
        facts.productName = item.product;
        EXPECT_EQ(SystemInfo::summary(facts), std::string("Linux 6.1.0, arch=x86_64, chip=") +
                                                  item.chip +
                                                  ", cores=6/8, mem=24 GB, rosetta=false");
    }
    const std::string live = SystemInfo::summary();
    EXPECT_NE(live.find(", arch="), std::string::npos);
    EXPECT_EQ(live.substr(live.size() - 13), "rosetta=false");
}

TEST(SystemInfoTest, ProcessorNameAndMemoryAreReadAsTheSystemWritesThem) {
    EXPECT_EQ(SystemInfo::cpuModelName("processor\t: 0\nmodel name\t: Intel Xeon  \nflags\t: x\n"),
              "Intel Xeon");
    EXPECT_EQ(SystemInfo::cpuModelName("processor\t: 0\nmodel name\t:   \n"), std::nullopt);
    EXPECT_EQ(SystemInfo::cpuModelName(""), std::nullopt);
    EXPECT_EQ(SystemInfo::formatMemory(512), "512 bytes");
    EXPECT_EQ(SystemInfo::formatMemory(1536), "1.5 KB");
    EXPECT_EQ(SystemInfo::formatMemory(std::uint64_t{16} << 30), "16 GB");
}

TEST(SystemInfoTest, TheHostEnvironmentIsLoggedOnceHoweverManyLoadsStartTogether) {
    std::vector<std::string> lines;
    std::mutex mutex;
    AppLogger::setSink([&](AppLogger::Level, const std::string&, const std::string& category,
                           const std::string& message) {
        std::lock_guard lock(mutex);
        if (category == "SystemInfoTest")
            lines.push_back(message);
    });
    SystemInfoReporter reporter;
    const AppLogger logger("SystemInfoTest");
    std::vector<std::thread> loads;
    for (int i = 0; i < 4; ++i)
        loads.emplace_back([&] { reporter.logOnce(logger); });
    for (auto& load : loads)
        load.join();
    reporter.logOnce(logger);
    AppLogger::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().rfind("Host environment: ", 0), 0u);
}

TEST(SystemInfoTest, TheDefaultConfigurationKeepsTheComputeUnitsAsked) {
    EXPECT_EQ(
        MLModelConfigurationUtils::defaultConfiguration(ML::MLComputeUnits::cpuOnly).computeUnits,
        ML::MLComputeUnits::cpuOnly);
}

}  // namespace system_info_test
