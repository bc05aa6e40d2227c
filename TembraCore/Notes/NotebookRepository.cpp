#include "TembraCore/Notes/NotebookRepository.h"

#include "TembraCore/Notes/NoteDerivedState.h"
#include "TembraCore/Notes/NoteRepository.h"

namespace TembraCore {

template class BaseRepository<Notebook>;
template class SyncedRepository<Notebook>;

namespace notebook_repository_detail {

constexpr const char* defaultNotebookQuery =
    "SELECT * FROM notebooks WHERE is_default = 1 AND deleted_at IS NULL LIMIT 1";

std::optional<Notebook> oneNotebook(SQLite::Connection& db, const std::string& sql,
                                    const SQLite::Arguments& arguments = {}) {
    auto row = db.fetchOne(sql, arguments);
    if (!row)
        return std::nullopt;
    return Notebook::fromRow(*row);
}

std::vector<Notebook> notebooks(SQLite::Connection& db, const std::string& sql,
                                const SQLite::Arguments& arguments = {}) {
    std::vector<Notebook> result;
    for (const auto& row : db.fetchAll(sql, arguments))
        result.push_back(Notebook::fromRow(row));
    return result;
}

std::optional<Notebook> liveNotebook(SQLite::Connection& db, const std::string& id) {
    return oneNotebook(db, "SELECT * FROM notebooks WHERE id = ? AND deleted_at IS NULL", {id});
}

Notebook requireLive(SQLite::Connection& db, const std::string& id) {
    auto notebook = liveNotebook(db, id);
    if (!notebook)
        throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
    return *notebook;
}

[[noreturn]] void violate() {
    throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
}

// Stamps a changed notebook, stores it and queues its outbox row.
void storeChanged(SQLite::Connection& db, Notebook& notebook, MutationOp operation,
                  const IdentityContext& identity) {
    stampChangedNoteRow(notebook, identity);
    db.save(Notebook::databaseTableName, notebook.columnValues(), {"id"});
    SyncQueue::enqueue(
        db, Notebook::databaseTableName, notebook.id, operation,
        [&notebook] { return syncPayloadJSON(notebook); }, identity.accountId);
}

}  // namespace notebook_repository_detail

using namespace notebook_repository_detail;

std::optional<Notebook> NotebookRepository::fetchDefaultNotebook() {
    return read([&](SQLite::Connection& db) { return oneNotebook(db, defaultNotebookQuery); });
}

std::string NotebookRepository::ensureDefaultNotebook(const std::string& name,
                                                      const std::string& hue) {
    if (auto existing = fetchDefaultNotebook())
        return existing->id;
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        if (auto existing = oneNotebook(db, defaultNotebookQuery))
            return existing->id;
        Notebook notebook = Notebook::make(name, hue, std::nullopt);
        notebook.isDefault = true;
        stampNewNoteRow(notebook, identity());
        notebook.displayOrder = nextDisplayOrder(std::nullopt, db);
        db.save(Notebook::databaseTableName, notebook.columnValues(), {"id"});
        SyncQueue::enqueue(
            db, Notebook::databaseTableName, notebook.id, MutationOp::insert,
            [&notebook] { return syncPayloadJSON(notebook); }, identity().accountId);
        return notebook.id;
    });
}

std::int64_t NotebookRepository::nextDisplayOrder(const std::optional<std::string>& parentId,
                                                  SQLite::Connection& db) {
    const auto largest = parentId ? db.fetchInteger(
                                        "SELECT MAX(display_order) FROM notebooks WHERE "
                                        "parent_notebook_id = ? AND deleted_at IS NULL",
                                        {*parentId})
                                  : db.fetchInteger(
                                        "SELECT MAX(display_order) FROM notebooks WHERE "
                                        "parent_notebook_id IS NULL AND deleted_at IS NULL");
    return largest ? *largest + 1 : 0;
}

Notebook NotebookRepository::setDefaultNotebook(const std::string& id) {
    return write(MutationOp::update, [&](SQLite::Connection& db) {
        Notebook chosen = requireLive(db, id);
        if (chosen.isDefault)
            return chosen;
        for (auto& other :
             notebooks(db,
                       "SELECT * FROM notebooks WHERE is_default = 1 AND deleted_at IS NULL AND "
                       "id <> ?",
                       {id})) {
            other.isDefault = false;
            storeChanged(db, other, MutationOp::update, identity());
        }
        chosen.isDefault = true;
        storeChanged(db, chosen, MutationOp::update, identity());
        return chosen;
    });
}

Notebook NotebookRepository::moveNotebook(const std::string& id,
                                          const std::optional<std::string>& parentId) {
    return write(MutationOp::update, [&](SQLite::Connection& db) {
        Notebook notebook = requireLive(db, id);
        if (parentId) {
            if (*parentId == id)
                violate();
            const Notebook parent = requireLive(db, *parentId);
            if (parent.parentNotebookId)
                violate();
            const auto children = db.fetchInteger(
                "SELECT COUNT(*) FROM notebooks WHERE parent_notebook_id = ? AND deleted_at IS "
                "NULL",
                {id});
            if (children.value_or(0) > 0)
                violate();
        }
        notebook.parentNotebookId = parentId;
        storeChanged(db, notebook, MutationOp::update, identity());
        return notebook;
    });
}

Notebook NotebookRepository::deleteNotebook(const std::string& id, DeleteStrategy strategy) {
    return write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        Notebook notebook = requireLive(db, id);
        if (notebook.isDefault)
            violate();
        const auto fallback = oneNotebook(db, defaultNotebookQuery);
        if (!fallback)
            violate();
        for (auto& child : notebooks(db,
                                     "SELECT * FROM notebooks WHERE parent_notebook_id = ? AND "
                                     "deleted_at IS NULL",
                                     {id})) {
            child.parentNotebookId.reset();
            storeChanged(db, child, MutationOp::update, identity());
        }
        for (const auto& row : db.fetchAll(
                 "SELECT * FROM notes WHERE notebook_id = ? AND deleted_at IS NULL", {id})) {
            Note note = Note::fromRow(row);
            if (strategy == DeleteStrategy::cascade)
                NoteRepository::softDeleteNoteRow(note, NoteTombstoneSource::notebookDelete, db,
                                                  identity());
            else
                NoteRepository::moveNoteRow(note, fallback->id, db, identity());
        }
        notebook.deletedAt = UTCClock::nowMillis();
        storeChanged(db, notebook, MutationOp::softDelete, identity());
        return notebook;
    });
}

void NotebookRepository::reorderNotebooks(const std::vector<std::string>& ids) {
    write(MutationOp::update, [&](SQLite::Connection& db) {
        for (std::size_t position = 0; position < ids.size(); ++position) {
            auto notebook = liveNotebook(db, ids[position]);
            const auto order = static_cast<std::int64_t>(position);
            if (!notebook || notebook->displayOrder == order)
                continue;
            notebook->displayOrder = order;
            storeChanged(db, *notebook, MutationOp::update, identity());
        }
    });
}

std::vector<Notebook> NotebookRepository::listNotebooks() {
    return read([&](SQLite::Connection& db) {
        return notebooks(
            db, "SELECT * FROM notebooks WHERE deleted_at IS NULL ORDER BY display_order, name");
    });
}

std::vector<Notebook> NotebookRepository::childNotebooks(const std::string& parentId) {
    return read([&](SQLite::Connection& db) {
        return notebooks(db,
                         "SELECT * FROM notebooks WHERE parent_notebook_id = ? AND deleted_at IS "
                         "NULL ORDER BY display_order, name",
                         {parentId});
    });
}

}  // namespace TembraCore
