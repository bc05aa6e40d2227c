#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Murmora/Writers/ResultWriting.h"
#include "Murmora/tests/Support/ResultFixture.h"

namespace SubtitleCuesTests {

using namespace Murmora;
namespace fs = std::filesystem;
using MurmoraTestSupport::segment;

struct ParsedCue {
    long startMilliseconds;
    long endMilliseconds;
    // Lines joined with "\n"; for WebVTT with its character references resolved.
    std::string text;
    bool operator==(const ParsedCue&) const = default;
};

std::vector<std::string> linesOf(const std::string& contents) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(contents.substr(start));
            break;
        }
        lines.push_back(contents.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

long milliseconds(const std::smatch& match, int first) {
    const long hours = match[first].matched ? std::stol(match[first].str()) : 0;
    return ((hours * 60 + std::stol(match[first + 1].str())) * 60 +
            std::stol(match[first + 2].str())) *
               1000 +
           std::stol(match[first + 3].str());
}

bool isBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// A strict SubRip reader: numbered blocks counting from 1, a timing line, at least one line of
// text, a blank line after each block and nothing else. Fails the test on anything else.
std::vector<ParsedCue> parseSRT(const std::string& contents) {
    static const std::regex timing(
        R"((\d{2,}):(\d{2}):(\d{2}),(\d{3}) --> (\d{2,}):(\d{2}):(\d{2}),(\d{3}))");
    const std::vector<std::string> lines = linesOf(contents);
    std::vector<ParsedCue> cues;
    std::size_t i = 0;
    while (i < lines.size()) {
        EXPECT_EQ(lines[i], std::to_string(cues.size() + 1)) << "cue number, line " << i;
        std::smatch match;
        if (i + 1 >= lines.size() || !std::regex_match(lines[i + 1], match, timing)) {
            ADD_FAILURE() << "timing line expected at line " << i + 1;
            return cues;
        }
        ParsedCue cue{milliseconds(match, 1), milliseconds(match, 5), ""};
        EXPECT_LE(cue.startMilliseconds, cue.endMilliseconds) << lines[i + 1];
        i += 2;
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            EXPECT_FALSE(isBlankLine(lines[i]))
                << "a blank-looking line inside cue " << cues.size();
            cue.text += (cue.text.empty() ? "" : "\n") + lines[i];
        }
        EXPECT_FALSE(cue.text.empty()) << "cue " << cues.size() + 1 << " has no text";
        EXPECT_TRUE(i < lines.size() && lines[i].empty()) << "cue must end with a blank line";
        ++i;
        cues.push_back(std::move(cue));
    }
    return cues;
}

// Resolves the character references a WebVTT cue may hold; anything else starting with "&" or
// any "<" (no tags are written) fails the test.
std::string resolvedVTTText(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NE(line[i], '<') << line;
        if (line[i] != '&') {
            text += line[i];
            continue;
        }
        bool known = false;
        for (const auto& [reference, character] :
             {std::pair{"&amp;", "&"}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}}) {
            if (line.compare(i, std::strlen(reference), reference) == 0) {
                text += character;
                i += std::strlen(reference) - 1;
                known = true;
                break;
            }
        }
        EXPECT_TRUE(known) << "a bare & in " << line;
    }
    return text;
}

// A strict WebVTT reader: the "WEBVTT" header line and a blank line, then cues of a timing line
// and at least one line of text each, separated by blank lines; cue text never holds "-->", and
// start times never decrease.
std::vector<ParsedCue> parseVTT(const std::string& contents) {
    static const std::regex timing(
        R"((?:(\d{2,}):)?(\d{2}):(\d{2})\.(\d{3}) --> (?:(\d{2,}):)?(\d{2}):(\d{2})\.(\d{3}))");
    const std::vector<std::string> lines = linesOf(contents);
    std::vector<ParsedCue> cues;
    if (lines.size() < 2 || lines[0] != "WEBVTT" || !lines[1].empty()) {
        ADD_FAILURE() << "no WEBVTT header";
        return cues;
    }
    std::size_t i = 2;
    while (i < lines.size()) {
        std::smatch match;
        if (!std::regex_match(lines[i], match, timing)) {
            ADD_FAILURE() << "timing line expected at line " << i << ": " << lines[i];
            return cues;
        }
        ParsedCue cue{milliseconds(match, 1), milliseconds(match, 5), ""};
        EXPECT_LE(cue.startMilliseconds, cue.endMilliseconds) << lines[i];
        if (!cues.empty())
            EXPECT_GE(cue.startMilliseconds, cues.back().startMilliseconds);
        for (++i; i < lines.size() && !lines[i].empty(); ++i) {
            EXPECT_EQ(lines[i].find("-->"), std::string::npos) << lines[i];
            EXPECT_FALSE(isBlankLine(lines[i])) << "a blank-looking line inside a cue";
            cue.text += (cue.text.empty() ? "" : "\n") + resolvedVTTText(lines[i]);
        }
        EXPECT_FALSE(cue.text.empty()) << "a cue without text";
        EXPECT_TRUE(i < lines.size() && lines[i].empty()) << "cue must end with a blank line";
        ++i;
        cues.push_back(std::move(cue));
    }
    return cues;
}

class SubtitleCues : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("murmora-cues-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string written(ResultWriting& writer, const TranscriptionResult& result) {
        const ResultWriteOutcome outcome = writer.write(result, "hostile");
        if (const auto* error = std::get_if<ResultWriteError>(&outcome)) {
            ADD_FAILURE() << error->message;
            return "";
        }
        std::ifstream file(std::get<std::string>(outcome).substr(7), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

    fs::path folder_;
};

WordTiming word(std::string text, float start, float end) {
    return WordTiming{std::move(text), {1}, start, end, 0.9f};
}

// Hand-made results whose text a subtitle reader would misread: both files pass a strict reader
// of their format and hold only the words.
TEST_F(SubtitleCues, HostileTextGivesFilesThatStrictReadersAccept) {
    const std::vector<TranscriptionSegment> segments{
        // The default options keep the control tokens in a segment's text.
        segment(0, 0.0f, 2.0f,
                "<|startoftranscript|><|en|><|0.00|> Tom & Jerry <b>bold</b> a --> b<|2.00|>"
                "<|endoftext|>",
                std::nullopt),
        segment(1, 2.0f, 3.0f, " first\n\n\nsecond\n  \r\n\r\nthird", std::nullopt),
        segment(2, 3.0f, 4.0f, "<|startoftranscript|><|endoftext|>", std::nullopt),
        segment(3, 4.0f, 4.5f, "   \n\n ", std::nullopt),
        // An end before its start.
        segment(4, 5.0f, 4.0f, " backwards", std::nullopt),
        // Text that spells a whole cue of its own.
        segment(5, 6.0f, 7.0f, " one\n\n2\n00:00:01,000 --> 00:00:02,000\nfake", std::nullopt),
        segment(6, 7.0f, 9.0f, "ignored, the words are written",
                std::vector<WordTiming>{word(" -->", 7.0f, 7.5f), word("<|en|>", 7.5f, 8.0f),
                                        word(" fine", 8.0f, 9.0f)}),
        // Bytes that are no UTF-8.
        segment(7, 9.0f, 10.0f, " bad \xff\xfe bytes", std::nullopt),
    };
    const TranscriptionResult result("", segments, "en", TranscriptionTimings());

    const std::vector<ParsedCue> expected{
        {0, 2000, " Tom & Jerry <b>bold</b> a --> b"},
        {2000, 3000, " first\nsecond\nthird"},
        {5000, 5000, " backwards"},
        {6000, 7000, " one\n2\n00:00:01,000 --> 00:00:02,000\nfake"},
        {7000, 7500, " -->"},
        {8000, 9000, " fine"},
        {9000, 10000, " bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
    };
    WriteSRT srt(folder_.string());
    EXPECT_EQ(parseSRT(written(srt, result)), expected);
    WriteVTT vtt(folder_.string());
    EXPECT_EQ(parseVTT(written(vtt, result)), expected);

    // The JSON keeps the whole result and parses, bytes that are no UTF-8 replaced.
    WriteJSON json(folder_.string());
    const nlohmann::json parsed = nlohmann::json::parse(written(json, result));
    ASSERT_EQ(parsed.at("segments").size(), segments.size());
    EXPECT_EQ(parsed.at("segments").at(7).at("text"), " bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
    EXPECT_EQ(parsed.at("segments").at(1).at("text"), segments[1].text);
}

// A time that is not a number of seconds cannot be placed: the write fails and leaves no file,
// where it used to write 0.
TEST_F(SubtitleCues, TimesThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<TranscriptionResult> results{
        TranscriptionResult("", {segment(0, nan, 1.0f, " a", std::nullopt)}, "en",
                            TranscriptionTimings()),
        TranscriptionResult("", {segment(0, 0.0f, infinity, " a", std::nullopt)}, "en",
                            TranscriptionTimings()),
        TranscriptionResult(
            "",
            {segment(0, 0.0f, 1.0f, " a", std::vector<WordTiming>{word(" a", 0.0f, -infinity)})},
            "en", TranscriptionTimings()),
    };
    WriteSRT srt(folder_.string());
    WriteVTT vtt(folder_.string());
    for (const TranscriptionResult& result : results) {
        for (ResultWriting* writer : std::initializer_list<ResultWriting*>{&srt, &vtt}) {
            const ResultWriteOutcome outcome = writer->write(result, "nan");
            ASSERT_TRUE(std::holds_alternative<ResultWriteError>(outcome));
            EXPECT_NE(std::get<ResultWriteError>(outcome).message.find("not a finite number"),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace SubtitleCuesTests
