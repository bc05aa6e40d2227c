#pragma once

// How the transcription side asks the diarization side which voice of the system channel spoke
// a stretch of the recording, and the records that carry late labels from the diarizer to the
// stored rows and the live feed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"

namespace TembraCore {

// How far diarization has come.
struct SubSpeakerCoverageReach {
    std::int64_t windows = 0;  // analysis windows processed
    std::int64_t turns = 0;    // turns recorded

    static SubSpeakerCoverageReach none() { return {}; }

    bool operator==(const SubSpeakerCoverageReach&) const = default;
};

// The diarization side. Ranges are segment offsets in milliseconds from the session anchor. No
// operation fails: no label is an absent label.
class SubSpeakerResolving {
  public:
    virtual ~SubSpeakerResolving() = default;

    // The voice that dominates the range.
    virtual Async::Task<std::optional<std::string>> resolve(std::int64_t startMs,
                                                            std::int64_t endMs) = 0;
    // The voice heard last in the range (for the interim line).
    virtual Async::Task<std::optional<std::string>> resolveLatest(std::int64_t startMs,
                                                                  std::int64_t endMs) = 0;
    virtual Async::Task<SubSpeakerCoverageReach> coverageReach() = 0;
};

// A written system row still waiting for its label.
struct PendingSubSpeakerRow {
    std::int64_t sequence = 0;
    std::string segmentId;     // the id the store gave the row
    std::int64_t startMs = 0;  // offset from the session anchor
    std::int64_t endMs = 0;    // offset from the session anchor

    bool operator==(const PendingSubSpeakerRow&) const = default;
};

// The decision on a fed row's label, published after the row was fed.
struct SubSpeakerUpdate {
    struct Outcome {
        std::optional<std::string> subSpeakerId;  // present: resolved; absent: settled as generic

        static Outcome resolved(std::string label) { return {std::move(label)}; }
        static Outcome unresolved() { return {}; }
        bool isResolved() const { return subSpeakerId.has_value(); }

        bool operator==(const Outcome&) const = default;
    };

    std::int64_t sequence = 0;
    Outcome outcome;

    bool operator==(const SubSpeakerUpdate&) const = default;
};

// One late label to write into the store.
struct SubSpeakerAssignment {
    std::string segmentId;
    std::string subSpeakerId;

    bool operator==(const SubSpeakerAssignment&) const = default;
};

namespace SubSpeakerCoverageLog {

inline constexpr const char* event = "diarization coverage";

// The labelling statistics of one session.
struct Counts {
    std::int64_t segments = 0;         // system rows written
    std::int64_t labeledAtInsert = 0;  // written with a label
    std::int64_t labeledLate = 0;      // labelled by enrichment, confirmed by the store
    std::int64_t settledGeneric = 0;   // given up as unlabelled
    std::int64_t windows = 0;          // from the final coverage reach
    std::int64_t turns = 0;            // from the same reach

    bool operator==(const Counts&) const = default;
};

std::string line(const Counts& counts);

}  // namespace SubSpeakerCoverageLog

// Numbers the voices of a transcript 1, 2, 3, … in order of first appearance.
struct SubSpeakerDisplayOrder {
    std::map<std::string, std::int64_t> ordinals;

    SubSpeakerDisplayOrder() = default;
    explicit SubSpeakerDisplayOrder(const std::vector<std::optional<std::string>>& subSpeakerIds);

    static SubSpeakerDisplayOrder empty() { return {}; }

    std::optional<std::int64_t> ordinal(const std::optional<std::string>& subSpeakerId) const;

    bool operator==(const SubSpeakerDisplayOrder&) const = default;
};

}  // namespace TembraCore
