#include "TembraCore/Queries/EventRecordingsQuery.h"

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

// The lifecycle of a stored state; nothing for a state the event list does not show.
std::optional<EventRecordingLink::Lifecycle> lifecycleOf(const std::optional<std::string>& state) {
    if (state == "recording")
        return EventRecordingLink::Lifecycle::inProgress;
    if (state == "completed" || state == "captured_no_summary")
        return EventRecordingLink::Lifecycle::settled;
    return std::nullopt;
}

}  // namespace

EventRecordingsQuery::EventRecordingsQuery(const TranscriptionRepository& transcriptions)
    : transcriptions_(&transcriptions) {}

std::vector<EventRecordingLink> EventRecordingsQuery::recordings(
    const std::string& sourceSub, const std::string& sourceEventId) const {
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(
            "    SELECT id, started_at_ms, duration_seconds, event_snapshot_title, state, origin, "
            "import_source\n"
            "    FROM transcriptions\n"
            "    WHERE deleted_at IS NULL\n"
            "      AND source_sub = :sourceSub\n"
            "      AND source_event_id = :sourceEventId\n"
            "    ORDER BY started_at_ms DESC, created_at DESC",
            SQLite::Arguments(std::vector<std::pair<std::string, SQLite::Value>>{
                {"sourceSub", sourceSub}, {"sourceEventId", sourceEventId}}));
    });
    std::vector<EventRecordingLink> links;
    for (const auto& row : found) {
        const auto lifecycle = lifecycleOf(row.optionalText("state"));
        if (!lifecycle)
            continue;
        EventRecordingLink link;
        link.id = row.text("id");
        link.startedAtMs = row.optionalInteger("started_at_ms").value_or(0);
        link.durationSeconds = row.optionalInteger("duration_seconds");
        link.title = row.optionalText("event_snapshot_title");
        link.lifecycle = *lifecycle;
        link.origin = row.optionalText("origin") == "imported" ? TranscriptionOrigin::imported
                                                               : TranscriptionOrigin::recorded;
        if (link.origin == TranscriptionOrigin::imported)
            if (const auto source = row.optionalText("import_source"))
                link.importSource = importSourceFromText(*source);
        links.push_back(std::move(link));
    }
    return links;
}

}  // namespace TembraCore
