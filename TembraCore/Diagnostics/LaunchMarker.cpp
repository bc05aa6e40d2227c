#include "TembraCore/Diagnostics/LaunchMarker.h"

#include "TembraCore/Build/BuildSHALog.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

std::string_view rawValue(LaunchMarker marker) {
    switch (marker) {
        case LaunchMarker::firstRunReady:
            return "first-run-ready";
        case LaunchMarker::bootInteractive:
            return "boot-interactive";
    }
    return "first-run-ready";
}

namespace LaunchMarkerLog {

std::string line(LaunchMarker marker, std::string_view sha) {
    return std::string(rawValue(marker)) + " " + BuildSHALog::fragment(sha);
}

std::string line(LaunchMarker marker, const BuildStamp& stamp) {
    return line(marker, stamp.shortSHA);
}

void record(LaunchMarker marker, const BuildStamp& stamp) {
    TembraLogger::app().info(line(marker, stamp));
}

}  // namespace LaunchMarkerLog

}  // namespace TembraCore
