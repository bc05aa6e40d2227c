#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace note_purge_detail {

namespace fs = std::filesystem;

// Ids per statement, well under SQLite's bound-parameter limit.
constexpr std::size_t purgeIdBatchSize = 500;

const TembraLogger& purgeLog() {
    static const TembraLogger logger("notes-purge");
    return logger;
}

// Filled inside the write transaction, read once it has committed.
struct PurgedIdsBox {
    std::vector<std::string> ids;
};

using PurgePathsByNote = std::map<std::string, std::vector<std::string>>;

std::vector<std::string> distinctPurgeIds(const std::vector<std::string>& ids) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second)
            distinct.push_back(id);
    return distinct;
}

void groupPurgePaths(PurgePathsByNote& paths, const std::vector<SQLite::Row>& rows) {
    for (const auto& row : rows)
        paths[row.text("note_id")].push_back(row.text("relative_path"));
}

PurgePathsByNote purgeAttachmentPaths(SQLite::Connection& db, const std::vector<std::string>& ids) {
    PurgePathsByNote paths;
    for (std::size_t start = 0; start < ids.size(); start += purgeIdBatchSize) {
        const auto end = std::min(ids.size(), start + purgeIdBatchSize);
        std::vector<SQLite::Value> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                         ids.begin() + static_cast<std::ptrdiff_t>(end));
        const std::string sql =
            "SELECT note_id, relative_path FROM note_attachments WHERE note_id IN (" +
            placeholders(batch.size()) + ")";
        groupPurgePaths(paths, db.fetchAll(sql, SQLite::Arguments(std::move(batch))));
    }
    return paths;
}

std::vector<std::string> purgedFilePaths(const std::vector<std::string>& purgedIds,
                                         const PurgePathsByNote& paths) {
    std::vector<std::string> files;
    for (const auto& id : purgedIds) {
        const auto found = paths.find(id);
        if (found != paths.end())
            files.insert(files.end(), found->second.begin(), found->second.end());
    }
    return files;
}

// The path with symbolic links resolved, or nothing when it cannot be resolved (it is missing).
std::optional<fs::path> resolvedPurgePath(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return canonical;
}

// Strictly below the root, naming an item: "root/" itself is not inside.
bool liesInsidePurgeRoot(const fs::path& candidate, const fs::path& root) {
    const std::string prefix = root.string() + "/";
    const std::string path = candidate.string();
    return path.size() > prefix.size() && path.starts_with(prefix) && candidate.has_filename();
}

void logOutOfRootPurgePath() {
    purgeLog().error("notes purge skipped an out-of-root attachment path");
}

// One attachment file. The lexical check catches "..", the resolved one a symbolic link (a
// folder inside the root, or the root's own parents) that leads elsewhere: only an item whose
// resolved folder lies inside the resolved root is removed.
void removePurgedAttachmentFile(const std::string& relativePath, const fs::path& root,
                                const std::optional<fs::path>& resolvedRoot) {
    // Appended as text, as one path component: an absolute relative path stays under the root.
    const fs::path candidate = fs::path(root.string() + "/" + relativePath).lexically_normal();
    if (!liesInsidePurgeRoot(candidate, root)) {
        logOutOfRootPurgePath();
        return;
    }
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error)))
        return;
    const auto folder = resolvedPurgePath(candidate.parent_path());
    if (!resolvedRoot || !folder) {
        logOutOfRootPurgePath();
        return;
    }
    const fs::path target = *folder / candidate.filename();
    if (!liesInsidePurgeRoot(target, *resolvedRoot)) {
        logOutOfRootPurgePath();
        return;
    }
    fs::remove(target, error);
    if (error)
        purgeLog().error("notes purge failed to remove an attachment file (reclaimable later)");
}

}  // namespace note_purge_detail

using namespace note_purge_detail;

std::optional<Note> NoteRepository::purgeNoteRows(const std::string& id, SQLite::Connection& db) {
    auto row = db.fetchOne("SELECT * FROM notes WHERE id = ?", {id});
    if (!row)
        return std::nullopt;
    Note note = Note::fromRow(*row);
    if (!note.deletedAt)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    db.execute("DELETE FROM note_links WHERE source_note_id = ? OR target_note_id = ?", {id, id});
    db.execute("DELETE FROM note_attachments WHERE note_id = ?", {id});
    db.execute("DELETE FROM notes WHERE id = ?", {id});
    return note;
}

void NoteRepository::removeAttachmentFiles(const std::vector<std::string>& relativePaths,
                                           const std::filesystem::path& root) {
    try {
        const fs::path standardRoot = root.lexically_normal();
        // "a/b/" standardises to "a/b/"; the containment check wants no trailing separator.
        const fs::path cleanRoot =
            standardRoot.has_filename() ? standardRoot : standardRoot.parent_path();
        const auto resolvedRoot = resolvedPurgePath(cleanRoot);
        for (const auto& relativePath : relativePaths)
            removePurgedAttachmentFile(relativePath, cleanRoot, resolvedRoot);
    } catch (...) {
        purgeLog().error("notes purge failed to remove an attachment file (reclaimable later)");
    }
}

void NoteRepository::purgeNote(const std::string& id,
                               const std::filesystem::path& attachmentsRoot) {
    const auto paths = read([&](SQLite::Connection& db) {
        std::vector<std::string> found;
        for (const auto& row :
             db.fetchAll("SELECT relative_path FROM note_attachments WHERE note_id = ?", {id}))
            found.push_back(row.text("relative_path"));
        return found;
    });
    const auto purged =
        write(MutationOp::delete_, [&](SQLite::Connection& db) { return purgeNoteRows(id, db); });
    if (purged)
        removeAttachmentFiles(paths, attachmentsRoot);
}

Async::Task<void> NoteRepository::purgeNoteAsync(std::string id,
                                                 std::filesystem::path attachmentsRoot) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    purgeNote(id, attachmentsRoot);
}

Async::Task<std::vector<std::string>> NoteRepository::purgeNotes(
    std::vector<std::string> ids, std::filesystem::path attachmentsRoot) {
    const auto distinct = distinctPurgeIds(ids);
    if (distinct.empty())
        co_return std::vector<std::string>();
    co_await Async::resumeOn(Async::ThreadPool::shared());
    const auto paths =
        read([&](SQLite::Connection& db) { return purgeAttachmentPaths(db, distinct); });
    PurgedIdsBox box;
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        for (const auto& id : distinct)
            if (purgeNoteRows(id, db))
                box.ids.push_back(id);
    });
    const auto files = purgedFilePaths(box.ids, paths);
    if (!files.empty())
        removeAttachmentFiles(files, attachmentsRoot);
    co_return box.ids;
}

Async::Task<std::vector<std::string>> NoteRepository::purgeAllTrashedNotes(
    std::filesystem::path attachmentsRoot) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    const auto paths = read([&](SQLite::Connection& db) {
        PurgePathsByNote found;
        groupPurgePaths(found,
                        db.fetchAll("SELECT a.note_id, a.relative_path FROM note_attachments a "
                                    "JOIN notes n ON n.id = a.note_id WHERE n.deleted_at IS NOT "
                                    "NULL"));
        return found;
    });
    PurgedIdsBox box;
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        for (const auto& row : db.fetchAll("SELECT id FROM notes WHERE deleted_at IS NOT NULL")) {
            auto id = row.text("id");
            if (purgeNoteRows(id, db))
                box.ids.push_back(std::move(id));
        }
    });
    const auto files = purgedFilePaths(box.ids, paths);
    if (!files.empty())
        removeAttachmentFiles(files, attachmentsRoot);
    co_return box.ids;
}

}  // namespace TembraCore
