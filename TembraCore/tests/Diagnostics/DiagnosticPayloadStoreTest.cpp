#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TembraCore/Diagnostics/DiagnosticPayloadStore.h"
#include "TembraCore/Diagnostics/OperatingSystemVersion.h"

namespace TembraCore {
namespace {

namespace fs = std::filesystem;
using Testing::TemporaryFolder;
using Testing::permissionBits;
using Testing::readFile;
using Testing::writeFile;
using Key = DiagnosticPayloadStore::PayloadKey;
using std::chrono::milliseconds;
using std::chrono::system_clock;

constexpr std::uint64_t someMillisecond = 1767323045123;  // 2026-01-02T03:04:05.123Z

system_clock::time_point atMillisecond(std::int64_t count) {
    return system_clock::time_point(milliseconds(count));
}

std::vector<std::string> fileNames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(path.filename().string());
    return names;
}

std::string payloadName(std::string_view kind, std::uint64_t ms) {
    return "mx-" + std::string(kind) + "-" + std::to_string(ms) + ".json";
}

TEST(DiagnosticPayloadStoreTest, PayloadKeyParsesNamesAndRejectsOthers) {
    const std::string m = std::to_string(someMillisecond);
    struct Case {
        std::string name;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {"mx-crash-" + m + ".json", Key{someMillisecond, 0}},
        {"mx-crash-" + m + "-1.json", Key{someMillisecond, 1}},
        {"mx-cpu-exception-" + m + ".json", Key{someMillisecond, 0}},
        {"mx-cpu-exception-" + m + "-7.json", Key{someMillisecond, 7}},
        {"mx-hang-1000000000.json", Key{1000000000, 0}},
        {"mx--crash--" + m + "--2.json", Key{someMillisecond, 2}},
        {"mx-cpu-exception-7.json", std::nullopt},
        {"mx-crash-123.json", std::nullopt},
        {"mx-" + m + ".json", std::nullopt},
        {"mx-crash-" + m + ".json.tmp", std::nullopt},
        {"mx-crash-" + m + "-x.json", std::nullopt},
        {"mx-crash-123456789-1.json", std::nullopt},
        {"mx-crash-99999999999999999999.json", std::nullopt},
        {"mx-.json", std::nullopt},
        {"crash-" + m + ".json", std::nullopt},
        {"notes.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagnosticPayloadStore::payloadKey(c.name), c.expected) << c.name;
    }
}

TEST(DiagnosticPayloadStoreTest, PersistWritesSortedPrettyJsonInPrivateFolder) {
    TemporaryFolder folder;
    const DiagnosticPayloadStore store(folder.path());
    EXPECT_EQ(store.directory(), folder.path() / "metrickit");
    EXPECT_EQ(store.keepNewest(), 20u);
    EXPECT_FALSE(fs::exists(store.directory()));  // construction touches nothing

    const auto written = store.persist("cpu-exception", R"({"callStacks":[{"frames":[]}]})",
                                       "1a2b3c4d5", "0.0.1", atMillisecond(someMillisecond));

    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, store.directory() / payloadName("cpu-exception", someMillisecond));
    EXPECT_EQ(permissionBits(store.directory()), 0700u);
    EXPECT_EQ(permissionBits(*written), 0600u);

    const std::string text = readFile(*written);
    const auto object = nlohmann::json::parse(text);
    EXPECT_EQ(object,
              (nlohmann::json{
                  {"appVersion", "0.0.1"},
                  {"buildSHA", "1a2b3c4d5"},
                  {"callStackTree", {{"callStacks", {{{"frames", nlohmann::json::array()}}}}}},
                  {"date", "2026-01-02T03:04:05.123Z"},
                  {"kind", "cpu-exception"},
                  {"osVersion", operatingSystemVersionText()},
              }));
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_LT(text.find("\"appVersion\""), text.find("\"buildSHA\""));
    EXPECT_LT(text.find("\"kind\""), text.find("\"osVersion\""));
}

TEST(DiagnosticPayloadStoreTest, CallStackTreeFallsBackToTextThenBase64) {
    struct Case {
        const char* name;
        std::string payload;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"JSON scalar", "42", 42},
        {"UTF-8 text", "callStacks: <truncated \xc3\xa9", "callStacks: <truncated \xc3\xa9"},
        {"empty", "", ""},
        {"one byte", "\xff", "/w=="},
        {"two bytes", "\xff\xfe", "//4="},
        {"three bytes", std::string("\xfb\xff\x00", 3), "+/8A"},
        {"overlong encoding", "\xc0\xaf", "wK8="},
        {"surrogate", "\xed\xa0\x80", "7aCA"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const DiagnosticPayloadStore store(folder.path());
        const auto written =
            store.persist("hang", c.payload, "sha", "1", atMillisecond(someMillisecond));
        ASSERT_TRUE(written.has_value()) << c.name;
        EXPECT_EQ(nlohmann::json::parse(readFile(*written))["callStackTree"], c.expected) << c.name;
    }
}

TEST(DiagnosticPayloadStoreTest, DatesNameFilesInWholeMilliseconds) {
    struct Case {
        system_clock::time_point date;
        std::string name;
        std::string isoDate;
    };
    const Case cases[] = {
        {atMillisecond(someMillisecond) + std::chrono::microseconds(999),
         payloadName("crash", someMillisecond), "2026-01-02T03:04:05.123Z"},
        {atMillisecond(1000000000000), payloadName("crash", 1000000000000),
         "2001-09-09T01:46:40.000Z"},
        {atMillisecond(-1), "mx-crash-0.json", "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const auto written =
            DiagnosticPayloadStore(folder.path()).persist("crash", "{}", "s", "v", c.date);
        ASSERT_TRUE(written.has_value()) << c.name;
        EXPECT_EQ(written->filename(), c.name);
        EXPECT_EQ(nlohmann::json::parse(readFile(*written))["date"], c.isoDate) << c.name;
    }
}

TEST(DiagnosticPayloadStoreTest, SameMillisecondGetsSequenceNumbersAndSortsNewestFirst) {
    TemporaryFolder folder;
    const DiagnosticPayloadStore store(folder.path());
    const auto date = atMillisecond(someMillisecond);
    const std::string m = std::to_string(someMillisecond);

    for (int index = 0; index < 3; ++index) {
        ASSERT_TRUE(store.persist("crash", "{}", "s", "v", date).has_value());
    }
    ASSERT_TRUE(store.persist("hang", "{}", "s", "v", date - milliseconds(1)).has_value());
    ASSERT_TRUE(store.persist("hang", "{}", "s", "v", date + milliseconds(1)).has_value());

    EXPECT_EQ(fileNames(store.storedPayloads()), (std::vector<std::string>{
                                                     payloadName("hang", someMillisecond + 1),
                                                     "mx-crash-" + m + "-2.json",
                                                     "mx-crash-" + m + "-1.json",
                                                     "mx-crash-" + m + ".json",
                                                     payloadName("hang", someMillisecond - 1),
                                                 }));
}

TEST(DiagnosticPayloadStoreTest, PruneKeepsNewestAndNeverTouchesOtherFiles) {
    TemporaryFolder folder;
    const DiagnosticPayloadStore store(folder.path());
    fs::create_directories(store.directory());
    for (std::uint64_t index = 0; index < 20; ++index) {
        writeFile(store.directory() / payloadName("crash", someMillisecond + index), "{}");
    }
    const std::vector<std::string> strays = {"notes.txt", "mx-crash-123.json",
                                             "mx-cpu-exception-7.json"};
    for (const auto& stray : strays)
        writeFile(store.directory() / stray, "stray");

    const auto written =
        store.persist("hang", "{}", "s", "v", atMillisecond(someMillisecond + 100));

    ASSERT_TRUE(written.has_value());
    const auto stored = store.storedPayloads();
    ASSERT_EQ(stored.size(), 20u);
    EXPECT_EQ(stored.front(), *written);
    EXPECT_EQ(stored.back().filename(), payloadName("crash", someMillisecond + 1));
    EXPECT_FALSE(fs::exists(store.directory() / payloadName("crash", someMillisecond)));
    for (const auto& stray : strays)
        EXPECT_TRUE(fs::exists(store.directory() / stray)) << stray;
}

TEST(DiagnosticPayloadStoreTest, PruneRemovesEverythingPastKeepNewest) {
    TemporaryFolder folder;
    const DiagnosticPayloadStore store(folder.path(), 2);
    for (std::uint64_t index = 0; index < 5; ++index) {
        ASSERT_TRUE(store.persist("crash", "{}", "s", "v", atMillisecond(someMillisecond + index)));
    }
    EXPECT_EQ(fileNames(store.storedPayloads()),
              (std::vector<std::string>{payloadName("crash", someMillisecond + 4),
                                        payloadName("crash", someMillisecond + 3)}));
    EXPECT_EQ(std::distance(fs::directory_iterator(store.directory()), fs::directory_iterator()),
              2);
}

TEST(DiagnosticPayloadStoreTest, FailuresLogAndReturnNothingWithoutLeavingFiles) {
    TemporaryFolder folder;
    writeFile(folder.path() / "blocked", "a file where the log folder should be");
    const DiagnosticPayloadStore blocked(folder.path() / "blocked");

    testing::internal::CaptureStderr();
    const auto notCreated =
        blocked.persist("crash", "{}", "s", "v", atMillisecond(someMillisecond));
    const std::string folderLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(notCreated, std::nullopt);
    EXPECT_NE(folderLog.find("metrickit diagnostic persist failed kind=crash: type="),
              std::string::npos)
        << folderLog;

    // A version text that is not UTF-8 cannot be serialised as JSON.
    const DiagnosticPayloadStore store(folder.path());
    testing::internal::CaptureStderr();
    const auto notSerialised =
        store.persist("hang", "{}", "s", "\xff", atMillisecond(someMillisecond));
    const std::string serialiseLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(notSerialised, std::nullopt);
    EXPECT_NE(serialiseLog.find("metrickit diagnostic persist failed kind=hang: "),
              std::string::npos)
        << serialiseLog;
    EXPECT_EQ(std::distance(fs::directory_iterator(store.directory()), fs::directory_iterator()),
              0);
}

TEST(DiagnosticPayloadStoreTest, PersistLogsTheWrittenFileName) {
    TemporaryFolder folder;
    testing::internal::CaptureStderr();
    const auto written = DiagnosticPayloadStore(folder.path())
                             .persist("crash", "{}", "s", "v", atMillisecond(someMillisecond));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written.has_value());
    // The logger may redact the long digit run of the name, as it would any phone-like number.
    EXPECT_NE(log.find("metrickit diagnostic persisted kind=crash file=mx-crash-"),
              std::string::npos)
        << log;
}

TEST(DiagnosticPayloadStoreTest, MissingFolderHoldsNoPayloads) {
    TemporaryFolder folder;
    const DiagnosticPayloadStore store(folder.path() / "absent");
    EXPECT_TRUE(store.storedPayloads().empty());
    EXPECT_NO_THROW(store.prune());
}

}  // namespace
}  // namespace TembraCore
