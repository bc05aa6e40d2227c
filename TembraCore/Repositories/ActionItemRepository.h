#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/ActionItems/ActionItemTypes.h"
#include "TembraCore/ActionItems/ExtractedDueDay.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/People/PersonLedgerSQL.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<ActionItem>;
extern template class SyncedRepository<ActionItem>;
extern template class BaseRepository<ActionItemPref>;
extern template class SyncedRepository<ActionItemPref>;

// The action items of the account: extracted from summaries or typed by the user. Every change is
// a soft change of a synced row, queued for sync in its own transaction, and a change that
// touched a row is followed by the new pending count (open live items) told to the caller's
// notifier after the commit. Database failures are thrown as TembraDatabaseError.
//
// The asynchronous forms run the blocking body on the shared pool; a notifier passed by reference
// must outlive the task.
class ActionItemRepository : public SyncedRepository<ActionItem> {
  public:
    using SyncedRepository::softDelete;
    using SyncedRepository::softDeleteAsync;
    using SyncedRepository::SyncedRepository;

    // Largest page a caller may ask for; the screens ask for a few dozen.
    static constexpr std::int64_t maxPageSize = 10'000;

    // The live action items of one recording, in no particular order.
    std::vector<ActionItem> actionItems(const std::string& transcriptionId);

    // Reads, pages and purge (ActionItemReads.cpp).

    // Open items newest first, the user's own persons and whether any completed item exists,
    // all from one snapshot.
    OpenItemsSnapshot openItemsSnapshot();
    Async::Task<OpenItemsSnapshot> openItemsSnapshotAsync();
    // Completed items, newest completion first, after `before`; `limit` is 0 to maxPageSize.
    CompletedItemsPage completedItemsPage(const CompletedScope& scope,
                                          const std::optional<CompletedCursor>& before,
                                          std::int64_t limit);
    Async::Task<CompletedItemsPage> completedItemsPageAsync(CompletedScope scope,
                                                            std::optional<CompletedCursor> before,
                                                            std::int64_t limit);
    // Physical removal of soft-deleted rows, on this device only; nothing is queued or told. A
    // live row among them is invariantViolation and nothing of the call is removed.
    std::optional<ActionItem> purge(const std::string& id);
    Async::Task<std::optional<ActionItem>> purgeAsync(std::string id);
    std::vector<std::string> purge(const std::vector<std::string>& ids);
    Async::Task<std::vector<std::string>> purgeAsync(std::vector<std::string> ids);
    // Every row the trash shows.
    std::vector<std::string> purgeTrash();
    Async::Task<std::vector<std::string>> purgeTrashAsync();

    // The user's writes (ActionItemWrites.cpp).

    void softDelete(const std::string& id, const ActionItemNotifying& notifier);
    Async::Task<void> softDeleteAsync(std::string id, const ActionItemNotifying& notifier);
    // Brings back a soft-deleted row of any source as it was; nothing for a live or missing id.
    std::optional<ActionItem> restore(const std::string& id, const ActionItemNotifying& notifier);
    Async::Task<std::optional<ActionItem>> restoreAsync(std::string id,
                                                        const ActionItemNotifying& notifier);
    // The number of live items of the recording deleted.
    std::int64_t softDeleteAll(const std::string& transcriptionId,
                               const ActionItemNotifying& notifier);
    Async::Task<std::int64_t> softDeleteAllAsync(std::string transcriptionId,
                                                 const ActionItemNotifying& notifier);
    // Nothing for a blank description.
    std::optional<ActionItem> createManual(const ManualActionItemDraft& draft,
                                           const ActionItemNotifying& notifier);
    Async::Task<std::optional<ActionItem>> createManualAsync(ManualActionItemDraft draft,
                                                             const ActionItemNotifying& notifier);

    // Field edits (ActionItemEdits.cpp). Each reads and writes the live item in one write
    // transaction, so a delete, purge or edit by another writer is never undone or lost; a
    // missing or deleted item is a silent no-op without a notice.

    void setCompleted(const std::string& id, std::optional<std::int64_t> completedAtMs,
                      const ActionItemNotifying& notifier);
    Async::Task<void> setCompletedAsync(std::string id, std::optional<std::int64_t> completedAtMs,
                                        const ActionItemNotifying& notifier);
    void setDue(const std::string& id, std::optional<std::int64_t> dueDateMs,
                std::optional<std::string> dueDateText, const ActionItemNotifying& notifier);
    Async::Task<void> setDueAsync(std::string id, std::optional<std::int64_t> dueDateMs,
                                  std::optional<std::string> dueDateText,
                                  const ActionItemNotifying& notifier);
    // A change of person clears what the item was owed to.
    void reassign(const std::string& id, std::optional<std::string> personId,
                  AssigneeType assigneeType, std::optional<std::string> assigneeName,
                  const ActionItemNotifying& notifier);
    Async::Task<void> reassignAsync(std::string id, std::optional<std::string> personId,
                                    AssigneeType assigneeType,
                                    std::optional<std::string> assigneeName,
                                    const ActionItemNotifying& notifier);
    // A blank description changes nothing.
    void rename(const std::string& id, const std::string& description,
                const ActionItemNotifying& notifier);
    Async::Task<void> renameAsync(std::string id, std::string description,
                                  const ActionItemNotifying& notifier);
    // Not a user edit: the item keeps its untouched state.
    void linkPerson(const std::string& id, std::optional<std::string> personId,
                    AssigneeType assigneeType, const ActionItemNotifying& notifier);
    // A new extracted item; with `deletedAtMs` it is born in the trash as gone with its meeting.
    ActionItem insertExtracted(const std::string& summaryId, const std::string& transcriptionId,
                               const SummaryActionItem& item,
                               const std::optional<std::string>& personId,
                               std::int64_t displayOrder, std::optional<std::int64_t> deletedAtMs,
                               const ActionItemNotifying& notifier);

    // Inside an open read: the persons with a live self participation (live, not merged), and
    // the first of them with a display name first, then by id.
    static std::set<std::string> selfPersonIds(SQLite::Connection& db);
    static std::optional<std::string> firstSelfPersonId(SQLite::Connection& db);

    // Open live items of the whole account.
    std::int64_t pendingCount();
    Async::Task<std::int64_t> pendingCountAsync();
    // Inside an open transaction: the next position among the recording's live items (items
    // without a recording are numbered among themselves).
    static std::int64_t nextDisplayOrder(const std::optional<std::string>& transcriptionId,
                                         SQLite::Connection& db);

    // Regeneration, restore and trash (ActionItemTrash.cpp).

    // One write: retires the untouched items of older summaries, moves edited ones to the new
    // summary and retires new items that repeat an edited or hand-made one.
    RegenerationReconcileCounts reconcileAfterRegeneration(const std::string& transcriptionId,
                                                           const std::string& summaryId);
    // The body of the reconcile, inside the caller's open write transaction.
    void reconcileRegeneration(SQLite::Connection& db, const std::string& transcriptionId,
                               const std::string& summaryId, std::int64_t nowMs,
                               RegenerationReconcileCounts& counts);
    // Inside an open transaction: stamps the envelope at `nowMs`, saves the whole row and queues
    // it with the operation.
    void writeSyncedRow(ActionItem& item, MutationOp operation, std::int64_t nowMs,
                        SQLite::Connection& db);

    // Restores exactly the user's own deletions; returns how many.
    Async::Task<std::int64_t> restoreAllUserDeleted(const ActionItemNotifying& notifier);
    std::int64_t restoreAllUserDeletedBlocking(const ActionItemNotifying& notifier);
    // Live meetings among the ids, mapped to what the inspector shows of them.
    Async::Task<std::map<std::string, ActionSourceMeetingFacts>> sourceMeetingFacts(
        std::set<std::string> transcriptionIds);

    // One page of the trash, keyed by (deleted_at, id); `limit` is 0 to maxPageSize.
    TrashedItemsPage trashedItemsPage(const std::optional<TrashCursor>& before, std::int64_t limit);
    Async::Task<TrashedItemsPage> trashedItemsPageAsync(std::optional<TrashCursor> before,
                                                        std::int64_t limit);
    // At most `limit` of the user's deletions older than `beforeMs`, oldest first.
    Async::Task<std::vector<std::string>> expiredUserDeletedIds(std::int64_t beforeMs,
                                                                std::int64_t limit);

    // The trash selections; both expect the items as `ai`, the first also the meeting as `t`
    // (LEFT JOIN transcriptions t ON t.id = ai.transcription_id).
    static const std::string& userDeletionPredicate();
    static const std::string& trashVisiblePredicate();

    // Assignee pool and lists (ActionItemLists.cpp).

    Async::Task<AssigneePoolData> assigneePoolForItem(std::string itemId);
    Async::Task<AssigneePoolData> assigneePoolForTranscription(
        std::optional<std::string> transcriptionId);
    // Live items newest first.
    std::vector<ActionItem> allLive();
    Async::Task<std::vector<ActionItem>> allLiveAsync();
    Async::Task<std::pair<std::vector<ActionItem>, std::set<std::string>>>
    allLiveWithSelfPersonIds();
    // Live items in display order.
    std::vector<ActionItem> itemsForTranscription(const std::string& transcriptionId);
    std::vector<ActionItem> itemsForSummary(const std::string& summaryId);
    // The summary's items the user has neither edited nor deleted.
    std::vector<ActionItem> untouchedItemsForSummary(const std::string& summaryId);
    // The hand-made items' descriptions ("" for none), aligned with those items.
    std::vector<std::string> manualDescriptionsForTranscription(const std::string& transcriptionId);
    // The due days the model wrote, by position in the summary's action-item list.
    std::map<std::int64_t, ExtractedDueDay> extractedDueDaysForSummary(
        const std::string& summaryId);

    // Person ledgers of the whole account (ActionItemLedgerReads.cpp), keyed by canonical
    // person: a merged alias and its survivor share one ledger. Each is one read; each list is
    // in ledger order (dated items first, earliest due first, then display order).

    // Open items by assignee, the excluded canonical persons left out.
    Async::Task<LedgerByPerson> assignedLedgerByPersonAsync(
        std::set<std::string> excludingPersonIds, std::int64_t nowMs, GregorianCalendar calendar);
    // The user's open items by the person they are owed to, or by every other attendee of the
    // item's calendar meeting when no creditor is named. No self persons reads nothing.
    Async::Task<LedgerByPerson> owedLedgerByPersonAsync(std::set<std::string> selfPersonIds,
                                                        std::int64_t nowMs,
                                                        GregorianCalendar calendar);

  private:
    // Counts and tells after a committed change.
    void notifyPending(const ActionItemNotifying& notifier);
    // The shared read-modify-write of the field edits; `edit` returns false to change nothing.
    template <class Edit>
    void editLiveItem(const std::string& id, const ActionItemNotifying& notifier, Edit&& edit);
};

// One preference per calendar series: whether action items are extracted from its meetings.
class ActionItemPrefRepository : public SyncedRepository<ActionItemPref> {
  public:
    using SyncedRepository::SyncedRepository;

    // False for a series without a live row.
    bool isExtractionSuppressed(const std::string& icalUid);
    Async::Task<bool> isExtractionSuppressedAsync(std::string icalUid);
    // One live row per series: the first write inserts it, later ones update it in place.
    ActionItemPref setExtractionSuppressed(const std::string& icalUid, bool suppressed);
    Async::Task<ActionItemPref> setExtractionSuppressedAsync(std::string icalUid, bool suppressed);
};

}  // namespace TembraCore
