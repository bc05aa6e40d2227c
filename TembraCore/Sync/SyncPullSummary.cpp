#include "TembraCore/Sync/SyncPullSummary.h"

namespace TembraCore {

void SyncPullSummary::record(const std::optional<SyncApplyOutcome>& outcome, bool countIngested) {
    if (countIngested)
        ingested += 1;
    if (!outcome)
        return;
    appliedCounts[outcome->tableName] += 1;
    if (!outcome->transcriptionId)
        return;
    const auto& id = *outcome->transcriptionId;
    if (outcome->tableName == "summaries" && !outcome->isTombstone)
        summaryTranscriptionIds.insert(id);
    else if (outcome->tableName == "speaker_attributions" && !outcome->isTombstone)
        speakerAttributionTranscriptionIds.insert(id);
    else if (outcome->tableName == "transcriptions")
        (outcome->isTombstone ? tombstonedTranscriptionIds : liveTranscriptionIds).insert(id);
}

void SyncPullSummary::recordDeferred(const std::string& tableName) {
    deferredCounts[tableName] += 1;
}

void SyncPullSummary::addTouchedTables(const std::set<std::string>& tableNames) {
    for (const auto& table : tableNames)
        appliedCounts.try_emplace(table, 0);
}

}  // namespace TembraCore
