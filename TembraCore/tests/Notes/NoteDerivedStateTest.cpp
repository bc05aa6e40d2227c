#include <gtest/gtest.h>

#include "TembraCore/Notes/NoteDerivedState.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace note_derived_state_test {

struct LinkRow {
    std::string target;
    bool live;
    std::int64_t version;
    bool operator==(const LinkRow&) const = default;
};

std::vector<LinkRow> links(NotesStore& store, const std::string& source) {
    std::vector<LinkRow> found;
    for (const auto& row : store.database.rows(
             "SELECT target_note_id, deleted_at, version FROM note_links WHERE source_note_id = ? "
             "ORDER BY rowid",
             {source}))
        found.push_back(
            {row.text("target_note_id"), row.isNull("deleted_at"), row.integer("version")});
    return found;
}

std::string linkTo(const std::string& id) {
    return "[l](tembra-note://" + id + ")";
}

TEST(NoteDerivedState, SnippetIsTheExcerptOfTheBody) {
    NotesStore store;
    EXPECT_EQ(store.notes.createNote("nb", "t", "").snippet, "");
    EXPECT_EQ(store.notes.createNote("nb", "t", std::nullopt).snippet, "");
    const auto note = store.notes.createNote("nb", "t", "# Head\n\n- **one**\n- two\n\n---");
    EXPECT_EQ(note.snippet, "Head one two");
    EXPECT_EQ(store.notes.fetch(note.id)->snippet, "Head one two");
}

TEST(NoteDerivedState, LinksFollowTheBody) {
    NotesStore store;
    auto note =
        store.notes.createNote("nb", "t", linkTo("a") + linkTo("a") + " **" + linkTo("a") + "**");
    EXPECT_EQ(links(store, note.id), (std::vector<LinkRow>{{"a", true, 1}}));

    store.notes.updateBody(note.id, linkTo("a") + linkTo(note.id));
    EXPECT_EQ(links(store, note.id), (std::vector<LinkRow>{{"a", true, 1}, {note.id, true, 1}}));

    store.notes.updateBody(note.id, linkTo(note.id));
    store.notes.updateBody(note.id, linkTo(note.id) + linkTo("a"));
    EXPECT_EQ(links(store, note.id),
              (std::vector<LinkRow>{{"a", false, 2}, {note.id, true, 1}, {"a", true, 1}}));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = 'note_links'"), 0);

    store.notes.deleteNote(note.id);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE deleted_at IS NULL"), 0);
}

TEST(NoteDerivedState, UnchangedBodyWritesNoDerivedRow) {
    NotesStore store;
    const auto note =
        store.notes.createNote("nb", "t", linkTo("a") + " ![x](tembra-attachment://att)");
    store.attachment(note.id, "att");
    const auto before = store.database.rows(
        "SELECT id, version, updated_at FROM note_links UNION ALL SELECT id, version, updated_at "
        "FROM note_attachments ORDER BY 1");
    store.notes.updateBody(note.id, note.bodyMarkdown);
    const auto after = store.database.rows(
        "SELECT id, version, updated_at FROM note_links UNION ALL SELECT id, version, updated_at "
        "FROM note_attachments ORDER BY 1");
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(before[k].values(), after[k].values());
    EXPECT_TRUE(store.outbox("note_attachments", "att").empty());
}

TEST(NoteDerivedState, DroppedAttachmentIsRetiredAndAnnouncedKeepingItsUpload) {
    NotesStore store;
    const auto note = store.notes.createNote(
        "nb", "t", "![a](tembra-attachment://keep) ![b](tembra-attachment://drop)");
    store.attachment(note.id, "keep");
    store.attachment(note.id, "drop");
    store.database.pool->write([](SQLite::Connection& db) {
        for (const char* operation : {"asset_upload", "insert"})
            db.execute(
                "INSERT INTO sync_queue (table_name, row_id, operation, payload_json, "
                "enqueued_at_ms, attempts) VALUES ('note_attachments', 'drop', ?, NULL, 1, 0)",
                {std::string(operation)});
    });

    store.notes.updateBody(note.id,
                           "![a](tembra-attachment://keep) ![b](tembra-attachment://drop2)");
    EXPECT_EQ(store.outbox("note_attachments", "drop"),
              (std::vector<std::string>{"asset_upload", "soft_delete"}));
    EXPECT_TRUE(store.outbox("note_attachments", "keep").empty());
    const auto dropped = store.database.rows(
        "SELECT deleted_at, updated_at, version FROM note_attachments WHERE id = 'drop'");
    EXPECT_FALSE(dropped[0].isNull("deleted_at"));
    EXPECT_EQ(dropped[0].integer("deleted_at"), dropped[0].integer("updated_at"));
    EXPECT_EQ(dropped[0].integer("version"), 2);
    const auto payload = store.database.rows(
        "SELECT payload_json FROM sync_queue WHERE row_id = 'drop' AND operation = 'soft_delete'");
    EXPECT_NE(payload[0].text("payload_json").find("\"deleted_at\":"), std::string::npos);

    // Written back, a retired attachment stays retired.
    store.notes.updateBody(note.id, "![b](tembra-attachment://drop)");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachments WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(store.outbox("note_attachments", "keep"), std::vector<std::string>{"soft_delete"});
}

TEST(NoteDerivedState, WithoutASyncEngineAttachmentsAreRetiredSilently) {
    NotesStore store;
    const auto note = store.notes.createNote("nb", "t", "![a](tembra-attachment://att)");
    store.attachment(note.id, "att");
    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    const auto queued = store.outboxSize();
    store.notes.updateBody(note.id, "none");
    EXPECT_EQ(store.outboxSize(), queued);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachments WHERE deleted_at IS NULL"), 0);
}

}  // namespace note_derived_state_test
