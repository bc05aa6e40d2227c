#include <gtest/gtest.h>

#include "TembraCore/Diagnostics/CrashDiagnostic.h"
#include "TembraCore/Diagnostics/LoggingCrashReporter.h"

namespace TembraCore {
namespace {

CrashDiagnostic diagnostic(std::string exceptionType, std::vector<std::string> stacks) {
    return CrashDiagnostic{
        .exceptionType = std::move(exceptionType),
        .callStackSymbols = std::move(stacks),
        .buildSHA = "1a2b3c4d5",
        .appVersion = "0.0.1",
        .osVersion = "Linux 6.1.0",
    };
}

TEST(CrashDiagnosticTest, LogLineCountsStacksAndNamesBuild) {
    EXPECT_EQ(diagnostic("exc-1", {"stack-0", "stack-1", "stack-2"}).logLine(),
              "crash report: type=exc-1 frames=3 sha=g1a2b3c4d5 app=0.0.1");
    EXPECT_EQ(diagnostic("sig-11", {}).logLine(),
              "crash report: type=sig-11 frames=0 sha=g1a2b3c4d5 app=0.0.1");
}

TEST(CrashDiagnosticTest, RedactedCleansTypeStacksAndSystemButNotBuildFields) {
    CrashDiagnostic original =
        diagnostic("crashed at jane@example.com", {"stack-0", "at jane@example.com"});
    original.osVersion = "host of jane@example.com";
    original.buildSHA = "sha jane@example.com";
    original.appVersion = "app jane@example.com";

    const CrashDiagnostic cleaned = original.redacted();

    EXPECT_EQ(cleaned.exceptionType, "crashed at <email>");
    EXPECT_EQ(cleaned.callStackSymbols, (std::vector<std::string>{"stack-0", "at <email>"}));
    EXPECT_EQ(cleaned.osVersion, "host of <email>");
    EXPECT_EQ(cleaned.buildSHA, original.buildSHA);
    EXPECT_EQ(cleaned.appVersion, original.appVersion);
    EXPECT_EQ(diagnostic("sig-6", {"stack-0"}).redacted(), diagnostic("sig-6", {"stack-0"}));
}

TEST(LoggingCrashReporterTest, ReportsRedactedLineOnDiagnosticsLogger) {
    LoggingCrashReporter reporter;
    EXPECT_EQ(reporter.log().category(), "diagnostics");
    reporter.install();

    testing::internal::CaptureStderr();
    reporter.report(diagnostic("crashed at jane@example.com", {"stack-0"}));
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("crash report: type=crashed at <email> frames=1 sha=g1a2b3c4d5 app=0.0.1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error"), std::string::npos) << log;
    EXPECT_EQ(log.find("jane@example.com"), std::string::npos) << log;
}

}  // namespace
}  // namespace TembraCore
