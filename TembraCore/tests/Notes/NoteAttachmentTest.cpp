#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notes/NoteAttachmentFiles.h"
#include "TembraCore/Notes/NoteAttachmentLocalStateRepository.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notes/NoteLinkRepository.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/tests/Notes/NotesTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;
namespace fs = std::filesystem;

namespace note_attachment_test {

const std::vector<std::uint8_t> pngBytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};

struct AttachmentStore : NotesStore {
    NoteAttachmentRepository attachments{database.pool, testIdentity(), policy,
                                         database.telemetry()};
    NoteLinkRepository links{database.pool, testIdentity(), policy, database.telemetry()};
    NoteAttachmentLocalStateRepository localState{database.pool, testIdentity(), policy, false,
                                                  database.telemetry()};
    fs::path directory = database.folder.path() / "notes-attachments";

    std::vector<std::string> filesInDirectory() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void setCreated(const std::string& id, std::int64_t createdAt) {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute("UPDATE note_attachments SET created_at = ? WHERE id = ?", {createdAt, id});
        });
    }

    void softDeleteAttachment(const std::string& id) {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute("UPDATE note_attachments SET deleted_at = 1 WHERE id = ?", {id});
        });
    }
};

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned permissions(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::vector<std::string> ids(const std::vector<NoteAttachment>& attachments) {
    std::vector<std::string> found;
    for (const auto& attachment : attachments)
        found.push_back(attachment.id);
    return found;
}

TEST(NoteAttachmentIntake, WritesTheFileTheRowAndBothOutboxRowsInOrder) {
    AttachmentStore store;
    const auto nested = store.directory / "deeper" / "still";
    auto prepared = NoteAttachment::make("note-1", "caller.png", "image/png", "../caller.png", 11);
    prepared.width = 4;
    prepared.height = 3;
    const auto stored = store.attachments.storeAttachment(prepared, pngBytes, "png", nested);

    const std::string name = stored.id + ".png";
    EXPECT_EQ(stored.filename, name);
    EXPECT_EQ(stored.relativePath, name);
    EXPECT_EQ(stored.version, 1);
    EXPECT_EQ(stored.userSub, "user-sub");
    EXPECT_EQ(stored.createdAt, stored.updatedAt);
    EXPECT_EQ(fileBytes(nested / name), pngBytes);
    EXPECT_EQ(permissions(nested / name), 0600u);
    EXPECT_EQ(permissions(store.directory), 0700u);
    EXPECT_EQ(permissions(nested), 0700u);
    EXPECT_EQ(fs::directory_iterator(nested)->path().filename(), name);
    EXPECT_EQ(store.attachments.attachments("note-1"), std::vector<NoteAttachment>{stored});

    const auto outbox = store.database.rows(
        "SELECT operation, payload_json FROM sync_queue WHERE table_name = 'note_attachments' AND "
        "row_id = ? ORDER BY id",
        {stored.id});
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].text("operation"), "update");
    EXPECT_NE(outbox[0].text("payload_json").find("\"relative_path\":\"" + name + "\""),
              std::string::npos);
    EXPECT_EQ(outbox[1].text("operation"), "asset_upload");
    EXPECT_TRUE(outbox[1].isNull("payload_json"));
}

TEST(NoteAttachmentIntake, AFailedWriteLeavesNoFileNoRowAndNoOutboxRow) {
    AttachmentStore store;
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_queue WHEN NEW.operation = "
            "'asset_upload' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    const auto prepared = NoteAttachment::make("note-1", "", "image/png", "", 11);
    EXPECT_THROW(store.attachments.storeAttachment(prepared, pngBytes, "png", store.directory),
                 TembraDatabaseError);
    EXPECT_TRUE(store.filesInDirectory().empty());
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachments"), 0);
    EXPECT_EQ(store.outboxSize(), 0);

    // A folder that cannot be made fails as a file error, before any row.
    std::ofstream(store.database.folder.path() / "a-file") << "x";
    EXPECT_THROW(store.attachments.storeAttachment(prepared, pngBytes, "png",
                                                   store.database.folder.path() / "a-file" / "d"),
                 std::system_error);
    EXPECT_THROW(store.attachments.storeAttachment(prepared, pngBytes, "../x", store.directory),
                 std::invalid_argument);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachments"), 0);
}

TEST(NoteAttachmentIntake, WithoutASyncEngineOnlyTheFileAndRowAreWritten) {
    AttachmentStore store;
    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    const auto stored = store.attachments.storeAttachment(
        NoteAttachment::make("n", "", "image/gif", "", 11), pngBytes, "gif", store.directory);
    EXPECT_EQ(store.filesInDirectory(), std::vector<std::string>{stored.id + ".gif"});
    EXPECT_EQ(store.outboxSize(), 0);
}

TEST(NoteAttachmentFiles, ChoosesTheExtensionFromTheMimeType) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"image/png", "png"},  {"IMAGE/PNG", "png"},       {"image/jpeg", "jpg"},
        {"Image/JPG", "jpg"},  {"image/heic", "heic"},     {"image/heif", "heif"},
        {"image/gif", "gif"},  {"image/webp", "webp"},     {"image/tiff", "tiff"},
        {"image/bmp", "bmp"},  {"image/svg+xml", "bin"},   {"", "bin"},
        {"image/png ", "bin"}, {"application/pdf", "bin"},
    };
    for (const auto& [mimeType, extension] : cases)
        EXPECT_EQ(noteAttachmentExtension(mimeType), extension) << mimeType;
}

TEST(NoteAttachmentFiles, TheWriterStoresTheBytesAndReturnsTheId) {
    AttachmentStore store;
    LiveNoteAttachmentWriter writer(store.attachments, store.directory);
    const auto sized = Async::blockOn([&] {
        return writer.write(pngBytes, "IMAGE/PNG", NoteAttachmentPixelSize{640, 480}, "note-1");
    });
    const auto unsized = Async::blockOn([&] {
        return writer.write({1, 2}, "text/plain", std::nullopt, "note-1");
    });
    const auto rows = store.attachments.attachments("note-1");
    ASSERT_EQ(rows.size(), 2u);
    const auto& first = rows[0].id == sized ? rows[0] : rows[1];
    const auto& second = rows[0].id == sized ? rows[1] : rows[0];
    EXPECT_EQ(first.mimeType, "IMAGE/PNG");
    EXPECT_EQ(first.relativePath, sized + ".png");
    EXPECT_EQ(first.byteSize, static_cast<std::int64_t>(pngBytes.size()));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    EXPECT_EQ(first.role, "owner");
    EXPECT_EQ(second.id, unsized);
    EXPECT_EQ(second.relativePath, unsized + ".bin");
    EXPECT_FALSE(second.width);
    EXPECT_FALSE(second.height);
    EXPECT_EQ(fileBytes(store.directory / (unsized + ".bin")), (std::vector<std::uint8_t>{1, 2}));
}

TEST(NoteAttachmentFiles, EveryCallPostsOneNotice) {
    NotificationCenter center;
    int notices = 0;
    center.addObserver(std::string(notesChangedNotification), nullptr,
                       [&](const Notification& notification) {
                           EXPECT_EQ(notification.name, "tembra.notesChanged");
                           EXPECT_EQ(notification.object, nullptr);
                           EXPECT_TRUE(notification.userInfo.empty());
                           ++notices;
                       });
    DefaultNoteChangeNotifier notifier(center);
    notifier.notesChanged();
    EXPECT_EQ(notices, 1);
    notifier.notesChanged();
    EXPECT_EQ(notices, 2);
}

TEST(NoteAttachmentRepository, ReadsLiveRowsOldestFirst) {
    AttachmentStore store;
    const auto a = store.attachment("note-1", "a");
    const auto b = store.attachment("note-1", "b");
    const auto c = store.attachment("note-1", "c");
    const auto other = store.attachment("note-2", "d");
    const auto gone = store.attachment("note-3", "e");
    store.setCreated("a", 30);
    store.setCreated("b", 10);
    store.setCreated("c", 20);
    store.setCreated("d", 5);
    store.softDeleteAttachment("c");
    store.softDeleteAttachment("e");
    EXPECT_EQ(ids(store.attachments.attachments("note-1")), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(store.attachments.attachments("note-3").empty());
    EXPECT_TRUE(store.attachments.attachments("no-note").empty());
    auto withAttachments = store.attachments.noteIdsWithAttachments();
    std::sort(withAttachments.begin(), withAttachments.end());
    EXPECT_EQ(withAttachments, (std::vector<std::string>{"note-1", "note-2"}));
    EXPECT_EQ(ids(store.attachments.allAttachments()), (std::vector<std::string>{"d", "b", "a"}));
    EXPECT_EQ(ids(store.attachments.listAttachments()), (std::vector<std::string>{"d", "b", "a"}));
}

TEST(NoteAttachmentLocalState, ListsAttachmentsAwaitingBytesOldestFirst) {
    AttachmentStore store;
    store.attachment("note-1", "late");
    store.attachment("note-1", "early");
    store.attachment("note-1", "middle");
    store.attachment("note-1", "deleted");
    store.setCreated("late", 30);
    store.setCreated("early", 10);
    store.setCreated("middle", 20);
    store.softDeleteAttachment("deleted");
    EXPECT_EQ(ids(store.localState.attachmentsAwaitingBytes()),
              (std::vector<std::string>{"early", "middle", "late"}));

    const auto first = store.localState.markPresent("middle");
    EXPECT_EQ(first.byteState, NoteAttachmentLocalState::ByteState::present);
    store.localState.markPresent("deleted");
    EXPECT_EQ(ids(store.localState.attachmentsAwaitingBytes()),
              (std::vector<std::string>{"early", "late"}));
    const auto again = store.localState.markPresent("middle");
    EXPECT_GE(again.updatedAtMs, first.updatedAtMs);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachment_local_state"), 2);

    store.localState.markPresent("no-such-attachment");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_attachment_local_state WHERE attachment_id = "
                          "'no-such-attachment'"),
              1);
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "UPDATE note_attachment_local_state SET byte_state = 'missing' WHERE attachment_id = "
            "'middle'");
    });
    EXPECT_EQ(ids(store.localState.attachmentsAwaitingBytes()),
              (std::vector<std::string>{"early", "middle", "late"}));
}

TEST(NoteLinks, ReadOutgoingLinksAndBacklinksOfLiveLinkRows) {
    AttachmentStore store;
    const auto target = store.notes.createNote("nb", "target", "plain");
    const auto source = store.notes.createNote(
        "nb", "source", "[t](tembra-note://" + target.id + ") [s](tembra-note://self)");
    const auto self = store.notes.createNote("nb", "self", "x");
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE notes SET id = 'self' WHERE id = ?", {self.id});
    });
    store.notes.updateBody("self", "[me](tembra-note://self)");
    EXPECT_EQ(store.links.outgoingLinks(source.id).size(), 2u);
    EXPECT_TRUE(store.links.outgoingLinks(target.id).empty());
    ASSERT_EQ(store.links.backlinks(target.id).size(), 1u);
    EXPECT_EQ(store.links.backlinks(target.id)[0].sourceNoteId, source.id);
    EXPECT_EQ(store.links.outgoingLinks("self").size(), 1u);
    EXPECT_EQ(store.links.backlinks("self").size(), 2u);

    store.notes.deleteNote(target.id);
    EXPECT_EQ(store.links.outgoingLinks(source.id).size(), 2u);
    store.notes.updateBody(source.id, "no links now");
    EXPECT_TRUE(store.links.outgoingLinks(source.id).empty());
    EXPECT_TRUE(store.links.backlinks(target.id).empty());
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM note_links WHERE source_note_id = ?", {source.id}),
              2);
}

}  // namespace note_attachment_test
