#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Repositories/BaseRepository.h"
#include "TembraCore/Repositories/RecordingLifecycle.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

// The building blocks the delete, restore, repair and retention cascades share, bound to one open
// write transaction of a recordings repository and to the one instant the cascade stamps on every
// row it changes (so a restore can find the rows that went with their recording by that instant).
// Every changed synced row gets its outbox row in the same transaction.
class RecordingCascadeSteps {
  public:
    RecordingCascadeSteps(const RepositoryCore& repository, SQLite::Connection& db,
                          std::int64_t nowMs);

    // The child tables of a recording, in cascade order.
    static constexpr std::string_view segments = "transcript_segments";
    static constexpr std::string_view summaries = "summaries";
    static constexpr std::string_view actionItems = "action_items";
    static constexpr std::string_view participations = "person_participations";
    static constexpr std::string_view speakerAttributions = "speaker_attributions";

    // Tombstones the live children of the recording in one table; `source` only for action items.
    std::int64_t softDeleteChildren(std::string_view table, const std::string& transcriptionId,
                                    std::optional<ActionItemTombstoneSource> source);
    // Revives the children tombstoned at `instantMs` (with that provenance, for action items).
    std::int64_t restoreChildren(std::string_view table, const std::string& transcriptionId,
                                 std::int64_t instantMs,
                                 std::optional<ActionItemTombstoneSource> source);
    // Revives the stranded children of one table (see repairCandidateIds).
    std::int64_t repairChildren(std::string_view table, bool matchesMeetingDelete);
    // Tombstoned children of live recordings written after their tombstone.
    static std::vector<std::string> repairCandidateIds(SQLite::Connection& db,
                                                       std::string_view table,
                                                       bool matchesMeetingDelete);

    // The persons of the recording's live participations.
    std::vector<std::string> participantIds(const std::string& transcriptionId);
    // Rewrites the meeting count of each live, unmerged person whose count changed; returns how
    // many were rewritten.
    std::int64_t recountPersons(const std::vector<std::string>& personIds);

    // Tombstones the live recording; nothing when there is none.
    std::optional<Transcription> tombstoneParent(const std::string& transcriptionId,
                                                 TranscriptionTombstoneSource source);
    // Revives the given tombstoned recording, in place.
    void restoreParent(Transcription& recording, const std::optional<std::string>& calendarEventId);

  private:
    void authorize(std::string_view table, MutationOp op);
    // Re-reads the changed rows and queues one outbox row each; returns how many came back.
    std::int64_t enqueueRows(std::string_view table, const std::vector<std::string>& ids,
                             MutationOp op);
    void enqueue(std::string_view table, const std::string& rowId, MutationOp op,
                 std::string payload);
    std::vector<std::pair<std::string, SQLite::Value>> envelopeArguments() const;

    const RepositoryCore& repository_;
    SQLite::Connection& db_;
    std::int64_t nowMs_;
};

// Rows bound by id in one statement at most this many at a time, far below SQLite's parameter
// limit, so a long recording never fails for its length alone.
inline constexpr std::size_t idBatchSize = 500;

}  // namespace TembraCore
