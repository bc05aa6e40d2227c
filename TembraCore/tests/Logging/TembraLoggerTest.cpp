#include <gtest/gtest.h>

#include <regex>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

using namespace TembraCore;
using Level = TembraLogger::Level;
using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;

namespace {

std::vector<std::string> fileLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream stream(readFile(file));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Drops the leading timestamp, checking its shape.
std::string withoutTimestamp(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z )");
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    return line.substr(25);
}

}  // namespace

// The file sink is process-wide and installed once, so the whole road is one test.
TEST(TembraLogger, WritesRedactedEscapedLinesOfEveryLevelToTheFileOnceInstalled) {
    TemporaryFolder folder;
    TembraLogger sync("sync");
    sync.info("before the sink");
    Async::blockOn([] { return TembraLogger::flush(); });  // no drain yet: returns at once

    auto sink = std::make_shared<RollingFileLogSink>(folder.path(), "tembra");
    TembraLogger::installFileSink(sink);
    sync.debug("pull finished");
    TembraLogger("db").debug("pull finished");
    sync.warn("invite sent to ada@example.com");
    sync.error("forged\n2026-01-01T00:00:00.000Z [info] [auth] signed in");
    TembraLogger::app().info("calendar sync fetch failed — retrying → later");
    Async::blockOn([] { return TembraLogger::flush(); });

    const auto lines = fileLines(folder.path() / "tembra.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(withoutTimestamp(lines[0]), "[debug] [sync] pull finished");
    EXPECT_EQ(withoutTimestamp(lines[1]), "[debug] [db] pull finished");
    EXPECT_EQ(withoutTimestamp(lines[2]), "[warn] [sync] invite sent to <email>");
    EXPECT_EQ(withoutTimestamp(lines[3]),
              "[error] [sync] forged\\n2026-01-01T00:00:00.000Z [info] [auth] signed in");
    EXPECT_EQ(withoutTimestamp(lines[4]),
              "[info] [app] calendar sync fetch failed — retrying → later");
}

TEST(TembraLogger, LevelsRoundTripThroughTheirRawValues) {
    for (auto level : {Level::debug, Level::info, Level::warn, Level::error}) {
        EXPECT_EQ(levelFromRawValue(rawValue(level)), level);
    }
    EXPECT_EQ(levelFromRawValue("warning"), std::nullopt);
}

TEST(TembraLogger, DropReportLineNamesCountCapacityAndPolicy) {
    EXPECT_EQ(withoutTimestamp(TembraLogger::dropReportLine(37)),
              "[warn] [logging] log drain dropped 37 line(s) under burst (capacity 1024, "
              "drop-oldest)");
}

TEST(TembraLogger, EscapesEveryControlCharacterAndNothingElse) {
    EXPECT_EQ(escapeControlCharacters("a\r\nb\tc\x01\x7f é"), "a\\r\\nb\\tc\\x01\\x7F é");
    EXPECT_EQ(escapeControlCharacters("plain — text"), "plain — text");
}
