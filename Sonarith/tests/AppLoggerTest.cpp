#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "Sonarith/Logging/AppLogger.h"

namespace app_logger_test {

using Sonarith::AppLogger;

TEST(AppLoggerTest, OnlyWarningsAndWorseMakeAConsoleLineInTheFixedFormat) {
    EXPECT_FALSE(AppLogger::consoleLine(AppLogger::Level::info, "Diarizer", "hello"));
    EXPECT_FALSE(AppLogger::consoleLine(AppLogger::Level::notice, "Diarizer", "hello"));
    const std::regex format(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[(\w+)\] \[Sonarith\.(\w+)\] (.*)\n)");
    const struct {
        AppLogger::Level level;
        const char* word;
    } cases[] = {{AppLogger::Level::warning, "WARN"},
                 {AppLogger::Level::error, "ERROR"},
                 {AppLogger::Level::fault, "FAULT"}};
    for (const auto& item : cases) {
        const auto line = AppLogger::consoleLine(item.level, "SpeakerManager", "a message");
        ASSERT_TRUE(line);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(*line, parts, format)) << *line;
        EXPECT_EQ(parts[1], item.word);
        EXPECT_EQ(parts[2], "SpeakerManager");
        EXPECT_EQ(parts[3], "a message");
    }
}

TEST(AppLoggerTest, LevelsComeFromRawValuesZeroToFive) {
    EXPECT_EQ(AppLogger::levelFromRawValue(0), AppLogger::Level::debug);
    EXPECT_EQ(AppLogger::levelFromRawValue(5), AppLogger::Level::fault);
    EXPECT_FALSE(AppLogger::levelFromRawValue(6));
    EXPECT_FALSE(AppLogger::levelFromRawValue(-1));
}

TEST(AppLoggerTest, EveryMessageReachesTheSinkAndWarningsTheConsole) {
    std::vector<std::string> received;
    AppLogger::setSink([&](AppLogger::Level level, const std::string& subsystem,
                           const std::string& category, const std::string& message) {
        received.push_back(std::to_string(static_cast<int>(level)) + " " + subsystem + " " +
                           category + " " + message);
    });
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_NONBLOCK), 0);
    AppLogger::setConsoleDescriptorForTesting(pipe[1]);

    AppLogger::setDefaultSubsystem("test.subsystem");
    const AppLogger logger("Segmentation");
    AppLogger::setDefaultSubsystem("com.velamund");
    logger.info("quiet");
    logger.warning("loud");

    AppLogger::setConsoleDescriptorForTesting(STDERR_FILENO);
    AppLogger::setSink({});
    char buffer[512];
    const ssize_t length = ::read(pipe[0], buffer, sizeof buffer);
    ::close(pipe[0]);
    ::close(pipe[1]);

    EXPECT_EQ(received, (std::vector<std::string>{"1 test.subsystem Segmentation quiet",
                                                  "3 test.subsystem Segmentation loud"}));
    ASSERT_GT(length, 0);
    const std::string console(buffer, static_cast<std::size_t>(length));
    EXPECT_NE(console.find("[WARN] [Sonarith.Segmentation] loud\n"), std::string::npos);
    EXPECT_EQ(console.find("quiet"), std::string::npos);
}

TEST(AppLoggerTest, AFailedConsoleWriteIsReportedOnStandardOutputAndTheCallerGoesOn) {
    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]);
    ::close(closed[1]);
    AppLogger::setConsoleDescriptorForTesting(closed[1]);
    testing::internal::CaptureStdout();
    AppLogger("Diarizer").warning("nowhere to go");
    const std::string output = testing::internal::GetCapturedStdout();
    AppLogger::setConsoleDescriptorForTesting(STDERR_FILENO);
    EXPECT_EQ(output.rfind("Failed to write to stderr: ", 0), 0u) << output;
}

}  // namespace app_logger_test
