#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Murmora/Writers/ResultWriting.h"
#include "Murmora/tests/Support/ResultFixture.h"

using namespace Murmora;
namespace fs = std::filesystem;

namespace {

class ResultWritersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("murmora-writers-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }
    static std::string golden(const std::string& name) {
        return read(fs::path(TEMBRA_SOURCE_DIR) / "Murmora/tests/golden" / name);
    }
    std::string writtenPath(const ResultWriteOutcome& outcome) {
        EXPECT_TRUE(std::holds_alternative<std::string>(outcome))
            << std::get<ResultWriteError>(outcome).message;
        const auto& url = std::get<std::string>(outcome);
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        return url.substr(7);
    }
    std::size_t fileCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

}  // namespace

TEST_F(ResultWritersTest, FilesMatchTheGoldens) {
    const auto result = MurmoraTestSupport::resultFixture();
    struct Case {
        std::unique_ptr<ResultWriting> writer;
        std::string file;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<WriteJSON>(folder_.string()), "result.json"});
    cases.push_back({std::make_unique<WriteSRT>(folder_.string()), "result.srt"});
    cases.push_back({std::make_unique<WriteVTT>(folder_.string()), "result.vtt"});
    for (auto& c : cases) {
        const auto path = writtenPath(c.writer->write(*result, "result"));
        EXPECT_EQ(path, (folder_ / c.file).string());
        EXPECT_EQ(read(path), golden(c.file)) << c.file;
    }
    EXPECT_EQ(fileCount(), 3u);  // no temporary files left behind
}

TEST_F(ResultWritersTest, EmptyResultAndEmptyWordLists) {
    const TranscriptionResult empty("", {}, "en", TranscriptionTimings());
    WriteSRT srt(folder_.string());
    WriteVTT vtt(folder_.string());
    EXPECT_EQ(read(writtenPath(srt.write(empty, "empty"))), "");
    EXPECT_EQ(read(writtenPath(vtt.write(empty, "empty"))), "WEBVTT\n\n");

    const TranscriptionResult noWords(
        "", {MurmoraTestSupport::segment(0, 0, 2.5f, " Text", std::vector<WordTiming>{})}, "en",
        TranscriptionTimings());
    EXPECT_EQ(read(writtenPath(srt.write(noWords, "one"))),
              "1\n00:00:00,000 --> 00:00:02,500\n Text\n\n");
    EXPECT_EQ(read(writtenPath(vtt.write(noWords, "one"))),
              "WEBVTT\n\n00:00.000 --> 00:02.500\n Text\n\n");
}

TEST_F(ResultWritersTest, RewritingReplacesTheFile) {
    WriteSRT srt(folder_.string());
    const auto result = MurmoraTestSupport::resultFixture();
    writtenPath(srt.write(*result, "twice"));
    result->setSegments({MurmoraTestSupport::segment(0, 1, 2, "short", std::nullopt)});
    const auto path = writtenPath(srt.write(*result, "twice"));
    EXPECT_EQ(read(path), "1\n00:00:01,000 --> 00:00:02,000\nshort\n\n");
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(ResultWritersTest, RejectsNamesThatLeaveTheFolder) {
    const auto result = MurmoraTestSupport::resultFixture();
    WriteJSON json(folder_.string());
    for (const char* name : {"../escape", "sub/file", "..", "", "a..b"}) {
        const auto outcome = json.write(*result, name);
        EXPECT_TRUE(std::holds_alternative<ResultWriteError>(outcome)) << name;
    }
    EXPECT_EQ(fileCount(), 0u);
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.json"));
}

TEST_F(ResultWritersTest, MissingFolderIsAnErrorNotAThrow) {
    WriteVTT vtt((folder_ / "missing").string());
    const auto outcome = vtt.write(*MurmoraTestSupport::resultFixture(), "x");
    ASSERT_TRUE(std::holds_alternative<ResultWriteError>(outcome));
    EXPECT_NE(std::get<ResultWriteError>(outcome).message.find("missing"), std::string::npos);
}

TEST_F(ResultWritersTest, URLIsPercentEncoded) {
    const auto spaced = folder_ / "with space";
    fs::create_directories(spaced);
    WriteSRT srt(spaced.string());
    const auto outcome = srt.write(*MurmoraTestSupport::resultFixture(), "a b");
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_NE(std::get<std::string>(outcome).find("with%20space/a%20b.srt"), std::string::npos);
}

TEST(ResultWritingFormatTest, FormatTime) {
    struct Case {
        float seconds;
        bool hours;
        const char* marker;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {3.5f, true, ",", "00:00:03,500"},
        {3.5f, false, ".", "00:03.500"},
        {3725.25f, false, ".", "01:02:05.250"},
        {3600.0f, false, ".", "01:00:00.000"},
        {2.3f, true, ",", "00:00:02,300"},
        {59.9996f, false, ".", "01:00.000"},
        {0.001f, true, ",", "00:00:00,001"},
        {-1.0f, true, ",", "00:00:00,000"},
        {std::numeric_limits<float>::quiet_NaN(), false, ".", "00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultWriting::formatTime(c.seconds, c.hours, c.marker), c.expected) << c.seconds;
}
