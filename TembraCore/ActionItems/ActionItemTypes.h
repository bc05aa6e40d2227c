#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Repositories/RecordingLifecycle.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// The read behind the first load of the action items screen: the open items newest first, the
// user's own persons, and whether any completed history exists at all.
struct OpenItemsSnapshot {
    std::vector<ActionItem> items;
    std::set<std::string> selfIds;
    bool hasCompletedItems = false;

    bool operator==(const OpenItemsSnapshot&) const = default;
};

// Whose completed items a page holds.
struct CompletedScope {
    struct SelfPersons {
        std::set<std::string> personIds;
        bool operator==(const SelfPersons&) const = default;
    };
    struct All {
        bool operator==(const All&) const = default;
    };
    struct Unassigned {
        bool operator==(const Unassigned&) const = default;
    };
    std::variant<SelfPersons, All, Unassigned> value;

    static CompletedScope selfPersons(std::set<std::string> ids) {
        return {SelfPersons{std::move(ids)}};
    }
    static CompletedScope all() { return {All{}}; }
    static CompletedScope unassigned() { return {Unassigned{}}; }

    bool operator==(const CompletedScope&) const = default;
};

// The last row of a completed page; the next page starts strictly after it.
struct CompletedCursor {
    std::int64_t completedAtMs = 0;
    std::string id;

    auto operator<=>(const CompletedCursor&) const = default;
};

struct CompletedItemsPage {
    std::vector<ActionItem> items;
    std::optional<CompletedCursor> nextCursor;
    bool hasMore = false;
};

// What the user typed for a new item.
struct ManualActionItemDraft {
    std::string description;  // trimmed before use
    AssigneeType assigneeType = AssigneeType::unassigned;
    std::optional<std::string> assigneeName;
    std::optional<std::string> personId;
    std::optional<std::int64_t> dueDateMs;  // ms since 1970 UTC
    std::optional<std::string> dueDateText;
    std::optional<std::string> transcriptionId;
    std::optional<std::string> owedToPersonId;

    bool operator==(const ManualActionItemDraft&) const = default;
};

// How many rows each rule of a regeneration reconcile hit.
struct RegenerationReconcileCounts {
    std::int64_t relinked = 0;    // edited items of older summaries moved to the new one
    std::int64_t superseded = 0;  // untouched items of older summaries retired
    std::int64_t deduped = 0;     // new items retired as repeats of edited or hand-made ones

    bool operator==(const RegenerationReconcileCounts&) const = default;
};

// What the item inspector shows about the meeting an item came from.
struct ActionSourceMeetingFacts {
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;   // the event's start, else the recording's
    std::optional<std::string> sourceSub;  // the calendar account of the meeting's event
    std::vector<std::string> attendees;    // labels of the others, in the resolver's order

    bool operator==(const ActionSourceMeetingFacts&) const = default;
};

inline constexpr std::array<ActionItemTombstoneSource, 4> allActionItemTombstoneSources = {
    ActionItemTombstoneSource::user, ActionItemTombstoneSource::meetingDelete,
    ActionItemTombstoneSource::retention, ActionItemTombstoneSource::regeneration};

// Nothing for NULL or a text that is none of the four.
std::optional<ActionItemTombstoneSource> tombstoneSourceFromRawValue(
    const std::optional<std::string>& text);

// How a trashed row's deletion is shown to the user.
enum class TrashRowProvenance { userDeleted, meetingRemoved, machineReplaced };

// Without a recorded source, a row deleted at the same instant as its meeting went with it.
TrashRowProvenance trashRowProvenance(std::optional<ActionItemTombstoneSource> tombstone,
                                      std::optional<std::int64_t> itemDeletedAtMs,
                                      std::optional<std::int64_t> parentDeletedAtMs);

// The trash page cursor is the recordings trash's `TrashCursor`: the last row's `deleted_at` and
// id.
struct TrashedItem {
    ActionItem item;
    TrashRowProvenance provenance = TrashRowProvenance::userDeleted;
    std::optional<std::string> meetingTitle;
};

// One page of the trash, newest deletion first, with counts over the whole trash.
struct TrashedItemsPage {
    std::vector<TrashedItem> items;
    std::optional<TrashCursor> nextCursor;  // present only with `hasMore`
    bool hasMore = false;
    std::int64_t userDeletedCount = 0;
    std::int64_t totalCount = 0;

    static const TrashedItemsPage& empty();
};

// Who an item can be assigned to.
struct AssigneePoolData {
    std::optional<std::string> selfPersonId;
    std::vector<ResolvedAttendee> attendees;  // the user's own entry included

    bool operator==(const AssigneePoolData&) const = default;
};

// What the action-item store knows about the recording an extraction writes for.
struct ExtractionContext {
    std::string summaryId;
    std::string transcriptionId;
    std::optional<std::string> classSessionId;  // set for a lecture
    // When the meeting was moved to the trash (ms since 1970); its items are stored deleted.
    std::optional<std::int64_t> trashedAtMs;

    bool operator==(const ExtractionContext&) const = default;
};

}  // namespace TembraCore
