#include "Sonarith/Utilities/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Sonarith {

namespace {

// Host files are short; more than this is not the file we expect.
constexpr std::size_t maxHostFileBytes = 1 << 20;

std::optional<std::string> readHostFile(const char* path) {
    std::ifstream stream(path);
    if (!stream)
        return std::nullopt;
    std::string text(maxHostFileBytes, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

std::string trimmedLine(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto begin = std::find_if(text.begin(), text.end(), notSpace);
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

HostFacts HostFacts::current() {
    HostFacts facts;
    utsname names{};
    if (::uname(&names) == 0) {
        facts.operatingSystem = std::string(names.sysname) + " " + names.release;
        facts.architecture = names.machine;
    }
    if (const auto cpuinfo = readHostFile("/proc/cpuinfo"))
        facts.cpuModel = SystemInfo::cpuModelName(*cpuinfo);
    if (const auto product = readHostFile("/sys/class/dmi/id/product_name")) {
        const std::string name = trimmedLine(*product);
        if (!name.empty())
            facts.productName = name;
    }
    facts.activeProcessors = ::sysconf(_SC_NPROCESSORS_ONLN);
    facts.processors = ::sysconf(_SC_NPROCESSORS_CONF);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        facts.physicalMemoryBytes =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return facts;
}

std::optional<std::string> SystemInfo::cpuModelName(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || trimmedLine(line.substr(0, colon)) != "model name")
            continue;
        const std::string name = trimmedLine(line.substr(colon + 1));
        if (!name.empty())
            return name;
    }
    return std::nullopt;
}

std::string SystemInfo::formatMemory(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (value >= 10.0 || value == static_cast<double>(static_cast<std::uint64_t>(value)))
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string SystemInfo::summary(const HostFacts& facts) {
    const std::string chip = facts.cpuModel      ? *facts.cpuModel
                             : facts.productName ? *facts.productName
                                                 : std::string("UnknownChip");
    return facts.operatingSystem + ", arch=" + facts.architecture + ", chip=" + chip +
           ", cores=" + std::to_string(facts.activeProcessors) + "/" +
           std::to_string(facts.processors) + ", mem=" + formatMemory(facts.physicalMemoryBytes) +
           ", rosetta=false";
}

std::string SystemInfo::summary() {
    return summary(HostFacts::current());
}

SystemInfoReporter& SystemInfoReporter::shared() {
    static SystemInfoReporter reporter;
    return reporter;
}

void SystemInfoReporter::logOnce(const AppLogger& logger) {
    {
        std::lock_guard lock(mutex_);
        if (didLog_)
            return;
        didLog_ = true;
    }
    logger.info("Host environment: " + SystemInfo::summary());
}

ML::MLModelConfiguration MLModelConfigurationUtils::defaultConfiguration(
    ML::MLComputeUnits computeUnits) {
    ML::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    return configuration;
}

}  // namespace Sonarith
