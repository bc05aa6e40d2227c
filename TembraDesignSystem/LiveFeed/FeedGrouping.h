#pragma once

// The live feed shows turns, not rows: consecutive final rows of one voice gather into a turn, and
// inside a turn the text is cut into sentence lines, a sentence left unfinished by one row being
// continued by the next row's first sentence. The fold is pure and incremental; folding a list
// afresh gives the same turns as feeding its rows one by one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

struct FeedLine {
    // The sequence of the row that started the line shifted left by 8 bits, OR-ed with the low 8
    // bits of the sentence's index within that row.
    std::int64_t id = 0;
    std::string text;
    std::int64_t startOffsetMs = 0;  // from the start of the recording
    // Rows whose text the line holds, in arrival order, never two equal neighbours.
    std::vector<std::int64_t> sequences;

    // The line continued by one more sentence of row `sequence`; id and start stay.
    FeedLine appending(const std::string& sentence, std::int64_t sequence) const;

    bool operator==(const FeedLine&) const = default;
};

struct FeedTurn {
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;
    std::optional<std::string> subSpeakerId;
    // 1-based by first appearance of the label; absent for an absent or empty label.
    std::optional<std::int64_t> subSpeakerOrdinal;
    bool isPending = false;       // the far side's label is still awaited
    std::vector<FeedLine> lines;  // never empty

    FeedTurn() = default;
    FeedTurn(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
             std::optional<std::int64_t> subSpeakerOrdinal, bool isPending,
             std::vector<FeedLine> lines);

    std::int64_t id() const { return lines.front().id; }
    std::int64_t startOffsetMs() const { return lines.front().startOffsetMs; }
    // Every line's sequences in order, without equal neighbours: the rows a reassignment moves.
    std::vector<std::int64_t> sequences() const;

    bool operator==(const FeedTurn&) const = default;
};

namespace FeedGrouping {

// The silence after which an unattributed far-side turn is split, as the live feed folds.
inline constexpr std::int64_t liveAnonymousGapMs = 6000;

// The row's sentences as lines, spread evenly over the row's span.
std::vector<FeedLine> lines(const TembraCore::FeedRow& row);

struct Fold {
    explicit Fold(std::int64_t anonymousGapMs) : anonymousGapMs(anonymousGapMs) {}

    void append(const TembraCore::FeedRow& row);
    // The closed turns followed by the open one, when it has a line.
    std::vector<FeedTurn> turns() const;
    // The open turn as closing would build it; none while no turn is open or it has no line.
    std::optional<FeedTurn> openTurn() const;
    void closeOpenTurn();

    std::int64_t anonymousGapMs;
    std::vector<FeedTurn> closed;
    std::optional<TembraCore::Speaker> openSpeaker;
    std::optional<std::string> openSubSpeakerId;
    bool openIsPending = false;
    std::vector<FeedLine> openLines;
    std::optional<std::int64_t> previousEndMs;  // end of the last row folded, whatever its text
    std::optional<std::int64_t> openLineEndMs;  // end of the last row that added text to the turn
    std::map<std::string, std::int64_t> ordinals;
    std::int64_t nextOrdinal = 1;

    bool operator==(const Fold&) const = default;

  private:
    bool crossesBoundary(const TembraCore::FeedRow& row) const;
};

std::vector<FeedTurn> turns(const std::vector<TembraCore::FeedRow>& rows,
                            std::int64_t anonymousGapMs);

}  // namespace FeedGrouping

}  // namespace TembraDesignSystem
