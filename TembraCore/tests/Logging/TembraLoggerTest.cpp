#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

// Points standard error at a file while it lives.
class StandardErrorCapture {
  public:
    explicit StandardErrorCapture(const std::filesystem::path& file) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, STDERR_FILENO);
        ::close(target);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  private:
    int saved_ = -1;
};

// The lines of one category, without their timestamps.
std::vector<std::string> linesOf(const std::vector<std::string>& lines,
                                 const std::string& category) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.find("] [" + category + "] ") != std::string::npos)
            found.push_back(withoutTimestamp(line));
    }
    return found;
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
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\nb\tc\x01\x7f é", "a\\r\\nb\\tc\\x01\\x7F é"},
        {"plain — text → on, 日本語, emoji \U0001F600",
         "plain — text → on, 日本語, emoji \U0001F600"},
        // Unicode line ends, C1 controls and bidirectional overrides and isolates.
        {"a\u0085b\u2028c\u2029d", "a\\u0085b\\u2028c\\u2029d"},
        {"c1 \u0080 \u009B \u009F", "c1 \\u0080 \\u009B \\u009F"},
        {"bidi \u202Aa\u202Bb\u202Cc\u202Dd\u202Ee",
         "bidi \\u202Aa\\u202Bb\\u202Cc\\u202Dd\\u202Ee"},
        {"isolate \u2066a\u2067b\u2068c\u2069", "isolate \\u2066a\\u2067b\\u2068c\\u2069"},
        {"marks stay \u200E\u200F\u2027\u202F\u2065\u206A",
         "marks stay \u200E\u200F\u2027\u202F\u2065\u206A"},
        // Bytes that are not UTF-8 (0x85 alone is a line end in Latin-1).
        {"raw \x85 and \xFF\xFE and cut \xE2\x80", "raw \\x85 and \\xFF\\xFE and cut \\xE2\\x80"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(escapeControlCharacters(text), expected) << text;
    }
    EXPECT_EQ(TembraLogger("sync\n[info]\u2028").category(), "sync\\n[info]\\u2028");
}

// Both outputs receive the same cleaned text: each kind of secret is gone, ordinary lines are kept
// as they are, and neither a message nor a category can start a line of its own.
TEST(TembraLogger, RedactsSecretsAndKeepsOrdinaryLinesInTheFileAndOnStandardError) {
    TemporaryFolder folder;
    TembraLogger::installFileSink(std::make_shared<RollingFileLogSink>(folder.path(), "tembra"));
    const std::vector<std::pair<std::string, std::string>> secrets = {
        {"invite alice%40example.com", "invite <email>"},
        {"GET https://user:pass@api.example.com/v1",
         "GET https://<credentials>@api.example.com/v1"},
        {"callback /cb?code=4/0AX4XfWh&state=x&access_token=abc",
         "callback /cb?code=<secret>&state=x&access_token=<secret>"},
        {"sent Authorization: Bearer ya29.a0AfH6SMBx3kq9", "sent Authorization: Bearer <token>"},
        {"token Xy7Kp2Lm9Qw4Rt6Zv8Bn3Jd", "token <token>"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.SflKxwRJSMeKKF2QT4fw", "jwt <token>"},
        {"card 4111.1111.1111.1111 and 4111\u00A01111\u00A01111\u00A01111",
         "card <card> and <card>"},
        {"call 555/123/4567 or +49\t30\t12345678 or +49\u200930\u20091234\u20095678",
         "call <phone> or <phone> or <phone>"},
        {"iban DE89370400440532013000", "iban <iban>"},
        {"opened /home/alice/.local/state/Tembra/tembra.log",
         "opened ~/.local/state/Tembra/tembra.log"},
    };
    const std::vector<std::string> ordinary = {
        "status 500 after 28.8 s, retry 1234 of 5000 on 2024-05-17",
        "model openai_whisper-base v1.2.3 loaded in 1234 ms (id 7f3a9c2e)",
        "mic capture started (source=alsa_input.usb-Blue_Yeti-00.analog-stereo, rate=48000)",
        "rotated tembra.1.log at 1048576 bytes; progress 12345/67890",
    };
    TembraLogger check("check");
    {
        StandardErrorCapture capture(folder.path() / "stderr.txt");
        for (const auto& [message, expected] : secrets)
            check.info(message);
        for (const auto& line : ordinary)
            check.info(line);
        TembraLogger("forged\n[info] [auth]\u2028").warn("a\u2028b\u0085c\u202Ed");
    }
    Async::blockOn([] { return TembraLogger::flush(); });

    std::vector<std::string> expected;
    for (const auto& [message, redacted] : secrets)
        expected.push_back("[info] [check] " + redacted);
    for (const auto& line : ordinary)
        expected.push_back("[info] [check] " + line);
    const auto file = fileLines(folder.path() / "tembra.log");
    const auto standardError = fileLines(folder.path() / "stderr.txt");
    EXPECT_EQ(linesOf(file, "check"), expected);
    EXPECT_EQ(linesOf(standardError, "check"), expected);
    const std::vector<std::string> forged = {
        "[warn] [forged\\n[info] [auth]\\u2028] a\\u2028b\\u0085c\\u202Ed"};
    EXPECT_EQ(linesOf(file, "forged\\n[info] [auth]\\u2028"), forged);
    EXPECT_EQ(linesOf(standardError, "forged\\n[info] [auth]\\u2028"), forged);
}
