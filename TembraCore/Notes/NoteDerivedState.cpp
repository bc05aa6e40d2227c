#include "TembraCore/Notes/NoteDerivedState.h"

#include <limits>
#include <set>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Notes/NoteIndexer.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/Notes/NoteMarkupSerializer.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"
#include "TembraCore/Sync/SyncQueueGate.h"

namespace TembraCore {

namespace note_derived_state_detail {

template <class Record>
void stampWriter(Record& record, const IdentityContext& identity) {
    record.userSub = identity.userSub;
    record.originDeviceId = identity.deviceId;
    record.role = identity.role;
    record.schemaVersion = currentSyncSchemaVersion();
}

template <class Record>
std::vector<Record> liveRows(SQLite::Connection& db, const std::string& sql,
                             const std::string& ownerId) {
    std::vector<Record> rows;
    for (const auto& row : db.fetchAll(sql, {ownerId}))
        rows.push_back(Record::fromRow(row));
    return rows;
}

template <class Record>
void storeRow(SQLite::Connection& db, const Record& record) {
    db.save(Record::databaseTableName, record.columnValues(), {"id"});
}

// A soft delete as every derived row gets it: deleted and updated now, the next version.
template <class Record>
void retire(Record& record, const IdentityContext& identity) {
    stampChangedNoteRow(record, identity);
    record.deletedAt = record.updatedAt;
}

}  // namespace note_derived_state_detail

using namespace note_derived_state_detail;

template <class Record>
void stampNewNoteRow(Record& record, const IdentityContext& identity) {
    const auto now = UTCClock::nowMillis();
    record.id = UUIDv7::make().text();
    record.version = 1;
    record.createdAt = now;
    record.updatedAt = now;
    stampWriter(record, identity);
}

template <class Record>
void stampChangedNoteRow(Record& record, const IdentityContext& identity) {
    if (record.version == std::numeric_limits<std::int64_t>::max())
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    record.version += 1;
    record.updatedAt = UTCClock::nowMillis();
    stampWriter(record, identity);
}

template void stampNewNoteRow<Note>(Note&, const IdentityContext&);
template void stampNewNoteRow<Notebook>(Notebook&, const IdentityContext&);
template void stampNewNoteRow<NoteLink>(NoteLink&, const IdentityContext&);
template void stampChangedNoteRow<Note>(Note&, const IdentityContext&);
template void stampChangedNoteRow<Notebook>(Notebook&, const IdentityContext&);
template void stampChangedNoteRow<NoteLink>(NoteLink&, const IdentityContext&);
template void stampChangedNoteRow<NoteAttachment>(NoteAttachment&, const IdentityContext&);

void refreshNoteDerivedState(Note& note, const std::optional<std::string>& previousTitle,
                             const std::optional<std::string>& previousBody, SQLite::Connection& db,
                             const IdentityContext& identity) {
    const NoteDocument document = NoteMarkupParser::parse(note.bodyMarkdown.value_or(""));
    note.snippet = PlainText::excerpt(document.blocks, noteSnippetLimit);
    reconcileNoteLinks(note.id, uniqueNoteLinkTargets(document.blocks), db, identity);
    reconcileNoteAttachments(note.id, uniqueAttachmentTargets(document.blocks), db, identity);
    NoteIndexer{identity}.updateFullText(
        note.id, {previousTitle, previousBody, note.title, note.bodyMarkdown}, db);
}

void reconcileNoteLinks(const std::string& sourceNoteId,
                        const std::vector<std::string>& targetNoteIds, SQLite::Connection& db,
                        const IdentityContext& identity) {
    auto live = liveRows<NoteLink>(
        db, "SELECT * FROM note_links WHERE source_note_id = ? AND deleted_at IS NULL",
        sourceNoteId);
    std::set<std::string> liveTargets;
    for (const auto& link : live)
        liveTargets.insert(link.targetNoteId);
    const std::set<std::string> wanted(targetNoteIds.begin(), targetNoteIds.end());
    for (const auto& target : targetNoteIds) {
        if (liveTargets.contains(target))
            continue;
        auto link = NoteLink::make(sourceNoteId, target);
        stampNewNoteRow(link, identity);
        storeRow(db, link);
        liveTargets.insert(target);
    }
    for (auto& link : live) {
        if (wanted.contains(link.targetNoteId))
            continue;
        retire(link, identity);
        storeRow(db, link);
    }
}

void reconcileNoteAttachments(const std::string& noteId,
                              const std::vector<std::string>& referencedAttachmentIds,
                              SQLite::Connection& db, const IdentityContext& identity) {
    const std::set<std::string> referenced(referencedAttachmentIds.begin(),
                                           referencedAttachmentIds.end());
    auto live = liveRows<NoteAttachment>(
        db, "SELECT * FROM note_attachments WHERE note_id = ? AND deleted_at IS NULL", noteId);
    for (auto& attachment : live) {
        if (referenced.contains(attachment.id))
            continue;
        retire(attachment, identity);
        storeRow(db, attachment);
        SyncQueue::enqueue(
            db, NoteAttachment::databaseTableName, attachment.id, MutationOp::softDelete,
            [&attachment] { return syncPayloadJSON(attachment); }, identity.accountId);
    }
}

}  // namespace TembraCore
