#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarSourceKey.h"
#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Models/WikiRecords.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/LinkableMeeting.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/RecordingLifecycle.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Repositories/TranscriptSegmentPersisting.h"

namespace TembraCore {

// The repositories' templates are compiled once, in TableBindings.cpp; every file that uses a
// repository would otherwise compile them again.
extern template class BaseRepository<Transcription>;
extern template class SyncedRepository<Transcription>;
extern template class BaseRepository<TranscriptSegment>;
extern template class SyncedRepository<TranscriptSegment>;
extern template class BaseRepository<ActionItem>;
extern template class SyncedRepository<ActionItem>;
extern template class BaseRepository<ActionItemPref>;
extern template class SyncedRepository<ActionItemPref>;
extern template class BaseRepository<SpeakerAttribution>;
extern template class SyncedRepository<SpeakerAttribution>;
extern template class BaseRepository<Person>;
extern template class SyncedRepository<Person>;
extern template class BaseRepository<PersonParticipation>;
extern template class SyncedRepository<PersonParticipation>;
extern template class BaseRepository<AccountStateEntry>;
extern template class SyncedRepository<AccountStateEntry>;
extern template class BaseRepository<ReminderPreferences>;
extern template class SyncedRepository<ReminderPreferences>;
extern template class BaseRepository<EventReminderOverride>;
extern template class SyncedRepository<EventReminderOverride>;
extern template class BaseRepository<EventReminderLeadTime>;
extern template class SyncedRepository<EventReminderLeadTime>;
extern template class BaseRepository<ScheduledReminder>;
extern template class SyncedRepository<ScheduledReminder>;
extern template class BaseRepository<WikiEntry>;
extern template class SyncedRepository<WikiEntry>;
extern template class BaseRepository<KnownSpeaker>;

// The repositories of single user-owned tables: each binds one record type to its table and adds
// that table's own queries; the write rules are those of SyncedRepository.

struct TranscriptImportWrite;
class TranscriptSegmentRepository;

// Recordings (meetings and lectures). Every lookup reads live rows only; "newest" means the
// latest start time, or creation time for a recording that never started.
class TranscriptionRepository : public SyncedRepository<Transcription> {
  public:
    using SyncedRepository::SyncedRepository;

    // Recordings still capturing (left behind by a crash or quit), oldest first.
    std::vector<Transcription> recordingsInProgress();
    Async::Task<std::vector<Transcription>> recordingsInProgressAsync();
    // Recordings neither linked to a calendar event nor imported, oldest first.
    std::vector<Transcription> standaloneRecordings();
    Async::Task<std::vector<Transcription>> standaloneRecordingsAsync();

    // Lectures of the given class sessions, newest first.
    std::vector<Transcription> recordings(const std::vector<std::string>& classSessionIds);
    // At most `limit` lectures across the given class sessions, newest first.
    std::vector<Transcription> recentRecordings(const std::vector<std::string>& classSessionIds,
                                                std::int64_t limit);
    // Each class session that has lectures, mapped to its newest one.
    std::map<std::string, std::string> latestRecordingIds(
        const std::vector<std::string>& classSessionIds);
    std::optional<std::string> latestRecordingId(const std::string& classSessionId);
    std::optional<std::string> classSessionId(const std::string& transcriptionId);

    // The event titles of the given recordings; recordings without one are left out.
    Async::Task<std::map<std::string, std::string>> snapshotTitlesByIdAsync(
        std::set<std::string> transcriptionIds);
    // Meetings (no lectures), newest event start first, those without one last.
    Async::Task<std::vector<LinkableMeeting>> linkableMeetingsAsync(std::int64_t limit);
    // Exactly those of the given events that have a live recording.
    Async::Task<std::set<CalendarSourceKey>> sourceKeysWithRecordingsAsync(
        std::vector<CalendarSourceKey> keys);

    // The newest live import of that content, so a re-import can be recognised before writing.
    Async::Task<std::optional<Transcription>> importedTranscriptionAsync(std::string fingerprint);
    // Stores an imported transcript whole in one write: the finished recording, one segment per
    // line with its index entry, and every outbox row; a failure leaves nothing. Text that is not
    // UTF-8 is refused (invariantViolation) before anything is written. Returns the stored
    // recording. `segments` stamps and logs the segment rows and must outlive the task.
    Async::Task<Transcription> writeImportAsync(TranscriptImportWrite write,
                                                TranscriptSegmentRepository& segments);

    // The lifecycle of a recording (RecordingCascades.cpp, RecordingTrash.cpp,
    // RecordingPurge.cpp): each call is one transaction, so a failure leaves nothing half done.

    // Tombstones the live recording and its live children at one instant and recounts the people
    // who took part; `keepItems` leaves its action items live.
    Async::Task<MeetingDeleteCounts> deleteMeetingCascade(std::string transcriptionId,
                                                          bool keepItems);
    // Undoes one delete: revives the recording and exactly the children tombstoned with it.
    Async::Task<MeetingRestoreCounts> restoreMeetingCascade(
        std::string transcriptionId, std::optional<std::string> calendarEventId);
    // Revives children still tombstoned under a live recording although written since.
    Async::Task<RestoreRepairCounts> repairRestoredRecordings();
    // What the repair would revive, per table; empty when there is nothing to repair.
    std::map<std::string, std::int64_t> restoreRepairCandidates();

    // Retires a recording past the retention window with its children ("retention"); a recording
    // still capturing is left alone.
    RetentionCascadeCounts tombstoneForRetention(const std::string& transcriptionId);
    // Live recordings that ended (or, never ended, were created) before the cutoff, oldest first;
    // recordings still capturing are never candidates.
    std::vector<Transcription> retentionCandidates(std::int64_t cutoffMs);
    // Purges up to `limit` retired recordings, oldest retirement first, once their tombstones
    // have left the outbox (at once when this process has no sync engine); returns their ids.
    std::vector<std::string> purgeRetiredRecordings(std::int64_t limit);
    // Hands up to `pages` free pages back to the file system.
    void incrementalVacuum(std::int64_t pages);

    // One page of the recordings trash, newest deletion first.
    Async::Task<TrashedRecordingsPage> trashedRecordings(RecordingTrashScope scope,
                                                         std::optional<TrashCursor> cursor,
                                                         std::int64_t limit);
    // User-deleted recordings deleted before the cutoff, oldest first.
    Async::Task<std::vector<std::string>> trashedRecordingIds(std::int64_t deletedBefore,
                                                              std::int64_t limit);

    // Removes trashed or retired recordings for good with their transcript, index entries,
    // summaries, participations, attributions and the action items that went with them; returns
    // the ids removed. A live recording among them fails the whole call.
    Async::Task<std::vector<std::string>> purgeRecordingsAsync(std::vector<std::string> ids);
    Async::Task<std::vector<std::string>> purgeTrashedAsync(RecordingTrashScope scope);
    Async::Task<void> purgeRecordingAsync(std::string id);
    // Inside an open write transaction: the purge of one recording; the row as it was, or nothing
    // when no recording carries the id.
    static std::optional<Transcription> hardDeleteRecording(const std::string& id,
                                                            SQLite::Connection& db);
};

// One hit of the transcript full-text search.
struct SegmentSearchRow {
    TranscriptSegment segment;
    // The matched text with U+0002 before and U+0003 after each matched phrase, "…" where cut.
    std::string snippet;
    // BM25: more negative is a better match.
    double rank = 0;

    bool operator==(const SegmentSearchRow&) const = default;
};

// The segments of every recording, with the full-text index "segment_fts" kept in step: every
// segment row, live or soft-deleted, has exactly one index entry built from its current text
// (the empty text when it has none). Soft deletes leave the entry; searches filter instead.
class TranscriptSegmentRepository : public SyncedRepository<TranscriptSegment>,
                                    public TranscriptSegmentPersisting {
  public:
    static constexpr std::int64_t defaultSearchLimit = 500;
    static constexpr std::string_view searchIndexTable = "segment_fts";

    using SyncedRepository::SyncedRepository;

    TranscriptSegment upsert(TranscriptSegment segment) override;
    BatchWriteOutcome upsertBatch(std::vector<TranscriptSegment> segments) override;
    std::vector<TranscriptSegment> segments(const std::string& transcriptionId) override;
    void softDelete(const std::string& id) override;
    std::vector<std::string> enrichSubSpeakers(
        const std::string& transcriptionId,
        const std::vector<std::pair<std::string, std::string>>& assignments) override;

    // Splits the given lines of a recording off as a new voice: mints one sub-speaker id and
    // writes it on every segment in one transaction, all or nothing. Returns the minted id.
    std::string reclusterSubSpeakers(const std::string& transcriptionId,
                                     const std::vector<std::string>& segmentIds);

    // Distinct voices (speaker label and sub-speaker id) of the live, non-blank segments of each
    // recording; every given id has an entry, 0 when it has no such segment.
    std::map<std::string, std::int64_t> voiceCounts(
        const std::vector<std::string>& transcriptionIds);

    // Ranked hits with snippets, best first, of live segments of live recordings. `match` is an
    // FTS5 expression passed through unchanged; a negative limit reads as 0.
    std::vector<SegmentSearchRow> searchSegmentRows(
        const std::string& match, const std::optional<std::string>& transcriptionId,
        std::int64_t limit = defaultSearchLimit);
    // The same search without snippets, over all recordings.
    std::vector<TranscriptSegment> searchSegments(const std::string& match,
                                                  std::int64_t limit = defaultSearchLimit);

    void writeRow(TranscriptSegment& record, bool isInsert, SQLite::Connection& db) override;
    void writeRemoteRow(TranscriptSegment& record, SQLite::Connection& db) override;

    // Inside an open write transaction: saves the row and replaces its index entry. `isInsert`
    // must be true only when no row carries the segment's id.
    static void saveIndexed(const TranscriptSegment& segment, bool isInsert,
                            SQLite::Connection& db);
    // Inside an open write transaction: replaces the index entry of the saved segment.
    // `previousText` is the text the existing entry was built from ("" for a row that had none),
    // or nothing when the row had no entry yet.
    static void reindex(const TranscriptSegment& segment,
                        const std::optional<std::string>& previousText, SQLite::Connection& db);
};

class AccountStateRepository : public SyncedRepository<AccountStateEntry> {
  public:
    using SyncedRepository::SyncedRepository;
};

// Reminders scheduled on this device: stamped and soft-deleted like every user-owned row, but the
// table is not synced, so its writes queue nothing.
class ScheduledReminderRepository : public SyncedRepository<ScheduledReminder> {
  public:
    using SyncedRepository::SyncedRepository;
};

class WikiEntryRepository : public SyncedRepository<WikiEntry> {
  public:
    using SyncedRepository::SyncedRepository;
};

}  // namespace TembraCore
