#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace TembraCore {

// What one applied record wrote.
struct SyncApplyOutcome {
    std::string tableName;
    bool isTombstone = false;
    // The meeting of the written row, for recordings, summaries and speaker attributions only.
    std::optional<std::string> transcriptionId;

    bool operator==(const SyncApplyOutcome&) const = default;
};

// What one pull changed, counted record by record.
struct SyncPullSummary {
    std::map<std::string, std::int64_t> appliedCounts;  // rows applied per table
    std::set<std::string> summaryTranscriptionIds;      // meetings whose summary arrived live
    std::set<std::string> speakerAttributionTranscriptionIds;
    std::set<std::string> tombstonedTranscriptionIds;  // meetings that arrived soft-deleted
    std::set<std::string> liveTranscriptionIds;
    std::int64_t ingested = 0;                           // records taken in
    std::map<std::string, std::int64_t> deferredCounts;  // records put off per table

    // Counts one record; `ingested` counts it even when nothing was written.
    void record(const std::optional<SyncApplyOutcome>& outcome, bool ingested);
    void recordDeferred(const std::string& tableName);
    // Tables the duplicate sweep changed: listed with 0 when nothing else touched them.
    void addTouchedTables(const std::set<std::string>& tableNames);

    bool operator==(const SyncPullSummary&) const = default;
};

}  // namespace TembraCore
