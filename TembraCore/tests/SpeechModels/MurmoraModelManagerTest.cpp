#include "TembraCore/SpeechModels/MurmoraModelManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "TembraCore/tests/SpeechModels/SpeechModelTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace murmora_model_manager_test {

namespace fs = std::filesystem;
using Outcome = MockMurmoraDownloadClient::Outcome;
using S = DownloadStatus;
using Testing::EventLog;
using Testing::ManagerHarness;
using Testing::TickGate;

TEST(MurmoraModelManagerTest, DownloadRunsFromAvailabilityToVerified) {
    ManagerHarness harness;
    EventLog events(harness.manager);

    EXPECT_EQ(harness.download(), DownloadState::verified());

    EXPECT_EQ(events.statuses(8), (std::vector<S>{S::availabilityChecked, S::diskPreflightOK,
                                                  S::downloading, S::downloading, S::downloading,
                                                  S::downloading, S::verifying, S::verified}));
    const auto row = harness.row();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "verified");
    EXPECT_EQ(row->computedSha256, harness.model.expectedSha256);
    EXPECT_EQ(row->lastError, std::nullopt);
    EXPECT_EQ(row->bytesDownloaded, 1000);
    EXPECT_EQ(harness.client->downloadCalls(),
              (std::vector<MockMurmoraDownloadClient::DownloadCall>{{"whisper-base", 0}}));
}

TEST(MurmoraModelManagerTest, PauseRecordsThePersistedOffsetAndResumeContinuesFromIt) {
    TickGate gate(750);
    ManagerHarness harness(Outcome::matching, gate.pacing());
    auto running = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return harness.manager->download(harness.model); });
    gate.waitUntilHeld();
    Async::blockOn([&] { return harness.manager->pause(harness.model); });
    gate.release();

    EXPECT_EQ(running.get(), DownloadState::paused(500));
    EXPECT_EQ(harness.row()->status, "paused");
    EXPECT_EQ(harness.row()->bytesDownloaded, 500);
    EXPECT_EQ(harness.client->cancelCalls(), std::vector<std::string>{"whisper-base"});

    const auto resumed = Async::blockOn([&] { return harness.manager->resume(harness.model); });
    EXPECT_EQ(resumed, DownloadState::verified());
    ASSERT_EQ(harness.client->downloadCalls().size(), 2u);
    EXPECT_EQ(harness.client->downloadCalls()[1].resumingFrom, 500);
}

TEST(MurmoraModelManagerTest, CancelDuringATransferWinsOverThePauseItCauses) {
    TickGate gate(750);
    ManagerHarness harness(Outcome::matching, gate.pacing());
    auto running = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return harness.manager->download(harness.model); });
    gate.waitUntilHeld();
    Async::blockOn([&] { return harness.manager->cancel(harness.model); });
    gate.release();
    running.get();

    const auto row = harness.row();
    EXPECT_EQ(row->status, "not_downloaded");
    EXPECT_EQ(row->bytesDownloaded, 0);
    EXPECT_FALSE(fs::exists(harness.storage.folder(harness.model)));
}

TEST(MurmoraModelManagerTest, CancelOfAVerifiedModelRemovesItsFolderAndResetsItsRow) {
    ManagerHarness harness;
    harness.download();
    Async::blockOn([&] { return harness.manager->cancel(harness.model); });
    EXPECT_FALSE(fs::exists(harness.storage.folder(harness.model)));
    EXPECT_EQ(harness.row()->status, "not_downloaded");
    EXPECT_EQ(harness.row()->bytesTotal, std::nullopt);
    EXPECT_EQ(harness.row()->computedSha256, std::nullopt);
}

TEST(MurmoraModelManagerTest, ASecondDownloadOfAModelInFlightJoinsNoTransfer) {
    TickGate gate(500);
    ManagerHarness harness(Outcome::matching, gate.pacing());
    auto running = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return harness.manager->download(harness.model); });
    gate.waitUntilHeld();
    EXPECT_EQ(harness.download(), DownloadState::downloading(250, 1000));
    gate.release();
    EXPECT_EQ(running.get(), DownloadState::verified());
    EXPECT_EQ(harness.client->attemptCount(), 1);
}

TEST(MurmoraModelManagerTest, ABadDigestGetsOneRepeatDownload) {
    {
        ManagerHarness harness(Outcome::matchingAfterRetry);
        EventLog events(harness.manager);
        EXPECT_EQ(harness.download(), DownloadState::verified());
        // availability, preflight, 4 ticks, verifying, verify failed, 4 ticks, verifying, verified
        const auto seen = events.waitFor(14);
        EXPECT_EQ(seen.size(), 14u);
        EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                               [](const auto& event) {
                                   return event.state == DownloadState::verifyFailed(1);
                               }),
                  seen.end());
        const auto calls = harness.client->downloadCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].resumingFrom, 0);
        // A verified model starts afresh: its next bad digest gets its repeat again.
        EXPECT_EQ(harness.row()->retryCount, 0);
    }
    {
        ManagerHarness harness(Outcome::mismatching);
        const auto reached = harness.download();
        EXPECT_EQ(reached.status(), S::failed);
        EXPECT_EQ(harness.row()->lastError, "checksum_mismatch");
        EXPECT_EQ(harness.row()->retryCount, 1);
        EXPECT_EQ(harness.client->attemptCount(), 2);

        // The user's next start gets a repeat of its own before it fails again.
        EXPECT_EQ(harness.download().status(), S::failed);
        EXPECT_EQ(harness.client->attemptCount(), 4);
    }
}

TEST(MurmoraModelManagerTest, HubAnswersOtherThanAvailableEndTheAttempt) {
    struct Case {
        ModelAvailability availability;
        const char* status;
        const char* tag;
    };
    for (const Case& c :
         {Case{ModelAvailability::unreachable, "not_downloaded", "offline"},
          Case{ModelAvailability::unknownModel, "failed", "download_failed:unknownModel"}}) {
        ManagerHarness harness;
        harness.client->setAvailabilityResult(c.availability);
        harness.download();
        EXPECT_EQ(harness.row()->status, c.status);
        EXPECT_EQ(harness.row()->lastError, c.tag);
        EXPECT_EQ(harness.client->attemptCount(), 0);
        // The in-flight mark is gone: the next attempt runs.
        harness.client->setAvailabilityResult(ModelAvailability::available);
        EXPECT_EQ(harness.download(), DownloadState::verified());
    }
}

TEST(MurmoraModelManagerTest, DiskPreflightNeedsTwiceTheModelSize) {
    struct Case {
        std::optional<std::int64_t> free;
        DownloadStatus reached;
    };
    for (const Case& c : {Case{1399, S::diskInsufficient}, Case{1400, S::verified},
                          Case{std::nullopt, S::verified}}) {
        ManagerHarness harness(Outcome::matching, {}, c.free);
        const auto reached = harness.download();
        EXPECT_EQ(reached.status(), c.reached) << c.free.value_or(-1);
        if (c.reached == S::diskInsufficient) {
            EXPECT_EQ(reached, DownloadState::diskInsufficient(1400));
            EXPECT_EQ(harness.row()->bytesTotal, 1400);
            EXPECT_EQ(harness.client->attemptCount(), 0);
        }
    }
}

TEST(MurmoraModelManagerTest, LaunchRepairPausesInterruptedDownloadsAndPrunesRetiredRows) {
    ManagerHarness harness;
    harness.repository->insert(Testing::storedRow("whisper-base", "downloading", 1234, 5000));
    harness.repository->insert(Testing::storedRow("whisper-tiny-retired", "verified"));
    harness.repository->insert(Testing::storedRow("whisper-small", "verified"));

    const auto interrupted = Async::blockOn([&] { return harness.manager->reconcileOnLaunch(); });
    ASSERT_EQ(interrupted.size(), 1u);
    EXPECT_EQ(interrupted[0].modelId, "whisper-base");
    EXPECT_EQ(harness.row()->status, "paused");
    EXPECT_EQ(harness.row()->bytesDownloaded, 1234);
    EXPECT_FALSE(harness.repository->state("whisper-tiny-retired"));
    EXPECT_EQ(harness.row(harness.other)->status, "verified");

    harness.client->setAvailabilityResult(ModelAvailability::unreachable);
    auto resumed = Async::blockOn([&] { return harness.manager->resumeInterrupted(interrupted); });
    EXPECT_TRUE(resumed.empty());
    EXPECT_EQ(harness.row()->status, "paused");

    harness.client->setAvailabilityResult(ModelAvailability::available);
    resumed = Async::blockOn([&] { return harness.manager->resumeInterrupted(interrupted); });
    EXPECT_EQ(resumed.at("whisper-base"), DownloadState::verified());
    EXPECT_EQ(harness.client->downloadCalls().back().resumingFrom, 1234);
}

TEST(MurmoraModelManagerTest, RevalidationHashesOnceThenOnlyAfterAFileChanges) {
    Testing::LogCapture log;
    ManagerHarness harness;
    harness.download();
    const std::string proven = "model whisper-base integrity proven by full hash elapsedMs=";
    const auto before = Testing::occurrences(log.text(), proven);

    EXPECT_TRUE(harness.revalidate(harness.model));
    EXPECT_TRUE(harness.revalidate(harness.model));
    EXPECT_EQ(Testing::occurrences(log.text(), proven), before);

    // Same content, new modification time: the fingerprint differs, the digest does not.
    const auto config = harness.storage.folder(harness.model) / "config.json";
    fs::last_write_time(config, fs::last_write_time(config) + std::chrono::seconds(5));
    EXPECT_TRUE(harness.revalidate(harness.model));
    EXPECT_EQ(Testing::occurrences(log.text(), proven), before + 1);
    EXPECT_TRUE(harness.revalidate(harness.model));
    EXPECT_EQ(Testing::occurrences(log.text(), proven), before + 1);

    Testing::writeFile(config, R"({"matching":tampered})");
    EXPECT_FALSE(harness.revalidate(harness.model));
    EXPECT_EQ(harness.row()->status, "not_downloaded");
    EXPECT_EQ(harness.row()->lastError, "integrity_failed");
    EXPECT_TRUE(fs::exists(config));
}

TEST(MurmoraModelManagerTest, RevalidationPurgesMissingAndUnsafeFolders) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* tag;
    };
    const std::vector<Case> cases = {
        {"folder gone", [](const fs::path& folder) { fs::remove_all(folder); }, "purged"},
        {"tokenizer gone", [](const fs::path& folder) { fs::remove(folder / "tokenizer.json"); },
         "required_file_missing"},
        {"link beside the files",
         [](const fs::path& folder) { fs::create_symlink("/etc/hostname", folder / "extra.bin"); },
         "integrity_failed"},
        {"file replaced by a link to an equal copy",
         [](const fs::path& folder) {
             fs::copy_file(folder / "config.json", folder.parent_path() / "outside.json");
             fs::remove(folder / "config.json");
             fs::create_symlink(folder.parent_path() / "outside.json", folder / "config.json");
         },
         "integrity_failed"},
    };
    for (const auto& c : cases) {
        ManagerHarness harness;
        harness.download();
        c.damage(harness.storage.folder(harness.model));
        EXPECT_FALSE(harness.revalidate(harness.model)) << c.name;
        EXPECT_EQ(harness.row()->status, "not_downloaded") << c.name;
        EXPECT_EQ(harness.row()->lastError, c.tag) << c.name;
    }
}

TEST(MurmoraModelManagerTest, ReadyModelsFollowTheChoiceAndTheDisk) {
    ManagerHarness harness;
    harness.download(harness.model);
    harness.download(harness.other);

    EXPECT_FALSE(Async::blockOn(
        [&] { return harness.manager->use(Testing::modelNamed("whisper-unknown")); }));
    EXPECT_TRUE(Async::blockOn([&] { return harness.manager->use(harness.other); }));
    EXPECT_EQ(Async::blockOn([&] { return harness.manager->firstVerifiedModel(); }), harness.other);

    fs::remove_all(harness.storage.folder(harness.other));
    // The rows alone still name the chosen model; presence looks at the disk and moves on.
    EXPECT_EQ(Async::blockOn([&] { return harness.manager->firstVerifiedModel(); }), harness.other);
    const auto presence = Async::blockOn([&] { return harness.manager->presence(); });
    EXPECT_EQ(presence.readyModel, harness.model);
    EXPECT_EQ(presence.recommendedTier, ModelTier::balanced);
    EXPECT_EQ(harness.row(harness.other)->lastError, "purged");
}

TEST(MurmoraModelManagerTest, AFailedRowWriteIsLoggedWithTheModelAndState) {
    Testing::LogCapture log;
    ManagerHarness harness;
    harness.database.execute("DROP TABLE murmora_download_state");
    EXPECT_EQ(harness.download().status(), S::verified);
    EXPECT_NE(log.text().find("[error] [model] model whisper-base row write failed state=verified"),
              std::string::npos);
}

}  // namespace murmora_model_manager_test
}  // namespace TembraCore
