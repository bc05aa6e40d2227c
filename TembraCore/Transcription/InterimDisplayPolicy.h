#pragma once

// The interim line: the words not yet final, and whether to show, keep or clear it after a hop.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TembraCore/Transcription/TranscriptWord.h"

namespace TembraCore {

struct InterimHypothesis {
    std::vector<TranscriptWord> stable;         // committed, waiting for their row; will not change
    std::vector<TranscriptWord> volatileWords;  // not yet committed; may change with the next hop

    static InterimHypothesis empty() { return {}; }
    bool isEmpty() const { return stable.empty() && volatileWords.empty(); }
    std::string stableText() const;
    std::string volatileText() const;
    std::string text() const;
    // End of the last volatile word, else of the last stable word.
    std::optional<double> edgeSeconds() const;
    // Start of the first stable word, else of the first volatile word.
    std::optional<double> startSeconds() const;

    bool operator==(const InterimHypothesis&) const = default;
};

// What a hop held when none of its words could be taken in.
struct HoldEvidence {
    std::int64_t words = 0;
    std::int64_t behindBoundary = 0;  // start more than the slack before the commit horizon
    std::int64_t subFloor = 0;        // measured loudness not at least the audible floor
    std::optional<double> firstStartSeconds;
    std::optional<double> lastEndSeconds;
    std::optional<double> loudestDBFS;

    static HoldEvidence from(const std::vector<TranscriptWord>& words, double commitSeconds);

    bool operator==(const HoldEvidence&) const = default;
};

// How a hop's words were taken in: held (no candidates) or agreed with the words committed.
struct IngestOutcome {
    struct Held {
        HoldEvidence evidence;
        bool operator==(const Held&) const = default;
    };
    struct Agreed {
        std::int64_t words = 0;
        bool operator==(const Agreed&) const = default;
    };

    std::variant<Held, Agreed> value;

    static IngestOutcome held(HoldEvidence evidence) { return {Held{std::move(evidence)}}; }
    static IngestOutcome agreed(std::int64_t words) { return {Agreed{words}}; }

    bool operator==(const IngestOutcome&) const = default;
};

struct InterimDisplayDecision {
    struct Push {
        InterimHypothesis hypothesis;
        bool operator==(const Push&) const = default;
    };
    struct Hold {
        bool operator==(const Hold&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };

    std::variant<Push, Hold, Clear> value;

    static InterimDisplayDecision push(InterimHypothesis hypothesis) {
        return {Push{std::move(hypothesis)}};
    }
    static InterimDisplayDecision hold() { return {Hold{}}; }
    static InterimDisplayDecision clear() { return {Clear{}}; }

    bool operator==(const InterimDisplayDecision&) const = default;
};

namespace InterimDisplayPolicy {
InterimDisplayDecision decide(const std::vector<TranscriptWord>& stable,
                              const std::vector<TranscriptWord>& volatileWords,
                              std::optional<double> lastPushedEdgeSeconds, double cursorSeconds);
// At or after the boundary, and audible or unmeasured.
bool isDisplayable(const TranscriptWord& word, double cursorSeconds);
bool isAtOrAfterBoundary(const TranscriptWord& word, double commitSeconds);
}  // namespace InterimDisplayPolicy

}  // namespace TembraCore
