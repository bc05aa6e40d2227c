#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "TembraApp/Diagnostics/FatalSignalHandler.h"
#include "TembraApp/Diagnostics/LinuxCrashReporter.h"
#include "TembraCore/Diagnostics/OperatingSystemVersion.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {

using namespace TembraCore;
namespace {

namespace fs = std::filesystem;
using Testing::permissionBits;
using Testing::readFile;
using Testing::TemporaryFolder;
using Testing::writeFile;

class RecordingReporter : public CrashReporting {
  public:
    RecordingReporter(std::vector<CrashDiagnostic>& reports, int& installs)
        : reports_(reports), installs_(installs) {}
    void install() override { ++installs_; }
    void report(const CrashDiagnostic& diagnostic) override { reports_.push_back(diagnostic); }

  private:
    std::vector<CrashDiagnostic>& reports_;
    int& installs_;
};

struct Collector {
    std::vector<CrashDiagnostic> reports;
    int installs = 0;

    LinuxCrashReporter reporter(const fs::path& logs) {
        return LinuxCrashReporter(std::make_unique<RecordingReporter>(reports, installs),
                                  DiagnosticPayloadStore(logs), "current-sha", "current-version",
                                  logs);
    }
};

struct ChildEnd {
    pid_t pid = 0;
    int status = 0;
};

// Runs `body` in a child process that must die by a signal; core dumps are switched off there.
ChildEnd runCrashingChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A child stuck on a lock inherited from the fork fails the test instead of hanging it.
        ::alarm(30);
        body();
        ::_exit(99);
    }
    ChildEnd end{pid, 0};
    ::waitpid(pid, &end.status, 0);
    return end;
}

fs::path pendingFile(const fs::path& folder, pid_t pid) {
    return folder / ("pending-crash-" + std::to_string(pid) + ".json");
}

std::uint64_t nowMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

TEST(FatalSignalHandlerTest, CrashLeavesPendingFileAndStillEndsByTheSignal) {
    struct Case {
        const char* name;
        int signalNumber;
        std::function<void()> crash;
    };
    const Case cases[] = {
        {"raised SIGSEGV", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"raised SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }},
        {"raised SIGILL", SIGILL, [] { ::raise(SIGILL); }},
        {"raised SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
        {"raised SIGTRAP", SIGTRAP, [] { ::raise(SIGTRAP); }},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const fs::path logs = folder.path() / "logs";
        const std::uint64_t before = nowMilliseconds();

        const ChildEnd end = runCrashingChild([&] {
            FatalSignalHandler::install(logs, "1a2b3c4d5", "0.0.\"1\"");
            c.crash();
        });

        ASSERT_TRUE(WIFSIGNALED(end.status)) << c.name << " status " << end.status;
        EXPECT_EQ(WTERMSIG(end.status), c.signalNumber) << c.name;
        const fs::path pending = pendingFile(logs, end.pid);
        ASSERT_TRUE(fs::exists(pending)) << c.name;
        EXPECT_EQ(permissionBits(pending), 0600u) << c.name;
        EXPECT_EQ(permissionBits(logs), 0700u) << c.name;

        const auto content = nlohmann::json::parse(readFile(pending));
        EXPECT_EQ(content["signal"], c.signalNumber) << c.name;
        EXPECT_EQ(content["buildSHA"], "1a2b3c4d5") << c.name;
        EXPECT_EQ(content["appVersion"], "0.0.\"1\"") << c.name;
        EXPECT_GE(content["timeMs"].get<std::uint64_t>(), before) << c.name;
        EXPECT_LE(content["timeMs"].get<std::uint64_t>(), nowMilliseconds()) << c.name;
        const auto& callStacks = content["callStackTree"]["callStacks"];
        ASSERT_EQ(callStacks.size(), 1u) << c.name;
        EXPECT_EQ(callStacks[0]["threadAttributed"], true) << c.name;
        ASSERT_FALSE(callStacks[0]["frames"].empty()) << c.name;
        EXPECT_GT(callStacks[0]["frames"][0]["address"].get<std::uint64_t>(), 0u) << c.name;
    }
}

TEST(LinuxCrashReporterTest, CollectReportsStoresAndRemovesPendingCrash) {
    TemporaryFolder folder;
    const fs::path logs = folder.path();
    const ChildEnd end = runCrashingChild([&] {
        FatalSignalHandler::install(logs, "1a2b3c4d5", "0.0.1");
        ::raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(end.status));
    const fs::path pending = pendingFile(logs, end.pid);
    const auto crash = nlohmann::json::parse(readFile(pending));

    Collector collector;
    collector.reporter(logs).collectPendingCrashes();

    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_EQ(collector.reports[0], (CrashDiagnostic{
                                        .exceptionType = "sig-11",
                                        .callStackSymbols = {"stack-0"},
                                        .buildSHA = "1a2b3c4d5",
                                        .appVersion = "0.0.1",
                                        .osVersion = operatingSystemVersionText(),
                                    }));
    EXPECT_FALSE(fs::exists(pending));

    const auto stored = DiagnosticPayloadStore(logs).storedPayloads();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].filename(),
              "mx-crash-" + std::to_string(crash["timeMs"].get<std::uint64_t>()) + ".json");
    const auto payload = nlohmann::json::parse(readFile(stored[0]));
    EXPECT_EQ(payload["kind"], "crash");
    EXPECT_EQ(payload["buildSHA"], "1a2b3c4d5");
    EXPECT_EQ(payload["appVersion"], "0.0.1");
    EXPECT_EQ(payload["callStackTree"], crash["callStackTree"]);
}

TEST(LinuxCrashReporterTest, InstallCollectsEarlierCrashesThenArmsHandler) {
    TemporaryFolder folder;
    const fs::path logs = folder.path();
    const fs::path earlier = logs / "pending-crash-1.json";
    writeFile(earlier,
              R"({"appVersion":"0.0.0","buildSHA":"0ldc0ffee","signal":7,"timeMs":1767323045123,)"
              R"("callStackTree":{"callStacks":[{"frames":[]},{"frames":[]}]}})");

    const ChildEnd end = runCrashingChild([&] {
        Collector collector;
        LinuxCrashReporter reporter = collector.reporter(logs);
        reporter.install();
        if (collector.reports.size() != 1 || collector.installs != 1)
            ::_exit(98);
        ::raise(SIGSEGV);
    });

    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(logs / "metrickit" / "mx-crash-1767323045123.json"));
    const auto pending = nlohmann::json::parse(readFile(pendingFile(logs, end.pid)));
    EXPECT_EQ(pending["buildSHA"], "current-sha");
    EXPECT_EQ(pending["appVersion"], "current-version");
}

TEST(LinuxCrashReporterTest, DamagedPendingFileIsReportedAsUnknownAndKept) {
    TemporaryFolder folder;
    const fs::path logs = folder.path();
    const std::string damaged = R"({"appVersion":"0.0.1","buildSHA":"1a2b3c4d5","signal":11,"time)";
    writeFile(logs / "pending-crash-42.json", damaged);
    writeFile(logs / "pending-crash-43.json", R"({"signal":"eleven","callStackTree":[]})");
    writeFile(logs / "tembra.log", "not a crash");

    Collector collector;
    collector.reporter(logs).collectPendingCrashes();

    ASSERT_EQ(collector.reports.size(), 2u);
    for (const CrashDiagnostic& report : collector.reports) {
        EXPECT_EQ(report.exceptionType, "unknown");
        EXPECT_TRUE(report.callStackSymbols.empty());
        EXPECT_EQ(report.buildSHA, "unknown");
        EXPECT_EQ(report.appVersion, "unknown");
    }
    EXPECT_FALSE(fs::exists(logs / "pending-crash-42.json"));
    EXPECT_FALSE(fs::exists(logs / "pending-crash-43.json"));
    EXPECT_TRUE(fs::exists(logs / "tembra.log"));

    std::vector<nlohmann::json> trees;
    for (const auto& stored : DiagnosticPayloadStore(logs).storedPayloads()) {
        trees.push_back(nlohmann::json::parse(readFile(stored))["callStackTree"]);
    }
    EXPECT_TRUE(std::find(trees.begin(), trees.end(), nlohmann::json(damaged)) != trees.end());
    EXPECT_TRUE(std::find(trees.begin(), trees.end(), nlohmann::json::array()) != trees.end());
}

TEST(LinuxCrashReporterTest, NothingPendingReportsNothing) {
    TemporaryFolder folder;
    Collector collector;
    collector.reporter(folder.path() / "absent").collectPendingCrashes();
    collector.reporter(folder.path()).collectPendingCrashes();
    EXPECT_TRUE(collector.reports.empty());
    EXPECT_FALSE(fs::exists(folder.path() / "metrickit"));
}

TEST(LinuxCrashReporterTest, ReportForwardsToCore) {
    TemporaryFolder folder;
    Collector collector;
    const CrashDiagnostic diagnostic{"sig-6", {}, "s", "v", "os"};
    collector.reporter(folder.path()).report(diagnostic);
    EXPECT_EQ(collector.reports, std::vector<CrashDiagnostic>{diagnostic});
}

}  // namespace
}  // namespace TembraApp
