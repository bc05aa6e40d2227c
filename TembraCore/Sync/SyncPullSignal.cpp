#include "TembraCore/Sync/SyncPullSignal.h"

#include <initializer_list>

namespace TembraCore {

std::string_view rawValue(SyncPullSignal::Kind kind) {
    using Kind = SyncPullSignal::Kind;
    switch (kind) {
        case Kind::summaryGenerated:
            return "summaryGenerated";
        case Kind::speakerAttributionsChanged:
            return "speakerAttributionsChanged";
        case Kind::meetingDeleted:
            return "meetingDeleted";
        case Kind::personsChanged:
            return "personsChanged";
        case Kind::actionItemsChanged:
            return "actionItemsChanged";
        case Kind::meetingsChanged:
            return "meetingsChanged";
        case Kind::notesChanged:
            return "notesChanged";
        case Kind::reminderReconcile:
            return "reminderReconcile";
    }
    return "meetingsChanged";
}

namespace SyncPullSignalMapper {

namespace sync_pull_signal_detail {

bool touchesAny(const SyncPullSummary& summary, std::initializer_list<const char*> tables) {
    for (const char* table : tables) {
        if (summary.appliedCounts.contains(table))
            return true;
    }
    return false;
}

}  // namespace sync_pull_signal_detail

using sync_pull_signal_detail::touchesAny;

std::vector<SyncPullSignal> signals(const SyncPullSummary& summary) {
    using Kind = SyncPullSignal::Kind;
    std::vector<SyncPullSignal> out;
    if (touchesAny(summary, {"persons", "person_participations"}))
        out.push_back({Kind::personsChanged, {}});
    if (touchesAny(summary, {"action_items"}))
        out.push_back({Kind::actionItemsChanged, {}});
    if (!summary.liveTranscriptionIds.empty())
        out.push_back({Kind::meetingsChanged, {}});
    // The sets are ordered, so each per-meeting run comes out by ascending id.
    for (const auto& id : summary.summaryTranscriptionIds)
        out.push_back({Kind::summaryGenerated, id});
    for (const auto& id : summary.speakerAttributionTranscriptionIds)
        out.push_back({Kind::speakerAttributionsChanged, id});
    for (const auto& id : summary.tombstonedTranscriptionIds)
        out.push_back({Kind::meetingDeleted, id});
    if (touchesAny(summary, {"notebooks", "notes", "note_attachments", "wiki_entries"}))
        out.push_back({Kind::notesChanged, {}});
    if (touchesAny(summary, {"reminder_preferences", "event_reminder_overrides",
                             "event_reminder_lead_times"}))
        out.push_back({Kind::reminderReconcile, {}});
    return out;
}

}  // namespace SyncPullSignalMapper

}  // namespace TembraCore
