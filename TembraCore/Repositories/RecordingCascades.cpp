#include "TembraCore/Repositories/RecordingCascadeSteps.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

using Steps = RecordingCascadeSteps;

struct RepairTable {
    std::string_view table;
    bool matchesMeetingDelete;
};

// The child tables restore repair walks, in order; only action items carry a provenance.
constexpr std::array<RepairTable, 5> restoreRepairTables = {{
    {Steps::segments, false},
    {Steps::summaries, false},
    {Steps::actionItems, true},
    {Steps::participations, false},
    {Steps::speakerAttributions, false},
}};

}  // namespace

std::string_view rawValue(TranscriptionTombstoneSource source) {
    return source == TranscriptionTombstoneSource::user ? "user" : "retention";
}

std::optional<TranscriptionTombstoneSource> transcriptionTombstoneSourceFromRawValue(
    std::string_view text) {
    for (const auto source : allTranscriptionTombstoneSources)
        if (rawValue(source) == text)
            return source;
    return std::nullopt;
}

std::string_view rawValue(ActionItemTombstoneSource source) {
    switch (source) {
        case ActionItemTombstoneSource::user:
            return "user";
        case ActionItemTombstoneSource::meetingDelete:
            return "meeting_delete";
        case ActionItemTombstoneSource::retention:
            return "retention";
        case ActionItemTombstoneSource::regeneration:
            return "regeneration";
    }
    return "user";
}

Async::Task<MeetingDeleteCounts> TranscriptionRepository::deleteMeetingCascade(
    std::string transcriptionId, bool keepItems) {
    const auto nowMs = UTCClock::nowMillis();
    return writeAsync(MutationOp::softDelete, [this, transcriptionId, keepItems,
                                               nowMs](SQLite::Connection& db) {
        Steps steps(*this, db, nowMs);
        MeetingDeleteCounts counts;
        // Read before the participations go, so the people who took part are recounted.
        const auto personIds = steps.participantIds(transcriptionId);
        counts.segments = steps.softDeleteChildren(Steps::segments, transcriptionId, std::nullopt);
        counts.summaries =
            steps.softDeleteChildren(Steps::summaries, transcriptionId, std::nullopt);
        if (!keepItems)
            counts.actionItems = steps.softDeleteChildren(Steps::actionItems, transcriptionId,
                                                          ActionItemTombstoneSource::meetingDelete);
        counts.participations =
            steps.softDeleteChildren(Steps::participations, transcriptionId, std::nullopt);
        counts.speakerAttributions =
            steps.softDeleteChildren(Steps::speakerAttributions, transcriptionId, std::nullopt);
        counts.personsRecounted = steps.recountPersons(personIds);
        counts.parentTombstoned =
            steps.tombstoneParent(transcriptionId, TranscriptionTombstoneSource::user).has_value();
        return counts;
    });
}

Async::Task<MeetingRestoreCounts> TranscriptionRepository::restoreMeetingCascade(
    std::string transcriptionId, std::optional<std::string> calendarEventId) {
    const auto nowMs = UTCClock::nowMillis();
    return writeAsync(MutationOp::update, [this, transcriptionId, calendarEventId,
                                           nowMs](SQLite::Connection& db) {
        MeetingRestoreCounts counts;
        auto recording =
            fetchRecord(db, "SELECT * FROM transcriptions WHERE id = ? AND deleted_at IS NOT NULL",
                        {transcriptionId});
        if (!recording || !recording->deletedAt)
            return counts;
        // A delete stamps one instant on every row it takes; that instant finds them again.
        const auto instantMs = *recording->deletedAt;
        Steps steps(*this, db, nowMs);
        counts.segments =
            steps.restoreChildren(Steps::segments, transcriptionId, instantMs, std::nullopt);
        counts.summaries =
            steps.restoreChildren(Steps::summaries, transcriptionId, instantMs, std::nullopt);
        counts.actionItems = steps.restoreChildren(Steps::actionItems, transcriptionId, instantMs,
                                                   ActionItemTombstoneSource::meetingDelete);
        counts.participations =
            steps.restoreChildren(Steps::participations, transcriptionId, instantMs, std::nullopt);
        counts.speakerAttributions = steps.restoreChildren(
            Steps::speakerAttributions, transcriptionId, instantMs, std::nullopt);
        counts.personsRecounted = steps.recountPersons(steps.participantIds(transcriptionId));
        steps.restoreParent(*recording, calendarEventId);
        counts.parent = std::move(recording);
        return counts;
    });
}

Async::Task<RestoreRepairCounts> TranscriptionRepository::repairRestoredRecordings() {
    const auto nowMs = UTCClock::nowMillis();
    return writeAsync(MutationOp::update, [this, nowMs](SQLite::Connection& db) {
        Steps steps(*this, db, nowMs);
        std::array<std::int64_t, restoreRepairTables.size()> revived{};
        for (std::size_t index = 0; index < restoreRepairTables.size(); ++index)
            revived[index] = steps.repairChildren(restoreRepairTables[index].table,
                                                  restoreRepairTables[index].matchesMeetingDelete);
        RestoreRepairCounts counts{revived[0], revived[1], revived[2], revived[3], revived[4], 0};
        if (counts == RestoreRepairCounts{})
            return counts;
        std::vector<std::string> personIds;
        for (const auto& row :
             db.fetchAll("    SELECT DISTINCT person_id FROM person_participations\n"
                         "    WHERE deleted_at IS NULL AND updated_at = ?",
                         {nowMs}))
            personIds.push_back(row.text("person_id"));
        counts.personsRecounted = steps.recountPersons(personIds);
        return counts;
    });
}

std::map<std::string, std::int64_t> TranscriptionRepository::restoreRepairCandidates() {
    return read([](SQLite::Connection& db) {
        std::map<std::string, std::int64_t> candidates;
        for (const auto& entry : restoreRepairTables) {
            const auto ids = Steps::repairCandidateIds(db, entry.table, entry.matchesMeetingDelete);
            if (!ids.empty())
                candidates.emplace(entry.table, static_cast<std::int64_t>(ids.size()));
        }
        return candidates;
    });
}

}  // namespace TembraCore
