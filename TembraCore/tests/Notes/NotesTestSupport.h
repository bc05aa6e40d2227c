#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NotebookRepository.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore::Testing {

// A migrated account file with the note and notebook repositories over one pool, the outbox
// gate open.
struct NotesStore {
    AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    NoteRepository notes{database.pool, testIdentity(), policy, database.telemetry()};
    NotebookRepository notebooks{database.pool, testIdentity(), policy, database.telemetry()};

    NotesStore() { SyncQueueGate::declare(SyncQueueGate::DrainAvailability::engineLive); }
    ~NotesStore() { SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared); }

    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return database.count(sql, arguments);
    }

    // The outbox operations queued for one row, oldest first.
    std::vector<std::string> outbox(const std::string& table, const std::string& rowId) {
        std::vector<std::string> operations;
        for (const auto& row : database.rows(
                 "SELECT operation FROM sync_queue WHERE table_name = ? AND row_id = ? ORDER BY id",
                 {table, rowId}))
            operations.push_back(row.text("operation"));
        return operations;
    }

    std::int64_t outboxSize() { return count("SELECT COUNT(*) FROM sync_queue"); }

    // Note ids whose index entry matches an FTS5 query.
    std::vector<std::string> search(const std::string& query) {
        std::vector<std::string> ids;
        for (const auto& row : database.rows(
                 "SELECT n.id FROM notes n JOIN notes_fts f ON f.rowid = n.rowid WHERE notes_fts "
                 "MATCH ? ORDER BY n.id",
                 {query}))
            ids.push_back(row.text("id"));
        return ids;
    }

    // Stores an attachment row of a note directly, as the attachment intake would.
    NoteAttachment attachment(const std::string& noteId, const std::string& id) {
        auto record = NoteAttachment::make(noteId, id + ".png", "image/png", id + ".png", 10);
        record.id = id;
        record.version = 1;
        record.userSub = "user-sub";
        record.originDeviceId = "device-1";
        database.pool->write(
            [&](SQLite::Connection& db) { db.insert("note_attachments", record.columnValues()); });
        return record;
    }

    // The index must hold exactly what a fresh index of the live notes holds: the same terms at
    // the same places (a wrong "delete" text leaves terms behind) and one entry per live note
    // under its current rowid.
    void expectIndexMatchesLiveNotes() {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute(
                "CREATE VIRTUAL TABLE temp.fresh_fts USING fts5(title, body_markdown, "
                "tokenize='unicode61 remove_diacritics 2')");
            db.execute(
                "INSERT INTO temp.fresh_fts(rowid, title, body_markdown) SELECT rowid, "
                "COALESCE(title, ''), COALESCE(body_markdown, '') FROM notes WHERE deleted_at IS "
                "NULL");
            db.execute(
                "CREATE VIRTUAL TABLE temp.fresh_vocab USING fts5vocab(temp, fresh_fts, instance)");
            db.execute(
                "CREATE VIRTUAL TABLE temp.live_vocab USING fts5vocab(main, notes_fts, instance)");
            auto terms = [&](const std::string& table) {
                std::vector<std::string> found;
                for (const auto& row : db.fetchAll("SELECT term, doc, col, offset FROM " + table +
                                                   " ORDER BY term, doc, col, offset"))
                    found.push_back(row.text("term") + "@" + std::to_string(row.integer("doc")) +
                                    "/" + row.text("col") + "/" +
                                    std::to_string(row.integer("offset")));
                return found;
            };
            EXPECT_EQ(terms("temp.live_vocab"), terms("temp.fresh_vocab"));
            auto rowIds = [&](const std::string& sql) {
                std::vector<std::int64_t> ids;
                for (const auto& row : db.fetchAll(sql))
                    ids.push_back(row.integer("id"));
                return ids;
            };
            EXPECT_EQ(
                rowIds("SELECT id FROM notes_fts_docsize ORDER BY id"),
                rowIds("SELECT rowid AS id FROM notes WHERE deleted_at IS NULL ORDER BY rowid"));
            db.execute("DROP TABLE temp.live_vocab");
            db.execute("DROP TABLE temp.fresh_vocab");
            db.execute("DROP TABLE temp.fresh_fts");
        });
    }
};

}  // namespace TembraCore::Testing
