#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <map>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraCore/Tags/LiveTagListQuery.h"
#include "TembraCore/Tags/TagSubjects.h"
#include "TembraCore/Tags/TagWriter.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace tags_test {

// Tag names are ordered in the current locale; the tests pin it.
struct ScopedTagLocale {
    icu::Locale saved = icu::Locale::getDefault();
    explicit ScopedTagLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedTagLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
};

struct TagStore : NotesStore {
    TagWriter writer{database.pool};
    LiveTagListQuery query{database.pool};
    MeetingTagging meetings{database.pool};
    NoteTagging noteTags{database.pool};

    // A transcription row; a class session makes it a lecture.
    void meeting(const std::string& id, std::optional<std::int64_t> startMs,
                 std::optional<std::string> classSession = std::nullopt,
                 std::int64_t createdAt = 1) {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO transcriptions (id, user_sub, origin_device_id, created_at, "
                "updated_at, schema_version, event_snapshot_title, event_snapshot_start_ms, "
                "class_session_id, duration_seconds) VALUES (?, 'u', 'd', ?, ?, 1, ?, ?, ?, 60)",
                {id, createdAt, createdAt, "Meeting " + id,
                 startMs ? SQLite::Value(*startMs) : SQLite::Value(nullptr),
                 classSession ? SQLite::Value(*classSession) : SQLite::Value(nullptr)});
        });
    }

    void subjectRow(const std::string& tagId, const std::string& type, const std::string& id,
                    std::int64_t createdAtMs) {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO tag_subjects (id, tag_id, subject_type, subject_id, created_at_ms) "
                "VALUES (?, ?, ?, ?, ?)",
                {tagId + type + id, tagId, type, id, createdAtMs});
        });
    }

    void execute(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        database.pool->write([&](SQLite::Connection& db) { db.execute(sql, arguments); });
    }

    std::vector<Tag> tags(TagSortOrder order) {
        auto listed = Async::blockOn([&] { return query.tags(order); });
        return listed ? *listed : std::vector<Tag>{};
    }
};

std::vector<std::string> namesOf(const std::vector<Tag>& tags) {
    std::vector<std::string> names;
    for (const auto& tag : tags)
        names.push_back(tag.name);
    return names;
}

TEST(TagList, OrdersRootsThenTheirChildrenByUseOrByName) {
    ScopedTagLocale locale("en_US");
    TagStore store;
    EXPECT_FALSE(Async::blockOn([&] { return store.query.tags(TagSortOrder::mostUsed); }));

    const auto beta = store.writer.createTag("beta", std::nullopt, 0);
    const auto alpha = store.writer.createTag("Alpha", std::nullopt, 1);
    const auto zeta = store.writer.createTag("zeta", std::nullopt, 2);
    const auto child2 = store.writer.createTag("Yak", alpha, 3);
    const auto child1 = store.writer.createTag("ant", alpha, 3);
    store.execute("INSERT INTO tags (id, parent_tag_id, name) VALUES ('orphan', 'gone', 'Mid')");
    store.execute("INSERT INTO tags (id, parent_tag_id, name) VALUES ('grand', ?, 'Deep')",
                  {child1});
    std::vector<std::string> noteIds;
    for (int i = 0; i < 5; ++i)
        noteIds.push_back(store.notes.createNote("nb", "n", "b").id);
    for (int i = 0; i < 3; ++i) {
        store.noteTags.attach(beta, noteIds[i]);
        store.noteTags.attach(alpha, noteIds[i + 1]);
    }
    for (const auto& id : noteIds)
        store.noteTags.attach(zeta, id);
    store.noteTags.attach(child2, noteIds[0]);

    EXPECT_EQ(namesOf(store.tags(TagSortOrder::mostUsed)),
              (std::vector<std::string>{"zeta", "Alpha", "Yak", "ant", "beta", "Mid"}));
    EXPECT_EQ(namesOf(store.tags(TagSortOrder::alphabetical)),
              (std::vector<std::string>{"Alpha", "ant", "Yak", "beta", "Mid", "zeta"}));

    // Names equal but for case are ordered by id.
    store.execute("INSERT INTO tags (id, name) VALUES ('id-2', 'same'), ('id-1', 'SAME')");
    const auto listed = store.tags(TagSortOrder::alphabetical);
    const auto first = std::find_if(listed.begin(), listed.end(),
                                    [](const Tag& tag) { return tag.id.starts_with("id-"); });
    ASSERT_NE(first, listed.end());
    EXPECT_EQ(first->id, "id-1");
    EXPECT_EQ(std::next(first)->id, "id-2");
}

TEST(TagList, CountsLiveNotesAndMeetingsOnly) {
    TagStore store;
    const auto tag = store.writer.createTag("t", std::nullopt, 4);
    const auto note = store.notes.createNote("nb", "n", "b");
    store.meeting("m1", 1000);
    store.meeting("lecture", 2000, "class-1");
    store.meeting("gone", 3000);
    store.execute("UPDATE transcriptions SET deleted_at = 5 WHERE id = 'gone'");
    store.subjectRow(tag, "note", note.id, 700);
    store.subjectRow(tag, "meeting", "m1", 500);
    store.subjectRow(tag, "meeting", "lecture", 900);
    store.subjectRow(tag, "meeting", "gone", 950);
    store.subjectRow(tag, "transcript", "m1", 990);
    store.subjectRow(tag, "wiki", "w", 991);

    auto read = [&] { return *Async::blockOn([&] { return store.query.tag(tag); }); };
    EXPECT_EQ(read().itemCount, 2);
    EXPECT_EQ(read().lastUsedAt, 700);
    EXPECT_EQ(read().tintIndex, 4);
    EXPECT_GT(read().createdAt, 0);

    store.notes.deleteNote(note.id);
    store.execute("UPDATE transcriptions SET deleted_at = 5 WHERE id = 'm1'");
    EXPECT_EQ(read().itemCount, 0);
    EXPECT_FALSE(read().lastUsedAt);
    store.notes.restoreNote(note.id, "nb");
    EXPECT_EQ(read().itemCount, 1);
    EXPECT_EQ(read().lastUsedAt, 700);
    EXPECT_FALSE(Async::blockOn([&] { return store.query.tag("unknown"); }));

    // A tag written before tints were stored keeps one slot on every read.
    store.execute(
        "INSERT INTO tags (id, name, created_at_ms, tint_index) VALUES ('legacy', 'L', NULL, "
        "NULL)");
    const auto legacy = *Async::blockOn([&] { return store.query.tag("legacy"); });
    EXPECT_EQ(legacy.tintIndex, DeterministicTint::tintIndex(std::string("legacy")));
    EXPECT_EQ(Async::blockOn([&] { return store.query.tag("legacy"); })->tintIndex,
              legacy.tintIndex);
    EXPECT_EQ(legacy.createdAt, 0);
    EXPECT_EQ(legacy.itemCount, 0);
}

TEST(TagList, ListsTaggedMeetingsNotesAndTheStream) {
    TagStore store;
    const auto first = store.writer.createTag("first", std::nullopt, 0);
    const auto second = store.writer.createTag("second", std::nullopt, 0);
    store.meeting("m-late", 5000, std::nullopt, 1);
    store.meeting("m-same", 3000, std::nullopt, 2);
    store.meeting("m-undated-b", std::nullopt, std::nullopt, 3);
    store.meeting("m-undated-a", std::nullopt, std::nullopt, 4);
    store.meeting("m-lecture", 9000);
    const auto note = store.notes.createNote("nb", "note", "b");
    store.execute("UPDATE notes SET edited_at_ms = 3000 WHERE id = ?", {note.id});
    const auto older = store.notes.createNote("nb", "older", "b");
    store.execute("UPDATE notes SET edited_at_ms = 1000 WHERE id = ?", {older.id});
    for (const auto* id : {"m-late", "m-same", "m-undated-b", "m-undated-a", "m-lecture"})
        store.meetings.attach(first, id);
    store.meetings.attach(second, "m-same");
    store.noteTags.attach(second, note.id);
    store.noteTags.attach(first, note.id);
    store.noteTags.attach(first, older.id);
    store.execute("UPDATE transcriptions SET class_session_id = 'class' WHERE id = 'm-lecture'");
    store.execute(
        "INSERT INTO summaries (id, user_sub, origin_device_id, created_at, updated_at, "
        "schema_version, transcription_id, status) VALUES ('s', 'u', 'd', 1, 1, 1, "
        "'m-late', 'completed')");

    const auto meetings = Async::blockOn([&] { return store.query.meetings(first); });
    std::vector<std::string> meetingIds;
    for (const auto& row : meetings)
        meetingIds.push_back(row.id);
    EXPECT_EQ(meetingIds,
              (std::vector<std::string>{"m-late", "m-same", "m-undated-a", "m-undated-b"}));
    EXPECT_TRUE(meetings[0].hasSummary);
    EXPECT_FALSE(meetings[1].hasSummary);
    EXPECT_EQ(meetings[0].title, "Meeting m-late");
    EXPECT_EQ(meetings[0].durationSeconds, 60);

    const auto notes = Async::blockOn([&] { return store.query.notes(first); });
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (TaggedNoteRow{note.id, "note", 3000}));
    EXPECT_EQ(notes[1].id, older.id);

    const auto stream = Async::blockOn([&] { return store.query.taggedStream(); });
    std::vector<std::string> keys;
    for (const auto& row : stream)
        keys.push_back(row.id());
    EXPECT_EQ(keys, (std::vector<std::string>{"meeting:m-late", "meeting:m-same", "note:" + note.id,
                                              "note:" + older.id, "meeting:m-undated-a",
                                              "meeting:m-undated-b"}));
    const auto ascending = first < second ? std::vector<std::string>{first, second}
                                          : std::vector<std::string>{second, first};
    EXPECT_EQ(stream[1].tagIds, ascending);
    EXPECT_EQ(stream[2].tagIds, ascending);
}

TEST(TagWriter, KeepsTheTreeSound) {
    TagStore store;
    using Kind = TagWriteError::Kind;
    auto fails = [](auto&& call) -> std::optional<TagWriteError> {
        try {
            call();
        } catch (const TagWriteError& error) {
            return error;
        }
        return std::nullopt;
    };
    const auto projects = store.writer.createTag("  Projects\n", std::nullopt, 2);
    const auto work = store.writer.createTag("work", std::nullopt, 0);
    const auto child = store.writer.createTag("projects", work, 0);
    const auto single = store.writer.createTag("Single", std::nullopt, 0);
    EXPECT_EQ(store.database.rows("SELECT name FROM tags WHERE id = ?", {projects})[0].text("name"),
              "Projects");

    struct Case {
        const char* name;
        std::function<void()> call;
        TagWriteError expected;
    };
    const std::vector<Case> cases{
        {"top-level duplicate ignoring case",
         [&] { store.writer.createTag("projects", std::nullopt, 0); },
         TagWriteError::duplicateName("projects")},
        {"tint 6", [&] { store.writer.createTag("x", std::nullopt, 6); },
         TagWriteError(Kind::invalidTint)},
        {"tint -1", [&] { store.writer.createTag("x", std::nullopt, -1); },
         TagWriteError(Kind::invalidTint)},
        {"blank name before a bad tint", [&] { store.writer.createTag(" \t", std::nullopt, 9); },
         TagWriteError(Kind::emptyName)},
        {"under a child", [&] { store.writer.createTag("x", child, 0); },
         TagWriteError(Kind::invalidParent)},
        {"under a missing parent", [&] { store.writer.createTag("x", "missing", 0); },
         TagWriteError(Kind::invalidParent)},
        {"rename onto a sibling", [&] { store.writer.renameTag(work, "PROJECTS"); },
         TagWriteError::duplicateName("PROJECTS")},
        {"rename to blanks", [&] { store.writer.renameTag(work, "  "); },
         TagWriteError(Kind::emptyName)},
        {"rename a missing tag", [&] { store.writer.renameTag("missing", "x"); },
         TagWriteError(Kind::missingTag)},
        {"move a parent under a tag", [&] { store.writer.moveTag(work, single); },
         TagWriteError(Kind::invalidParent)},
        {"move under itself", [&] { store.writer.moveTag(single, single); },
         TagWriteError(Kind::invalidParent)},
        {"move under a child", [&] { store.writer.moveTag(single, child); },
         TagWriteError(Kind::invalidParent)},
        {"move a child beside its namesake", [&] { store.writer.moveTag(child, std::nullopt); },
         TagWriteError::duplicateName("projects")},
        {"move a missing tag", [&] { store.writer.moveTag("missing", std::nullopt); },
         TagWriteError(Kind::missingTag)},
        {"tint a missing tag", [&] { store.writer.setTint("missing", 5); },
         TagWriteError(Kind::missingTag)},
        {"tint 6 before any lookup", [&] { store.writer.setTint("missing", 6); },
         TagWriteError(Kind::invalidTint)},
    };
    const auto before = store.database.rows("SELECT * FROM tags ORDER BY id");
    for (const auto& c : cases) {
        const auto error = fails(c.call);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
    }
    EXPECT_EQ(store.database.rows("SELECT * FROM tags ORDER BY id").size(), before.size());

    EXPECT_NO_THROW(store.writer.createTag("projects", single, 0));
    EXPECT_NO_THROW(store.writer.renameTag(work, "work"));
    EXPECT_NO_THROW(store.writer.renameTag(work, "Work"));
    EXPECT_NO_THROW(store.writer.moveTag(child, work));
    EXPECT_NO_THROW(store.writer.setTint(single, 5));
    EXPECT_NO_THROW(store.writer.deleteTag("missing"));
    EXPECT_THROW(store.noteTags.attach("missing", "note"), TembraDatabaseError);

    // Deleting a parent promotes its children with their tints and attachments.
    store.noteTags.attach(work, "n1");
    store.noteTags.attach(child, "n2");
    store.writer.deleteTag(work);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM tags WHERE id = ?", {work}), 0);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM tag_subjects WHERE tag_id = ?", {work}), 0);
    EXPECT_EQ(
        store.count("SELECT COUNT(*) FROM tags WHERE id = ? AND parent_tag_id IS NULL", {child}),
        1);
    EXPECT_EQ(store.noteTags.tagIds("n2"), std::vector<std::string>{child});
}

TEST(TagSubjects, AttachOnceRefuseLecturesAndReadInAttachOrder) {
    TagStore store;
    const auto a = store.writer.createTag("a", std::nullopt, 0);
    const auto b = store.writer.createTag("b", std::nullopt, 0);
    store.meeting("lecture", 1, "class-1");
    store.meetings.attach(a, "m");
    store.meetings.attach(a, "m");
    EXPECT_EQ(store.meetings.tagIds("m"), std::vector<std::string>{a});
    store.subjectRow(a, "meeting", "lecture", 1);
    for (const auto& tag : {a, b}) {
        try {
            store.meetings.attach(tag, "lecture");
            ADD_FAILURE() << "a lecture was tagged";
        } catch (const TagSubjectWriteError& error) {
            EXPECT_EQ(error.kind(), TagSubjectWriteError::Kind::lectureSubject);
        }
    }
    EXPECT_NO_THROW(store.meetings.detach(a, "lecture"));
    EXPECT_TRUE(store.meetings.tagIds("lecture").empty());

    store.noteTags.attach(b, "n1");
    store.noteTags.attach(a, "n1");
    store.noteTags.attach(a, "n1");
    store.noteTags.attach(a, "n2");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM tag_subjects WHERE subject_id = 'n1'"), 2);
    store.execute(
        "UPDATE tag_subjects SET created_at_ms = 1 WHERE tag_id = ? AND subject_id = 'n1'", {b});
    store.execute(
        "UPDATE tag_subjects SET created_at_ms = 2 WHERE tag_id = ? AND subject_id = 'n1'", {a});
    EXPECT_EQ(store.noteTags.tagIds("n1"), (std::vector<std::string>{b, a}));
    store.noteTags.detach(b, "n1");
    store.noteTags.attach(b, "n1");
    store.execute(
        "UPDATE tag_subjects SET created_at_ms = 3 WHERE tag_id = ? AND subject_id = 'n1'", {b});
    EXPECT_EQ(store.noteTags.tagIds("n1"), (std::vector<std::string>{a, b}));

    EXPECT_TRUE(store.noteTags.tagIdsByNote({}).empty());
    EXPECT_EQ(store.noteTags.tagIdsByNote({"n1", "n2", "n3", "n1"}),
              (std::map<std::string, std::vector<std::string>>{{"n1", {a, b}}, {"n2", {a}}}));
    auto tagged = store.noteTags.noteIds(a);
    std::sort(tagged.begin(), tagged.end());
    EXPECT_EQ(tagged, (std::vector<std::string>{"n1", "n2"}));

    store.writer.deleteTag(a);
    EXPECT_TRUE(store.meetings.tagIds("m").empty());
    EXPECT_EQ(store.noteTags.tagIds("n1"), std::vector<std::string>{b});
}

}  // namespace tags_test
