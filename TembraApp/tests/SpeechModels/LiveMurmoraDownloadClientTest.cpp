#include "TembraApp/SpeechModels/LiveMurmoraDownloadClient.h"

#include <gtest/gtest.h>

#include <set>

#include "TembraApp/tests/SpeechModels/SpeechModelAppSupport.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"

namespace TembraApp {
namespace live_murmora_download_client_test {

namespace fs = std::filesystem;
using TembraCore::DownloadState;
using Testing::LiveHarness;
using Testing::servedModel;

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

// Reads a transfer to its end; true when it ended normally.
struct TransferEnd {
    std::vector<TembraCore::DownloadProgress> reports;
    std::exception_ptr error;
};

TransferEnd drain(TembraCore::DownloadProgressStream stream) {
    return Async::blockOn([stream]() -> Async::Task<TransferEnd> {
        TransferEnd end;
        try {
            while (auto progress = co_await stream.next())
                end.reports.push_back(*progress);
        } catch (...) {
            end.error = std::current_exception();
        }
        co_return end;
    });
}

TEST(LiveMurmoraDownloadClientTest, DownloadsVerifiesAndInstallsThePublicCheckpoint) {
    LiveHarness harness;
    EXPECT_EQ(harness.download(), DownloadState::verified());

    const fs::path folder = harness.storage.folder(servedModel());
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"config.json", "generation_config.json", "model.safetensors",
                                     "tokenizer.json", "tokenizer_config.json"}));
    const auto digest = TembraCore::Sha256Verifier::digestOfFolder(folder);
    EXPECT_EQ(digest, TembraCore::Sha256Verifier::digestOfFolder(
                          Testing::PublishedCheckpoint::shared().repoFolder()));
    const auto row = harness.repository->state("whisper-base");
    EXPECT_EQ(row->expectedSha256, digest);
    EXPECT_EQ(row->computedSha256, digest);
    // Nothing is left staged, and a revalidation compares with the digest pinned at install.
    EXPECT_FALSE(fs::exists(harness.storage.rootFolder() / ".staging" / "whisper-base"));
    EXPECT_TRUE(Async::blockOn([&] { return harness.manager->isReady(servedModel()); }));
    TembraCore::Testing::writeFile(folder / "config.json", "{}");
    EXPECT_FALSE(Async::blockOn([&] { return harness.manager->isReady(servedModel()); }));
}

TEST(LiveMurmoraDownloadClientTest, AvailabilityIsTheRepositoryListing) {
    LiveHarness harness;
    const auto ask = [&](TembraCore::MurmoraModel model) {
        return Async::blockOn([&] { return harness.client->availability(model); });
    };
    EXPECT_EQ(ask(servedModel()), TembraCore::ModelAvailability::available);
    auto unknown = servedModel();
    unknown.repoVariant = "openai_whisper-missing";
    EXPECT_EQ(ask(unknown), TembraCore::ModelAvailability::unknownModel);

    LiveMurmoraDownloadClient offline(harness.storage, "http://127.0.0.1:1");
    EXPECT_EQ(Async::blockOn([&] { return offline.availability(servedModel()); }),
              TembraCore::ModelAvailability::unreachable);
}

TEST(LiveMurmoraDownloadClientTest, ATransferCancelledHalfWayResumesWithTheFilesNotYetComplete) {
    auto http = std::make_shared<Testing::HoldingHTTPClient>("/tokenizer.json");
    LiveHarness harness(http);
    const auto model = servedModel();

    auto first = harness.client->download(model, 0);
    http->waitUntilHeld();
    // A second transfer of the same model is refused while the first runs.
    const auto refused = drain(harness.client->download(model, 0));
    EXPECT_THROW(std::rethrow_exception(refused.error), ModelDownloadInFlightError);

    Async::blockOn([&] { return harness.client->cancelDownload(model); });
    const auto cancelled = drain(first);
    ASSERT_TRUE(cancelled.error);
    EXPECT_THROW(std::rethrow_exception(cancelled.error), Async::CancellationError);
    ASSERT_EQ(cancelled.reports.size(), 2u);  // config.json, model.safetensors
    EXPECT_FALSE(fs::exists(harness.storage.folder(model)));

    http->stopHolding();
    const auto resumed =
        drain(harness.client->download(model, cancelled.reports.back().bytesDownloaded));
    EXPECT_FALSE(resumed.error);
    ASSERT_EQ(resumed.reports.size(), 5u);
    EXPECT_EQ(resumed.reports[1], cancelled.reports[1]);
    EXPECT_EQ(resumed.reports.back().bytesDownloaded, resumed.reports.back().bytesTotal);
    EXPECT_EQ(harness.hub.downloadCount("tokenizer.json"), 1);
    EXPECT_EQ(harness.hub.downloadCount("config.json"), 1);
    EXPECT_EQ(harness.hub.downloadCount("model.safetensors"), 1);
    EXPECT_EQ(entries(harness.storage.folder(model)).size(), 5u);
}

TEST(LiveMurmoraDownloadClientTest, AFileDisagreeingWithItsPublishedHashIsAChecksumMismatch) {
    LiveHarness harness;
    harness.hub.setListedSha256("model.safetensors", std::string(64, 'a'));
    const auto reached = harness.download();
    EXPECT_EQ(reached.status(), TembraCore::DownloadStatus::failed);
    const auto row = harness.repository->state("whisper-base");
    EXPECT_EQ(row->lastError, "checksum_mismatch");
    EXPECT_EQ(row->retryCount, 1);
    EXPECT_EQ(harness.hub.downloadCount("model.safetensors"), 2);
    EXPECT_FALSE(fs::exists(harness.storage.folder(servedModel())));
}

TEST(LiveMurmoraDownloadClientTest, AFailedTransferLeavesThePreviousModelInPlace) {
    LiveHarness harness;
    const fs::path folder = harness.storage.folder(servedModel());
    fs::create_directories(folder);
    TembraCore::Testing::writeFile(folder / "previous.bin", "kept");
    harness.hub.truncateBody("tokenizer.json", 10);

    const auto failed = drain(harness.client->download(servedModel(), 0));
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(entries(folder), std::set<std::string>{"previous.bin"});
}

}  // namespace live_murmora_download_client_test
}  // namespace TembraApp
