#include "TembraDesignSystem/Transcript/PreviewTranscriptReader.h"

#include <set>

#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

namespace TembraDesignSystem {

namespace preview_transcript_reader_detail {

std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace preview_transcript_reader_detail

const std::vector<TranscriptTurn>& PreviewTranscriptReader::sampleTurns() {
    using TembraCore::Speaker;
    static const std::vector<TranscriptTurn> turns{
        TranscriptTurn::make(0, Speaker::system, std::nullopt, std::nullopt, 12000,
                             "Let's lock the launch scope today: offline search ships first, the "
                             "shared notebooks wait for the next cycle."),
        TranscriptTurn::make(1, Speaker::mic, std::nullopt, std::nullopt, 31000,
                             "Agreed on search. I'll need the export fixes in the same build, or "
                             "support will drown in tickets."),
        TranscriptTurn::make(2, Speaker::system, std::nullopt, std::nullopt, 58000,
                             "Fine, export fixes go in. Can you have the search demo ready by "
                             "Thursday?"),
    };
    return turns;
}

const TranscriptMetadata& PreviewTranscriptReader::sampleMetadata() {
    static const TranscriptMetadata metadata{
        "Larkspur Labs launch planning",
        2700,
        "whisper-small",
        "balanced",
        TembraCore::CaptureMode::dualStream,
        2,
        std::nullopt,
        false,
        TembraCore::TranscriptionOrigin::recorded,
        std::nullopt,
    };
    return metadata;
}

Async::Task<TranscriptMetadata> PreviewTranscriptReader::metadata(std::string) {
    co_return fixtureMetadata;
}

Async::Task<std::vector<TranscriptTurn>> PreviewTranscriptReader::turns(std::string) {
    co_return fixtureTurns;
}

Async::Task<std::map<std::string, std::int64_t>> PreviewTranscriptReader::voiceCounts(
    std::vector<std::string> transcriptionIds) {
    std::set<std::string> voices;
    for (const auto& turn : fixtureTurns) {
        voices.insert(std::string(TembraCore::rawValue(turn.speaker)) + "|" +
                      turn.subSpeakerId.value_or(""));
    }
    std::map<std::string, std::int64_t> counts;
    for (const auto& id : transcriptionIds) {
        counts[id] = static_cast<std::int64_t>(voices.size());
    }
    co_return counts;
}

Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>>
PreviewTranscriptReader::contentHits(std::string query) {
    using namespace preview_transcript_reader_detail;
    std::map<std::string, TembraCore::TranscriptContentHit> hits;
    const std::string term = trimmed(query);
    if (term.empty()) {
        co_return hits;
    }
    for (const auto& turn : fixtureTurns) {
        if (!SearchHighlighter::termRanges({term}, turn.text).empty()) {
            hits["preview"] = TembraCore::TranscriptContentHit{"preview", turn.text, {}};
            break;
        }
    }
    co_return hits;
}

Async::Task<std::vector<TembraCore::ResolvedAttendee>> PreviewTranscriptReader::attendees(
    std::string) {
    co_return std::vector<TembraCore::ResolvedAttendee>{};
}

Async::Task<std::vector<TembraCore::Person>> PreviewTranscriptReader::searchPeople(std::string) {
    co_return std::vector<TembraCore::Person>{};
}

Async::Task<std::string> PreviewTranscriptReader::createPerson(std::optional<std::string>,
                                                               std::optional<std::string>) {
    co_return std::string("preview-person");
}

Async::Task<void> PreviewTranscriptReader::assign(std::string, std::string,
                                                  std::optional<std::string>) {
    co_return;
}

Async::Task<std::string> PreviewTranscriptReader::splitBlock(std::string, std::vector<std::int64_t>,
                                                             std::optional<std::string>) {
    co_return std::string("preview-split");
}

Async::Task<std::map<std::string, std::string>> PreviewTranscriptReader::assignedLabels(
    std::string) {
    co_return std::map<std::string, std::string>{};
}

Async::Task<std::map<std::string, std::string>> PreviewTranscriptReader::assignedEmails(
    std::string) {
    co_return std::map<std::string, std::string>{};
}

Async::Task<std::map<std::string, std::string>> PreviewTranscriptReader::assignedPersonIds(
    std::string) {
    co_return std::map<std::string, std::string>{};
}

Async::Task<void> PreviewTranscriptReader::declinePerson(std::string, std::string,
                                                         std::vector<std::string>) {
    co_return;
}

}  // namespace TembraDesignSystem
