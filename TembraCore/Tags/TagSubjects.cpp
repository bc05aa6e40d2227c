#include "TembraCore/Tags/TagSubjects.h"

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace tag_subjects_detail {

constexpr std::string_view meetingTagSubject = "meeting";
constexpr std::string_view noteTagSubject = "note";

template <class Body>
auto runOnTagSubjects(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const TagSubjectWriteError&) {
        throw;
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

// Inserts the row unless the tag is already on the subject; the check and the insert share the
// caller's write transaction, so concurrent attaches leave one row.
void attachTagOnce(SQLite::Connection& db, const std::string& tagId, std::string_view subjectType,
                   const std::string& subjectId) {
    const std::string type(subjectType);
    if (db.fetchInteger("SELECT COUNT(*) FROM tag_subjects WHERE tag_id = ? AND subject_type = ? "
                        "AND subject_id = ?",
                        {tagId, type, subjectId})
            .value_or(0) > 0)
        return;
    db.execute(
        "INSERT INTO tag_subjects (id, tag_id, subject_type, subject_id, created_at_ms) VALUES (?, "
        "?, ?, ?, ?)",
        {UUIDv7::make().text(), tagId, type, subjectId, UTCClock::nowMillis()});
}

void detachTagFromSubject(SQLite::Pool& pool, const std::string& tagId,
                          std::string_view subjectType, const std::string& subjectId) {
    runOnTagSubjects([&] {
        pool.write([&](SQLite::Connection& db) {
            db.execute(
                "DELETE FROM tag_subjects WHERE tag_id = ? AND subject_type = ? AND subject_id = ?",
                {tagId, std::string(subjectType), subjectId});
        });
    });
}

std::vector<std::string> tagIdsOfSubject(SQLite::Pool& pool, std::string_view subjectType,
                                         const std::string& subjectId) {
    return runOnTagSubjects([&] {
        return pool.read([&](SQLite::Connection& db) {
            std::vector<std::string> ids;
            for (const auto& row : db.fetchAll(
                     "SELECT tag_id FROM tag_subjects WHERE subject_type = ? AND subject_id = ? "
                     "ORDER BY created_at_ms",
                     {std::string(subjectType), subjectId}))
                ids.push_back(row.text("tag_id"));
            return ids;
        });
    });
}

}  // namespace tag_subjects_detail

using namespace tag_subjects_detail;

void MeetingTagging::attach(const std::string& tagId, const std::string& meetingId) {
    runOnTagSubjects([&] {
        pool_->write([&](SQLite::Connection& db) {
            if (db.fetchInteger("SELECT COUNT(*) FROM transcriptions WHERE id = ? AND "
                                "class_session_id IS NOT NULL",
                                {meetingId})
                    .value_or(0) > 0)
                throw TagSubjectWriteError(TagSubjectWriteError::Kind::lectureSubject);
            attachTagOnce(db, tagId, meetingTagSubject, meetingId);
        });
    });
}

void MeetingTagging::detach(const std::string& tagId, const std::string& meetingId) {
    detachTagFromSubject(*pool_, tagId, meetingTagSubject, meetingId);
}

std::vector<std::string> MeetingTagging::tagIds(const std::string& meetingId) {
    return tagIdsOfSubject(*pool_, meetingTagSubject, meetingId);
}

void NoteTagging::attach(const std::string& tagId, const std::string& noteId) {
    runOnTagSubjects([&] {
        pool_->write(
            [&](SQLite::Connection& db) { attachTagOnce(db, tagId, noteTagSubject, noteId); });
    });
}

void NoteTagging::detach(const std::string& tagId, const std::string& noteId) {
    detachTagFromSubject(*pool_, tagId, noteTagSubject, noteId);
}

std::vector<std::string> NoteTagging::tagIds(const std::string& noteId) {
    return tagIdsOfSubject(*pool_, noteTagSubject, noteId);
}

std::map<std::string, std::vector<std::string>> NoteTagging::tagIdsByNote(
    const std::vector<std::string>& noteIds) {
    if (noteIds.empty())
        return {};
    return runOnTagSubjects([&] {
        return pool_->read([&](SQLite::Connection& db) {
            std::vector<SQLite::Value> arguments{std::string(noteTagSubject)};
            arguments.insert(arguments.end(), noteIds.begin(), noteIds.end());
            const std::string sql =
                "SELECT subject_id, tag_id FROM tag_subjects WHERE subject_type = ? AND "
                "subject_id IN (" +
                placeholders(noteIds.size(), ", ") + ") ORDER BY subject_id, created_at_ms";
            std::map<std::string, std::vector<std::string>> byNote;
            for (const auto& row : db.fetchAll(sql, SQLite::Arguments(std::move(arguments))))
                byNote[row.text("subject_id")].push_back(row.text("tag_id"));
            return byNote;
        });
    });
}

std::vector<std::string> NoteTagging::noteIds(const std::string& tagId) {
    return runOnTagSubjects([&] {
        return pool_->read([&](SQLite::Connection& db) {
            std::vector<std::string> ids;
            for (const auto& row :
                 db.fetchAll("SELECT subject_id FROM tag_subjects WHERE subject_type = ? AND "
                             "tag_id = ?",
                             {std::string(noteTagSubject), tagId}))
                ids.push_back(row.text("subject_id"));
            return ids;
        });
    });
}

}  // namespace TembraCore
