#include "TembraCore/Tags/TagWriter.h"

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace tag_writer_detail {

struct StoredTagRow {
    std::string name;
    std::optional<std::string> parentTagId;
};

SQLite::Value tagValueOrNull(const std::optional<std::string>& text) {
    return text ? SQLite::Value(*text) : SQLite::Value(nullptr);
}

std::optional<StoredTagRow> lookUpTag(SQLite::Connection& db, const std::string& id) {
    const auto row = db.fetchOne("SELECT name, parent_tag_id FROM tags WHERE id = ?", {id});
    if (!row)
        return std::nullopt;
    return StoredTagRow{row->text("name"), row->optionalText("parent_tag_id")};
}

// Another tag under the same parent (NULL: the top level) with the name, ignoring ASCII case.
bool siblingTagHasName(SQLite::Connection& db, const std::string& name,
                       const std::optional<std::string>& parentId,
                       const std::optional<std::string>& excludedId) {
    const auto parent = tagValueOrNull(parentId);
    const auto excluded = tagValueOrNull(excludedId);
    const auto count = db.fetchInteger(
        "SELECT COUNT(*) FROM tags WHERE name = ? COLLATE NOCASE AND ((parent_tag_id IS NULL AND ? "
        "IS NULL) OR parent_tag_id = ?) AND (? IS NULL OR id != ?)",
        {name, parent, parent, excluded, excluded});
    return count.value_or(0) > 0;
}

void checkTagTint(int tintIndex) {
    if (tintIndex < 0 || tintIndex >= TagWriter::tintCount)
        throw TagWriteError(TagWriteError::Kind::invalidTint);
}

std::string checkedTagName(const std::string& name) {
    auto trimmed = trimmedWhiteSpace(name);
    if (trimmed.empty())
        throw TagWriteError(TagWriteError::Kind::emptyName);
    return trimmed;
}

// One write; the rules' errors pass unchanged, everything else becomes a TembraDatabaseError.
template <class Body>
void writeTags(SQLite::Pool& pool, Body&& body) {
    try {
        pool.write(std::forward<Body>(body));
    } catch (const TagWriteError&) {
        throw;
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

}  // namespace tag_writer_detail

using namespace tag_writer_detail;

TagWriteError::TagWriteError(Kind kind, std::string name)
    : std::runtime_error(kind == Kind::duplicateName ? "duplicate tag name" : "tag write refused"),
      kind_(kind),
      name_(std::move(name)) {}

std::string TagWriter::createTag(const std::string& name,
                                 const std::optional<std::string>& parentTagId, int tintIndex) {
    const auto trimmed = checkedTagName(name);
    checkTagTint(tintIndex);
    const auto id = UUIDv7::make().text();
    writeTags(*pool_, [&](SQLite::Connection& db) {
        if (parentTagId) {
            const auto parent = lookUpTag(db, *parentTagId);
            if (!parent || parent->parentTagId)
                throw TagWriteError(TagWriteError::Kind::invalidParent);
        }
        if (siblingTagHasName(db, trimmed, parentTagId, std::nullopt))
            throw TagWriteError::duplicateName(trimmed);
        db.execute(
            "INSERT INTO tags (id, parent_tag_id, name, created_at_ms, tint_index) VALUES (?, ?, "
            "?, ?, ?)",
            {id, tagValueOrNull(parentTagId), trimmed, UTCClock::nowMillis(),
             static_cast<std::int64_t>(tintIndex)});
    });
    return id;
}

void TagWriter::renameTag(const std::string& id, const std::string& name) {
    const auto trimmed = checkedTagName(name);
    writeTags(*pool_, [&](SQLite::Connection& db) {
        const auto stored = lookUpTag(db, id);
        if (!stored)
            throw TagWriteError(TagWriteError::Kind::missingTag);
        if (stored->name == trimmed)
            return;
        if (siblingTagHasName(db, trimmed, stored->parentTagId, id))
            throw TagWriteError::duplicateName(trimmed);
        db.execute("UPDATE tags SET name = ? WHERE id = ?", {trimmed, id});
    });
}

void TagWriter::moveTag(const std::string& id, const std::optional<std::string>& parentId) {
    writeTags(*pool_, [&](SQLite::Connection& db) {
        const auto stored = lookUpTag(db, id);
        if (!stored)
            throw TagWriteError(TagWriteError::Kind::missingTag);
        if (stored->parentTagId == parentId)
            return;
        if (parentId) {
            if (*parentId == id)
                throw TagWriteError(TagWriteError::Kind::invalidParent);
            const auto parent = lookUpTag(db, *parentId);
            if (!parent || parent->parentTagId)
                throw TagWriteError(TagWriteError::Kind::invalidParent);
            if (db.fetchInteger("SELECT COUNT(*) FROM tags WHERE parent_tag_id = ?", {id})
                    .value_or(0) > 0)
                throw TagWriteError(TagWriteError::Kind::invalidParent);
        }
        if (siblingTagHasName(db, stored->name, parentId, id))
            throw TagWriteError::duplicateName(stored->name);
        db.execute("UPDATE tags SET parent_tag_id = ? WHERE id = ?",
                   {tagValueOrNull(parentId), id});
    });
}

void TagWriter::setTint(const std::string& id, int tintIndex) {
    checkTagTint(tintIndex);
    writeTags(*pool_, [&](SQLite::Connection& db) {
        if (!lookUpTag(db, id))
            throw TagWriteError(TagWriteError::Kind::missingTag);
        db.execute("UPDATE tags SET tint_index = ? WHERE id = ?",
                   {static_cast<std::int64_t>(tintIndex), id});
    });
}

void TagWriter::deleteTag(const std::string& id) {
    writeTags(*pool_, [&](SQLite::Connection& db) {
        db.execute("UPDATE tags SET parent_tag_id = NULL WHERE parent_tag_id = ?", {id});
        // Attachments first: their tag_id references the tag under enforced foreign keys.
        db.execute("DELETE FROM tag_subjects WHERE tag_id = ?", {id});
        db.execute("DELETE FROM tags WHERE id = ?", {id});
    });
}

}  // namespace TembraCore
