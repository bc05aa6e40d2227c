#include "TembraCore/Tags/LiveTagListQuery.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "Platform/Async/Executor.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Presentation/DeterministicTint.h"

namespace TembraCore {

namespace tag_list_detail {

// Whether a `tag_subjects ts` row points at a live subject: a live note, or a live transcription
// that is not a lecture. One fragment for both subqueries of the tag rows.
constexpr std::string_view tagLiveSubject =
    "((ts.subject_type = 'meeting' AND EXISTS (SELECT 1 FROM transcriptions tr WHERE tr.id = "
    "ts.subject_id AND tr.deleted_at IS NULL AND tr.class_session_id IS NULL)) OR "
    "(ts.subject_type = 'note' AND EXISTS (SELECT 1 FROM notes n WHERE n.id = ts.subject_id AND "
    "n.deleted_at IS NULL)))";

std::string tagRowsStatement() {
    const std::string live(tagLiveSubject);
    return "SELECT t.id, t.name, t.parent_tag_id, t.created_at_ms, t.tint_index, "
           "(SELECT COUNT(*) FROM tag_subjects ts WHERE ts.tag_id = t.id AND " +
           live +
           ") AS item_count, "
           "(SELECT MAX(ts.created_at_ms) FROM tag_subjects ts WHERE ts.tag_id = t.id AND " +
           live + ") AS last_used_ms FROM tags t";
}

constexpr std::string_view taggedMeetingColumns =
    "SELECT tr.id, tr.event_snapshot_title, tr.event_snapshot_start_ms, tr.source_sub, "
    "tr.source_event_id, tr.duration_seconds, (SELECT COUNT(*) FROM summaries s WHERE "
    "s.transcription_id = tr.id AND s.deleted_at IS NULL AND s.status = 'completed') AS "
    "summary_count";

Tag tagFromListRow(const SQLite::Row& row) {
    Tag tag;
    tag.id = row.text("id");
    tag.name = row.text("name");
    tag.parentTagId = row.optionalText("parent_tag_id");
    const auto tint = row.optionalInteger("tint_index");
    tag.tintIndex = tint ? static_cast<int>(*tint) : DeterministicTint::tintIndex(tag.id);
    tag.itemCount = row.integer("item_count");
    tag.lastUsedAt = row.optionalInteger("last_used_ms");
    tag.createdAt = row.integer("created_at_ms");
    return tag;
}

TaggedMeetingRow taggedMeetingFromRow(const SQLite::Row& row) {
    return {row.text("id"),
            row.optionalText("event_snapshot_title"),
            row.optionalInteger("event_snapshot_start_ms"),
            row.optionalText("source_sub"),
            row.optionalText("source_event_id"),
            row.integer("summary_count") > 0,
            row.optionalInteger("duration_seconds")};
}

TaggedNoteRow taggedNoteFromRow(const SQLite::Row& row) {
    return {row.text("id"), row.optionalText("title"), row.integer("edited_at_ms")};
}

// Names in the current locale, ignoring case (secondary strength); byte order if ICU has no
// collator for it.
class TagNameCollator {
  public:
    TagNameCollator() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) {
            collator_.reset();
            return;
        }
        collator_->setStrength(icu::Collator::SECONDARY);
    }

    int compare(const std::string& a, const std::string& b) const {
        if (!collator_)
            return a.compare(b);
        UErrorCode status = U_ZERO_ERROR;
        switch (collator_->compareUTF8(a, b, status)) {
            case UCOL_LESS:
                return -1;
            case UCOL_GREATER:
                return 1;
            default:
                return 0;
        }
    }

  private:
    std::unique_ptr<icu::Collator> collator_;
};

template <class Body>
auto readTagPool(SQLite::Pool& pool, Body&& body)
    -> decltype(body(std::declval<SQLite::Connection&>())) {
    try {
        return pool.read(std::forward<Body>(body));
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

}  // namespace tag_list_detail

using namespace tag_list_detail;

std::string_view rawValue(TagSortOrder order) {
    return order == TagSortOrder::mostUsed ? "mostUsed" : "alphabetical";
}

std::optional<TagSortOrder> tagSortOrder(std::string_view raw) {
    if (raw == "mostUsed")
        return TagSortOrder::mostUsed;
    if (raw == "alphabetical")
        return TagSortOrder::alphabetical;
    return std::nullopt;
}

std::string_view rawValue(TagSubjectType type) {
    switch (type) {
        case TagSubjectType::note:
            return "note";
        case TagSubjectType::meeting:
            return "meeting";
        case TagSubjectType::transcript:
            return "transcript";
        case TagSubjectType::wiki:
            return "wiki";
    }
    return "note";
}

std::optional<TagSubjectType> tagSubjectType(std::string_view raw) {
    for (auto type : {TagSubjectType::note, TagSubjectType::meeting, TagSubjectType::transcript,
                      TagSubjectType::wiki})
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

std::string TaggedStreamRow::id() const {
    if (const auto* meeting = std::get_if<TaggedMeetingRow>(&subject))
        return "meeting:" + meeting->id;
    return "note:" + std::get<TaggedNoteRow>(subject).id;
}

std::optional<std::int64_t> TaggedStreamRow::timestampMs() const {
    if (const auto* meeting = std::get_if<TaggedMeetingRow>(&subject))
        return meeting->startMs;
    return std::get<TaggedNoteRow>(subject).editedAtMs;
}

std::vector<Tag> LiveTagListQuery::treeOrder(std::vector<Tag> rows, TagSortOrder order) {
    const TagNameCollator collator;
    const auto precedes = [&](const Tag& a, const Tag& b) {
        if (order == TagSortOrder::mostUsed && a.itemCount != b.itemCount)
            return a.itemCount > b.itemCount;
        const int names = collator.compare(a.name, b.name);
        if (names != 0)
            return names < 0;
        return a.id < b.id;
    };
    std::set<std::string> ids;
    for (const auto& tag : rows)
        ids.insert(tag.id);
    std::vector<Tag> roots;
    std::map<std::string, std::vector<Tag>> children;
    for (auto& tag : rows) {
        if (tag.parentTagId && ids.contains(*tag.parentTagId))
            children[*tag.parentTagId].push_back(std::move(tag));
        else
            roots.push_back(std::move(tag));
    }
    std::sort(roots.begin(), roots.end(), precedes);
    std::vector<Tag> ordered;
    ordered.reserve(rows.size());
    for (auto& root : roots) {
        auto found = children.find(root.id);
        ordered.push_back(std::move(root));
        if (found == children.end())
            continue;
        std::sort(found->second.begin(), found->second.end(), precedes);
        for (auto& child : found->second)
            ordered.push_back(std::move(child));
    }
    return ordered;
}

std::optional<std::vector<Tag>> LiveTagListQuery::readTags(TagSortOrder order) const {
    auto rows = readTagPool(*pool_, [](SQLite::Connection& db) {
        std::vector<Tag> found;
        for (const auto& row : db.fetchAll(tagRowsStatement()))
            found.push_back(tagFromListRow(row));
        return found;
    });
    if (rows.empty())
        return std::nullopt;
    return treeOrder(std::move(rows), order);
}

std::optional<Tag> LiveTagListQuery::readTag(const std::string& id) const {
    return readTagPool(*pool_, [&](SQLite::Connection& db) -> std::optional<Tag> {
        for (const auto& row : db.fetchAll(tagRowsStatement()))
            if (row.text("id") == id)
                return tagFromListRow(row);
        return std::nullopt;
    });
}

std::vector<TaggedMeetingRow> LiveTagListQuery::readMeetings(const std::string& tagId) const {
    return readTagPool(*pool_, [&](SQLite::Connection& db) {
        std::vector<TaggedMeetingRow> found;
        const std::string sql =
            std::string(taggedMeetingColumns) +
            " FROM tag_subjects ts JOIN transcriptions tr ON tr.id = ts.subject_id WHERE "
            "ts.tag_id = ? AND ts.subject_type = 'meeting' AND tr.deleted_at IS NULL AND "
            "tr.class_session_id IS NULL ORDER BY tr.event_snapshot_start_ms IS NULL, "
            "tr.event_snapshot_start_ms DESC, tr.created_at DESC";
        for (const auto& row : db.fetchAll(sql, {tagId}))
            found.push_back(taggedMeetingFromRow(row));
        return found;
    });
}

std::vector<TaggedNoteRow> LiveTagListQuery::readNotes(const std::string& tagId) const {
    return readTagPool(*pool_, [&](SQLite::Connection& db) {
        std::vector<TaggedNoteRow> found;
        for (const auto& row : db.fetchAll(
                 "SELECT n.id, n.title, n.edited_at_ms FROM tag_subjects ts JOIN notes n ON n.id "
                 "= ts.subject_id WHERE ts.tag_id = ? AND ts.subject_type = 'note' AND "
                 "n.deleted_at IS NULL ORDER BY n.edited_at_ms DESC, n.id DESC",
                 {tagId}))
            found.push_back(taggedNoteFromRow(row));
        return found;
    });
}

std::vector<TaggedStreamRow> LiveTagListQuery::readTaggedStream() const {
    auto rows = readTagPool(*pool_, [](SQLite::Connection& db) {
        const auto meetings = db.fetchAll(
            std::string(taggedMeetingColumns) +
            " FROM transcriptions tr WHERE tr.deleted_at IS NULL AND tr.class_session_id IS NULL "
            "AND EXISTS (SELECT 1 FROM tag_subjects ts WHERE ts.subject_type = 'meeting' AND "
            "ts.subject_id = tr.id)");
        const auto notes = db.fetchAll(
            "SELECT n.id, n.title, n.edited_at_ms FROM notes n WHERE n.deleted_at IS NULL AND "
            "EXISTS (SELECT 1 FROM tag_subjects ts WHERE ts.subject_type = 'note' AND "
            "ts.subject_id = n.id)");
        std::unordered_map<std::string, std::vector<std::string>> tagIdsBySubject;
        for (const auto& row : db.fetchAll(
                 "SELECT tag_id, subject_type, subject_id FROM tag_subjects WHERE subject_type IN "
                 "('meeting', 'note') ORDER BY tag_id"))
            tagIdsBySubject[row.text("subject_type") + ":" + row.text("subject_id")].push_back(
                row.text("tag_id"));

        std::vector<TaggedStreamRow> found;
        found.reserve(meetings.size() + notes.size());
        const auto tagIdsOf = [&](const std::string& key) {
            const auto hit = tagIdsBySubject.find(key);
            return hit == tagIdsBySubject.end() ? std::vector<std::string>() : hit->second;
        };
        for (const auto& row : meetings) {
            TaggedStreamRow streamRow{taggedMeetingFromRow(row), {}};
            streamRow.tagIds = tagIdsOf(streamRow.id());
            found.push_back(std::move(streamRow));
        }
        for (const auto& row : notes) {
            TaggedStreamRow streamRow{taggedNoteFromRow(row), {}};
            streamRow.tagIds = tagIdsOf(streamRow.id());
            found.push_back(std::move(streamRow));
        }
        return found;
    });
    // Dated subjects first, latest first; a meeting and a note at the same millisecond, and two
    // undated meetings, by subject key ("meeting:" before "note:").
    std::vector<std::pair<std::string, TaggedStreamRow>> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) {
        auto key = row.id();
        keyed.emplace_back(std::move(key), std::move(row));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const auto at = a.second.timestampMs();
        const auto bt = b.second.timestampMs();
        if (at.has_value() != bt.has_value())
            return at.has_value();
        if (at && *at != *bt)
            return *at > *bt;
        return a.first < b.first;
    });
    std::vector<TaggedStreamRow> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed)
        ordered.push_back(std::move(entry.second));
    return ordered;
}

Async::Task<std::optional<std::vector<Tag>>> LiveTagListQuery::tags(TagSortOrder order) const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return readTags(order);
}

Async::Task<std::optional<Tag>> LiveTagListQuery::tag(std::string id) const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return readTag(id);
}

Async::Task<std::vector<TaggedMeetingRow>> LiveTagListQuery::meetings(std::string tagId) const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return readMeetings(tagId);
}

Async::Task<std::vector<TaggedNoteRow>> LiveTagListQuery::notes(std::string tagId) const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return readNotes(tagId);
}

Async::Task<std::vector<TaggedStreamRow>> LiveTagListQuery::taggedStream() const {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return readTaggedStream();
}

}  // namespace TembraCore
