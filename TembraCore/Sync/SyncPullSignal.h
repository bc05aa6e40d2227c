#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Sync/SyncPullSummary.h"

namespace TembraCore {

// One change the screens hear about after a pull. `transcriptionId` is set for the three
// per-meeting kinds only.
struct SyncPullSignal {
    enum class Kind {
        summaryGenerated,
        speakerAttributionsChanged,
        meetingDeleted,
        personsChanged,
        actionItemsChanged,
        meetingsChanged,
        notesChanged,
        reminderReconcile
    };

    Kind kind = Kind::meetingsChanged;
    std::string transcriptionId;

    bool operator==(const SyncPullSignal&) const = default;
    auto operator<=>(const SyncPullSignal&) const = default;
};

// The case name, without the payload.
std::string_view rawValue(SyncPullSignal::Kind kind);

namespace SyncPullSignalMapper {

// In a fixed order: people, action items, meetings, then per meeting (ids ascending) summaries,
// attributions and deletions, then notes and reminders. Tables listed with a count of 0 count.
std::vector<SyncPullSignal> signals(const SyncPullSummary& summary);

}  // namespace SyncPullSignalMapper

}  // namespace TembraCore
