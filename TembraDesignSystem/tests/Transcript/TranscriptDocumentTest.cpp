#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Transcript/PreviewTranscriptReader.h"
#include "TembraDesignSystem/Transcript/TranscriptDocument.h"
#include "TembraDesignSystem/Transcript/TranscriptMetadataFormat.h"

namespace transcript_document_test {

using namespace TembraDesignSystem;
using Register = TranscriptDocument::Register;
using TembraCore::Speaker;

TranscriptTurn turn(std::int64_t id, std::vector<std::string> lines) {
    std::vector<TranscriptLine> made;
    for (const auto& line : lines) {
        made.push_back({0, line, true});
    }
    return TranscriptTurn::make(id, Speaker::mic, std::nullopt, std::nullopt, 0, "turn text", made);
}

std::vector<std::string> blockIds(const TranscriptDocument& document) {
    std::vector<std::string> ids;
    for (const auto& block : document.document.blocks) {
        ids.push_back(block.id.rawValue);
    }
    return ids;
}

TEST(TranscriptDocumentTest, BlocksFollowTurnsWithHeadAndLineIdentifiers) {
    const TranscriptDocument document({turn(7, {"one", "two", "three"}), turn(-3, {"four"})},
                                      Register::reading);
    EXPECT_EQ(blockIds(document),
              (std::vector<std::string>{"turn-7-head", "turn-7-line-0", "turn-7-line-1",
                                        "turn-7-line-2", "turn--3-head", "turn--3-line-0"}));
    EXPECT_EQ(document.document.text, "\none\ntwo\nthree\n\nfour");
    EXPECT_EQ(std::count(document.document.text.begin(), document.document.text.end(), '\n'), 5);
    EXPECT_EQ(document.document.blocks[0].style, SelectableBlockStyle::readingGroupLead);
    EXPECT_EQ(document.document.blocks[1].style, SelectableBlockStyle::readingLine);
    EXPECT_EQ(document.headEntries, (std::vector<TranscriptDocument::HeadEntry>{
                                        {{"turn-7-head"}, 7}, {{"turn--3-head"}, -3}}));
    ASSERT_EQ(document.lineEntries.size(), 4u);
    EXPECT_EQ(document.lineEntries[2].lineIndex, 2);
    EXPECT_EQ(document.lineEntry({"turn-7-line-1"})->line.text, "two");
    EXPECT_EQ(document.lineEntry({"turn-7-head"}), std::nullopt);
    EXPECT_EQ(document.turnId({"turn--3-head"}), -3);
    EXPECT_EQ(document.turnId({"elsewhere"}), std::nullopt);
    EXPECT_EQ(document.turn(7)->lines.size(), 3u);

    // From the start of "one" to the end of "three"; the head is left out.
    EXPECT_EQ(document.lineRange(7), (SelectableRange{1, 14}));
    EXPECT_EQ(document.turnIdAtDocumentIndex(0), 7);
    // The separator after "three" belongs to it; the next head owns the one position it has.
    EXPECT_EQ(document.turnIdAtDocumentIndex(14), 7);
    EXPECT_EQ(document.turnIdAtDocumentIndex(15), -3);
    EXPECT_EQ(document.turnIdAtDocumentIndex(document.document.text.size()), -3);
    EXPECT_EQ(document.turnIdAtDocumentIndex(document.document.text.size() + 1), std::nullopt);
}

TEST(TranscriptDocumentTest, EdgeShapesOfTurnsAndLines) {
    const TranscriptDocument empty({}, Register::work);
    EXPECT_TRUE(empty.document.text.empty());
    EXPECT_TRUE(empty.document.blocks.empty());
    EXPECT_TRUE(empty.turnsByBlock.empty() && empty.turnsById.empty());

    const TranscriptDocument lineless({turn(4, {})}, Register::work);
    EXPECT_EQ(blockIds(lineless), (std::vector<std::string>{"turn-4-head"}));
    EXPECT_EQ(lineless.lineRange(4), std::nullopt);
    EXPECT_EQ(lineless.turnsById.count(4), 1u);

    // A line feed inside a line takes a paragraph of its own: later blocks move one further.
    const TranscriptDocument split({turn(1, {"first\nsecond", "third"})}, Register::page);
    ASSERT_EQ(split.document.blocks.size(), 3u);
    EXPECT_EQ(split.document.blocks[1].paragraphIndex, 1);
    EXPECT_EQ(split.document.blocks[2].paragraphIndex, 3);
    EXPECT_EQ(split.document.blocks[2].style, SelectableBlockStyle::pageLine);

    // Two turns of one id: every block is kept, the maps keep the first turn.
    const TranscriptDocument twice({turn(5, {"a"}), turn(5, {"b", "c"})}, Register::reading);
    EXPECT_EQ(twice.document.blocks.size(), 5u);
    EXPECT_EQ(twice.turn(5)->lines.size(), 1u);
    EXPECT_EQ(twice.lineEntry({"turn-5-line-0"})->line.text, "a");
}

TEST(TranscriptDocumentTest, RegistersDifferOnlyInBlockStyles) {
    const std::vector<TranscriptTurn> turns{turn(1, {"a", "b"}), turn(2, {"c"})};
    const TranscriptDocument work(turns, Register::work);
    const TranscriptDocument reading(turns, Register::reading);
    const TranscriptDocument page(turns, Register::page);
    for (const auto* other : {&reading, &page}) {
        EXPECT_EQ(other->document.text, work.document.text);
        EXPECT_EQ(blockIds(*other), blockIds(work));
        EXPECT_EQ(other->turnsByBlock, work.turnsByBlock);
        EXPECT_EQ(other->linesByBlock, work.linesByBlock);
        EXPECT_NE(other->document, work.document);
    }
    EXPECT_EQ(page.document.blocks[0].style, SelectableBlockStyle::pageGroupLead);
    EXPECT_EQ(work.document.blocks[1].style, SelectableBlockStyle::denseBody);
}

TEST(TranscriptDocumentTest, ATurnWithoutLinesGetsItsOwnTimedLine) {
    const auto made = TranscriptTurn::make(3, Speaker::system, "v1", 1, 4200, "Hello there");
    EXPECT_EQ(made.lines, (std::vector<TranscriptLine>{{4200, "Hello there", true}}));
    const auto bare = TranscriptTurn::make(3, Speaker::system, "v1", 1, 4200, "Hello there",
                                           std::vector<TranscriptLine>{});
    EXPECT_TRUE(bare.lines.empty());
    auto untimed = made;
    untimed.lines[0].isTimed = false;
    EXPECT_NE(untimed, made);
}

struct MetadataCase {
    const char* name;
    TranscriptMetadata metadata;
    std::string expected;
};

TranscriptMetadata recorded(std::optional<std::int64_t> seconds, std::optional<std::string> model,
                            std::optional<std::string> tier,
                            std::optional<TembraCore::CaptureMode> mode) {
    TranscriptMetadata metadata;
    metadata.durationSeconds = seconds;
    metadata.modelId = std::move(model);
    metadata.modelTier = std::move(tier);
    metadata.captureMode = mode;
    return metadata;
}

TranscriptMetadata imported(std::optional<std::int64_t> seconds) {
    auto metadata =
        recorded(seconds, "whisper-small", "balanced", TembraCore::CaptureMode::dualStream);
    metadata.origin = TembraCore::TranscriptionOrigin::imported;
    metadata.importSource = TembraCore::ImportSource::vtt;
    return metadata;
}

TEST(TranscriptDocumentTest, MetadataLineWordsTheFactsInOrder) {
    using TembraCore::CaptureMode;
    const std::string dot = " \xC2\xB7 ";
    const std::vector<MetadataCase> cases{
        {"bare", recorded(std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         "Recorded on-device"},
        {"zero", recorded(0, std::nullopt, std::nullopt, std::nullopt), "Recorded on-device"},
        {"negative", recorded(-5, std::nullopt, std::nullopt, std::nullopt), "Recorded on-device"},
        {"59 s", recorded(59, std::nullopt, std::nullopt, std::nullopt),
         "Recorded on-device" + dot + "59 sec"},
        {"60 s", recorded(60, std::nullopt, std::nullopt, std::nullopt),
         "Recorded on-device" + dot + "1 min"},
        {"89 s", recorded(89, std::nullopt, std::nullopt, std::nullopt),
         "Recorded on-device" + dot + "1 min"},
        {"90 s", recorded(90, std::nullopt, std::nullopt, std::nullopt),
         "Recorded on-device" + dot + "2 min"},
        {"model alone", recorded(std::nullopt, "whisper-base", std::nullopt, std::nullopt),
         "Recorded on-device" + dot + "whisper-base"},
        {"tier alone", recorded(std::nullopt, std::nullopt, "fast", std::nullopt),
         "Recorded on-device"},
        {"everything", recorded(2700, "whisper-small", "balanced", CaptureMode::dualStream),
         "Recorded on-device" + dot + "45 min" + dot + "whisper-small (balanced)" + dot +
             "both sides captured"},
        {"mic", recorded(std::nullopt, std::nullopt, std::nullopt, CaptureMode::micOnly),
         "Recorded on-device" + dot + "your mic only"},
        {"system", recorded(std::nullopt, std::nullopt, std::nullopt, CaptureMode::systemOnly),
         "Recorded on-device" + dot + "other side only"},
        {"imported", imported(600), "Imported" + dot + "10 min"},
        {"imported bare", imported(std::nullopt), "Imported"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptMetadataFormat::parts(c.metadata), c.expected) << c.name;
    }
}

TEST(TranscriptDocumentTest, LineTimesAndDurations) {
    EXPECT_EQ(TranscriptTime::clock(-500), "0:00");
    EXPECT_EQ(TranscriptTime::clock(59999), "0:59");
    EXPECT_EQ(TranscriptTime::clock(61000), "1:01");
    EXPECT_EQ(TranscriptTime::clock(4500000), "75:00");
    EXPECT_EQ(TranscriptTime::duration(-4), "0 sec");
    EXPECT_EQ(TranscriptTime::duration(45), "45 sec");
    EXPECT_EQ(TranscriptTime::duration(60), "1 min");
    EXPECT_EQ(TranscriptTime::duration(89), "1 min");
    EXPECT_EQ(TranscriptTime::duration(90), "2 min");
}

TEST(TranscriptDocumentTest, PreviewReaderAnswersFromItsFixtures) {
    PreviewTranscriptReader reader(PreviewTranscriptReader::sampleTurns(),
                                   PreviewTranscriptReader::sampleMetadata());
    const auto& turns = PreviewTranscriptReader::sampleTurns();
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[1].speaker, Speaker::mic);
    EXPECT_EQ(turns[2].startOffsetMs, 58000);
    EXPECT_EQ(turns[2].lines.size(), 1u);
    EXPECT_EQ(PreviewTranscriptReader::sampleMetadata().durationSeconds, 2700);

    auto run = [](auto task) {
        auto handle = Async::spawn(Async::MainActor::executor(),
                                   [task = std::move(task)]() mutable { return std::move(task); });
        Async::MainActor::executor().runPending();
        return handle.get();
    };
    EXPECT_TRUE(run(reader.contentHits(" \n ")).empty());
    const auto hits = run(reader.contentHits("EXPORT FIXES"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.at("preview").cleanSnippet, turns[1].text);
    EXPECT_TRUE(run(reader.contentHits("quarterly revenue")).empty());
    const auto voices = run(reader.voiceCounts({"a", "b"}));
    EXPECT_EQ(voices, (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 2}}));
    EXPECT_EQ(run(reader.turns("anything")), turns);
}

}  // namespace transcript_document_test
