#include "TembraCore/Transcription/TranscriptSearch.h"

#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Transcription/TranscriptText.h"
#include "TembraCore/Transcription/TranscriptWord.h"

namespace TembraCore {

namespace transcript_search_detail {

constexpr char matchOpen = '\x02';
constexpr char matchClose = '\x03';

// Words are the pieces between Unicode white space.
std::vector<std::u32string> words(std::string_view text) {
    return TranscriptText::splitOnWhiteSpace(TranscriptText::codePoints(text));
}

}  // namespace transcript_search_detail

SplitSnippet splitSearchSnippet(std::string_view snippet) {
    using namespace transcript_search_detail;
    SplitSnippet result;
    std::optional<std::size_t> start;
    for (char c : snippet) {
        if (c == matchOpen) {
            start = result.text.size();
        } else if (c == matchClose) {
            if (start)
                result.ranges.push_back({*start, result.text.size()});
            start.reset();
        } else {
            result.text.push_back(c);
        }
    }
    return result;
}

std::vector<SegmentHit> TranscriptSearch::search(
    std::string_view query, const std::optional<std::string>& transcriptionId) {
    const auto match = FTSQuerySanitizer::sanitize(query);
    if (!match)
        return {};
    std::vector<SegmentSearchRow> rows;
    try {
        rows = segments_.searchSegmentRows(*match, transcriptionId, maxHits);
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
    std::vector<SegmentHit> hits;
    hits.reserve(rows.size());
    for (auto& row : rows) {
        auto split = splitSearchSnippet(row.snippet);
        SegmentHit hit;
        hit.transcriptionId = row.segment.transcriptionId;
        hit.segment = std::move(row.segment);
        hit.snippet = std::move(row.snippet);
        hit.snippetMatchRanges = std::move(split.ranges);
        hit.cleanSnippet = std::move(split.text);
        hit.rank = row.rank;
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::vector<SegmentHit> TranscriptSearch::segmentHits(std::string_view query) {
    return search(query, std::nullopt);
}

std::vector<SegmentHit> TranscriptSearch::segmentHits(std::string_view query,
                                                      const std::string& transcriptionId) {
    return search(query, transcriptionId);
}

std::map<std::string, TranscriptContentHit> TranscriptSearch::contentHits(std::string_view query) {
    std::map<std::string, TranscriptContentHit> best;
    for (auto& hit : segmentHits(query)) {
        if (best.contains(hit.transcriptionId))
            continue;
        best.emplace(hit.transcriptionId,
                     TranscriptContentHit{hit.transcriptionId, std::move(hit.cleanSnippet),
                                          std::move(hit.snippetMatchRanges)});
    }
    return best;
}

bool TranscriptLineJoin::shouldJoin(std::string_view previousText, std::int64_t previousEndMs,
                                    std::int64_t nextStartMs, std::string_view nextText) {
    using transcript_search_detail::words;
    const auto previousWords = words(previousText);
    if (previousWords.empty())
        return false;
    if (TranscriptSentences::endsSentence(TranscriptText::utf8(previousWords.back())))
        return false;
    // Compared without subtracting, so extreme times cannot overflow; a negative gap is small.
    if (nextStartMs > previousEndMs && nextStartMs - previousEndMs > maxGapMs)
        return false;
    const auto total = previousWords.size() + words(nextText).size();
    return static_cast<std::int64_t>(total) <= maxJoinedWords;
}

std::string TranscriptLineJoin::joined(std::string_view previous, std::string_view next) {
    std::string result(previous);
    result.push_back(' ');
    result.append(next);
    return result;
}

}  // namespace TembraCore
