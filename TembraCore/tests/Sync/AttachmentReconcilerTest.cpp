#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "TembraCore/Sync/AttachmentReconciler.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace TembraCore {
namespace attachment_reconciler_test {

using Kind = AttachmentByteState::Kind;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned mode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class AttachmentReconcilerTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    Testing::TemporaryFolder files;
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    Testing::SyncDevice device{server, "device-B"};
    std::filesystem::path folder = files.path() / "account" / "notes-attachments";
    std::shared_ptr<AttachmentByteStatusStore> store =
        std::make_shared<AttachmentByteStatusStore>();
    std::shared_ptr<NoteAttachmentLocalStateRepository> localState =
        std::make_shared<NoteAttachmentLocalStateRepository>(
            device.database.pool, device.identity, device.policy, false, RepositoryTelemetry{});

    AttachmentReconciler reconciler(bool withLocalState = true) {
        return AttachmentReconciler(
            device.cloud, device.repositories.noteAttachments, folder, Testing::syncTestZone, store,
            withLocalState ? localState : nullptr,
            [](const std::filesystem::path& path) { return std::filesystem::exists(path); });
    }

    // An attachment row as pulled from another device.
    NoteAttachment attachment(const std::string& id, const std::string& relativePath,
                              std::int64_t createdAt = 1) {
        auto row = Testing::withEnvelope(
            NoteAttachment::make("note-1", "photo.png", "image/png", relativePath, 3), id, 1, 1,
            "device-A");
        row.createdAt = createdAt;
        device.registry.binding("note_attachments")->applyRemote(row);
        return row;
    }

    void uploadAsset(const std::string& id, const std::string& bytes) {
        const auto source = files.path() / ("upload-" + id);
        std::ofstream(source, std::ios::binary) << bytes;
        InMemoryCloudKitDatabase writer(server, Testing::syncTestUser);
        Async::blockOn(
            [&] { return writer.saveAttachmentAsset(source, id, Testing::syncTestZone); });
    }

    std::int64_t pass(AttachmentReconciler& r) {
        return Async::blockOn([&] { return r.reconcilePass(); });
    }

    std::vector<std::string> folderEntries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AttachmentReconcilerTest, MissingBytesAreWrittenPrivatelyAndMarked) {
    attachment("a1", "a1.png", 1);
    attachment("a2", "a2.png", 2);
    uploadAsset("a1", "abc");
    uploadAsset("a2", "xyz");
    auto r = reconciler();

    EXPECT_EQ(pass(r), 2);
    EXPECT_EQ(readBytes(folder / "a1.png"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder / "a1.png"), 0600u);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"a1.png", "a2.png"}));
    EXPECT_EQ(store->byteState("a1", folder), AttachmentByteState::present(folder / "a1.png"));
    EXPECT_EQ(localState->attachmentsAwaitingBytes().size(), 0u);
    EXPECT_NE(logs.text().find("attachment reconcile wrote 2 file(s)"), std::string::npos);

    // Incremental: marked attachments are not looked at again, so a removed file stays missing
    // until the next launch's full sweep, which also clears the stale mark first.
    std::filesystem::remove(folder / "a2.png");
    EXPECT_EQ(pass(r), 0);
    auto relaunched = reconciler();
    EXPECT_EQ(pass(relaunched), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "a2.png"));
}

TEST_F(AttachmentReconcilerTest, AReplacedFileLeavesNoTemporaryBehind) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a1.png") << "old";
    AttachmentReconciler::writeAtomically(folder / "a1.png", {'n', 'e', 'w'});
    EXPECT_EQ(readBytes(folder / "a1.png"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"a1.png"}));
}

TEST_F(AttachmentReconcilerTest, AFileAlreadyThereIsMarkedButNotCounted) {
    attachment("a1", "a1.png");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a1.png") << "abc";
    auto r = reconciler();
    EXPECT_EQ(pass(r), 0);
    EXPECT_TRUE(localState->attachmentsAwaitingBytes().empty());
    EXPECT_EQ(logs.text().find("attachment reconcile wrote"), std::string::npos);
}

TEST_F(AttachmentReconcilerTest, AnAbsentAssetShowsUnavailableFromTheThirdFailure) {
    attachment("a1", "a1.png");
    auto r = reconciler(false);
    const std::vector<Kind> expected = {Kind::syncing, Kind::syncing, Kind::unavailable};
    for (const auto kind : expected) {
        EXPECT_EQ(pass(r), 0);
        EXPECT_EQ(store->byteState("a1", folder).kind, kind);
    }
    EXPECT_EQ(logs.text().find("attachment reconcile fetch failed"), std::string::npos);

    uploadAsset("a1", "abc");
    EXPECT_EQ(pass(r), 1);
    EXPECT_EQ(store->byteState("a1", folder).kind, Kind::present);
}

TEST_F(AttachmentReconcilerTest, APathLeavingTheFolderIsRefused) {
    const std::vector<std::string> paths = {"../escape.png", "sub/a.png", "/tmp/x.png", "..", ""};
    int index = 0;
    for (const auto& path : paths) {
        const auto id = "t" + std::to_string(index++);
        attachment(id, path);
        uploadAsset(id, "abc");
    }
    auto r = reconciler();
    EXPECT_EQ(pass(r), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_NE(logs.text().find("attachment reconcile refused a path outside the attachments "
                               "folder for t0"),
              std::string::npos);
    EXPECT_EQ(store->byteState("t0", folder).kind, Kind::syncing);
}

TEST_F(AttachmentReconcilerTest, AnUnseenAttachmentIsFoundByItsIdWhateverItsExtension) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a9.jpeg") << "abc";
    EXPECT_EQ(store->byteState("a9", folder), AttachmentByteState::present(folder / "a9.jpeg"));
    EXPECT_EQ(store->byteState("a8", folder).kind, Kind::syncing);
    store->noteFetchFailure("a7", "../a9.jpeg");
    EXPECT_EQ(store->byteState("a7", folder).kind, Kind::syncing);
}

}  // namespace attachment_reconciler_test
}  // namespace TembraCore
