#include "TembraDesignSystem/LiveFeed/FeedGrouping.h"

#include <iterator>
#include <limits>
#include <utility>

#include "TembraCore/Transcription/TranscriptSearch.h"
#include "TembraCore/Transcription/TranscriptWord.h"

namespace TembraDesignSystem {

namespace feed_grouping_detail {

// Offsets come from the outside; a difference beyond 64 bits saturates instead of wrapping.
std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (!__builtin_sub_overflow(a, b, &result))
        return result;
    return a > b ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

// start + span × index ÷ count, computed wide so a huge span cannot overflow.
std::int64_t spreadStart(std::int64_t start, std::int64_t span, std::size_t index,
                         std::size_t count) {
    const __int128 offset =
        static_cast<__int128>(span) * static_cast<__int128>(index) / static_cast<__int128>(count);
    const __int128 value = static_cast<__int128>(start) + offset;
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

}  // namespace feed_grouping_detail

FeedLine FeedLine::appending(const std::string& sentence, std::int64_t sequence) const {
    FeedLine line = *this;
    line.text += " ";
    line.text += sentence;
    if (line.sequences.empty() || line.sequences.back() != sequence)
        line.sequences.push_back(sequence);
    return line;
}

FeedTurn::FeedTurn(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
                   std::optional<std::int64_t> subSpeakerOrdinal, bool isPending,
                   std::vector<FeedLine> lines)
    : speaker(speaker),
      subSpeakerId(std::move(subSpeakerId)),
      subSpeakerOrdinal(subSpeakerOrdinal),
      isPending(isPending),
      lines(std::move(lines)) {}

std::vector<std::int64_t> FeedTurn::sequences() const {
    std::vector<std::int64_t> all;
    for (const FeedLine& line : lines) {
        for (const std::int64_t sequence : line.sequences) {
            if (all.empty() || all.back() != sequence)
                all.push_back(sequence);
        }
    }
    return all;
}

namespace FeedGrouping {

std::vector<FeedLine> lines(const TembraCore::FeedRow& row) {
    const std::vector<std::string> sentences = TembraCore::TranscriptSentences::split(row.text);
    const std::size_t count = sentences.size();
    std::int64_t span =
        feed_grouping_detail::saturatingDifference(row.endOffsetMs, row.startOffsetMs);
    if (span < 0)
        span = 0;
    std::vector<FeedLine> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FeedLine line;
        line.id = static_cast<std::int64_t>(static_cast<std::uint64_t>(row.sequence) << 8) |
                  static_cast<std::int64_t>(i & 255);
        line.text = sentences[i];
        line.startOffsetMs =
            count == 1 ? row.startOffsetMs
                       : feed_grouping_detail::spreadStart(row.startOffsetMs, span, i, count);
        line.sequences = {row.sequence};
        result.push_back(std::move(line));
    }
    return result;
}

bool Fold::crossesBoundary(const TembraCore::FeedRow& row) const {
    const bool channelOrPendingDiffers =
        row.speaker != *openSpeaker || row.subSpeakerPending != openIsPending;
    if (openSubSpeakerId)
        return channelOrPendingDiffers || row.subSpeakerId != openSubSpeakerId;
    if (channelOrPendingDiffers || row.subSpeakerId)
        return true;
    if (*openSpeaker != TembraCore::Speaker::system || !previousEndMs)
        return false;
    // Only unattributed far-side turns split on silence; an overlapping row never does.
    return feed_grouping_detail::saturatingDifference(row.startOffsetMs, *previousEndMs) >
           anonymousGapMs;
}

void Fold::append(const TembraCore::FeedRow& row) {
    if (row.subSpeakerId && !row.subSpeakerId->empty() && !ordinals.contains(*row.subSpeakerId))
        ordinals.emplace(*row.subSpeakerId, nextOrdinal++);

    std::vector<FeedLine> fresh = lines(row);
    if (fresh.empty()) {
        previousEndMs = row.endOffsetMs;
        return;
    }

    if (openSpeaker && crossesBoundary(row))
        closeOpenTurn();
    if (!openSpeaker) {
        openSpeaker = row.speaker;
        openSubSpeakerId = row.subSpeakerId;
        openIsPending = row.subSpeakerPending;
    }

    auto first = fresh.begin();
    if (!openLines.empty() && openLineEndMs &&
        TembraCore::TranscriptLineJoin::shouldJoin(openLines.back().text, *openLineEndMs,
                                                   row.startOffsetMs, first->text)) {
        openLines.back() = openLines.back().appending(first->text, row.sequence);
        ++first;
    }
    openLines.insert(openLines.end(), std::make_move_iterator(first),
                     std::make_move_iterator(fresh.end()));
    openLineEndMs = row.endOffsetMs;
    previousEndMs = row.endOffsetMs;
}

std::optional<FeedTurn> Fold::openTurn() const {
    if (!openSpeaker || openLines.empty())
        return std::nullopt;
    std::optional<std::int64_t> ordinal;
    if (openSubSpeakerId) {
        const auto found = ordinals.find(*openSubSpeakerId);
        if (found != ordinals.end())
            ordinal = found->second;
    }
    return FeedTurn(*openSpeaker, openSubSpeakerId, ordinal, openIsPending, openLines);
}

void Fold::closeOpenTurn() {
    if (auto open = openTurn())
        closed.push_back(std::move(*open));
    openSpeaker.reset();
    openSubSpeakerId.reset();
    openIsPending = false;
    openLines.clear();
    openLineEndMs.reset();
}

std::vector<FeedTurn> Fold::turns() const {
    std::vector<FeedTurn> all;
    all.reserve(closed.size() + 1);
    all.insert(all.end(), closed.begin(), closed.end());
    if (auto open = openTurn())
        all.push_back(std::move(*open));
    return all;
}

std::vector<FeedTurn> turns(const std::vector<TembraCore::FeedRow>& rows,
                            std::int64_t anonymousGapMs) {
    Fold fold(anonymousGapMs);
    for (const auto& row : rows)
        fold.append(row);
    return fold.turns();
}

}  // namespace FeedGrouping

}  // namespace TembraDesignSystem
