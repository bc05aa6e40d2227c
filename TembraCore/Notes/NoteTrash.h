#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/RecordingLifecycle.h"

namespace TembraCore {

// Why a note is shown in the trash.
enum class NoteTrashProvenance { userDeleted, notebookRemoved };

struct TrashedNote {
    Note note;
    NoteTrashProvenance provenance = NoteTrashProvenance::userDeleted;
    std::optional<std::string> notebookName;  // absent when the notebook row is gone
    std::optional<std::string> notebookHue;   // the notebook's stored `color_hue`
    bool notebookIsLive = false;

    bool operator==(const TrashedNote&) const = default;
};

// One keyset page of the note trash, newest deletion first.
struct TrashedNotesPage {
    std::vector<TrashedNote> notes;
    std::optional<TrashCursor> nextCursor;  // present only when more notes follow
    bool hasMore = false;
    std::int64_t totalCount = 0;  // every note in the trash, whatever the cursor

    static const TrashedNotesPage empty;

    bool operator==(const TrashedNotesPage&) const = default;
};

struct NotebookAggregate {
    std::int64_t count = 0;                    // live notes in the notebook
    std::optional<std::int64_t> lastEditedMs;  // ms since 1970, the latest `edited_at_ms`

    bool operator==(const NotebookAggregate&) const = default;
};

struct NoteFilterTallies {
    std::int64_t all = 0;
    std::int64_t recent = 0;  // edited at or after the cut-off
    std::int64_t pinned = 0;
    std::int64_t favorites = 0;

    static const NoteFilterTallies zero;

    bool operator==(const NoteFilterTallies&) const = default;
};

// What the notes library counts as recent: edited within the last seven days.
inline constexpr std::int64_t noteRecentWindowMs = 604'800'000;

}  // namespace TembraCore
