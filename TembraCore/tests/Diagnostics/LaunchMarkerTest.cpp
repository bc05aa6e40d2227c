#include <gtest/gtest.h>

#include "TembraCore/Diagnostics/LaunchMarker.h"

namespace TembraCore {
namespace {

TEST(LaunchMarkerTest, RawValuesInOrder) {
    ASSERT_EQ(allLaunchMarkers.size(), 2u);
    EXPECT_EQ(rawValue(allLaunchMarkers[0]), "first-run-ready");
    EXPECT_EQ(rawValue(allLaunchMarkers[1]), "boot-interactive");
}

TEST(LaunchMarkerLogTest, LineNamesMarkerAndRevision) {
    EXPECT_EQ(LaunchMarkerLog::line(LaunchMarker::firstRunReady, "1a2b3c4d5"),
              "first-run-ready sha=g1a2b3c4d5");
    EXPECT_EQ(LaunchMarkerLog::line(LaunchMarker::bootInteractive, "unknown"),
              "boot-interactive sha=gunknown");
    const BuildStamp stamp{"0f0e0d0c0", true, "2026-01-02T03:04:05Z", "0.0.1"};
    EXPECT_EQ(LaunchMarkerLog::line(LaunchMarker::bootInteractive, stamp),
              "boot-interactive sha=g0f0e0d0c0");
}

TEST(LaunchMarkerLogTest, RecordLogsLineOnAppLogger) {
    const BuildStamp stamp{"1a2b3c4d5", false, "2026-01-02T03:04:05Z", "0.0.1"};
    testing::internal::CaptureStderr();
    LaunchMarkerLog::record(LaunchMarker::firstRunReady, stamp);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("first-run-ready sha=g1a2b3c4d5"), std::string::npos) << log;
    EXPECT_NE(log.find("app"), std::string::npos) << log;
}

}  // namespace
}  // namespace TembraCore
