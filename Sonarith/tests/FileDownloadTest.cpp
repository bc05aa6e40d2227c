#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/FileDownload.h"
#include "Sonarith/tests/Support/LoopbackRegistry.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace file_download_test {

using namespace Sonarith;
using TembraCore::Testing::readFile;
using TembraCore::Testing::writeFile;
using TessaronCore::Testing::LoopbackHubAnswer;
namespace fs = std::filesystem;

const std::string repoId = "Velamund/speaker-diarization-coreml";
const std::string filePath = "bundle.mlmodelc/weights.bin";

std::string bytesOf(std::size_t count, char seed) {
    std::string content(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        content[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    return content;
}

// A hub serving one file and a local folder to download it into.
struct Scene {
    Scene() { registry.hub.addFile(repoId, filePath, content); }

    fs::path destination() const { return registry.local.path() / "repo" / filePath; }
    fs::path partial() const { return fs::path(destination().string() + ".partial"); }
    fs::path sidecar() const { return fs::path(destination().string() + ".partial.etag"); }
    std::string servedPath() const { return "/" + repoId + "/resolve/main/" + filePath; }

    FileDownloadOutcome download(std::int64_t size, const ByteProgressHandler& progress = {},
                                 const CancellationCheck& isCancelled = {}) {
        return DownloadUtils::downloadFile(RemoteFile{filePath, size}, repoId, destination(), true,
                                           registry.session(), progress, isCancelled);
    }

    // The error a download ends with.
    std::exception_ptr failureOf(std::int64_t size) {
        try {
            download(size);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the download succeeded";
        return nullptr;
    }

    // A partial file of the first bytes, with the validator the hub serves now.
    void leavePartial(std::size_t bytes, const std::string& validator) {
        fs::create_directories(destination().parent_path());
        writeFile(partial(), content.substr(0, bytes));
        writeFile(sidecar(), validator);
    }

    std::string currentETag() {
        const auto answer = TessaronCore::defaultHubHTTPClient()->get(
            TessaronCore::HubHTTPRequest{registry.hub.endpoint() + servedPath(), {}, {}, {}});
        return answer.header("ETag").value_or("");
    }

    std::string content = bytesOf(5000, 'a');
    Testing::LoopbackRegistry registry;
};

class FileDownload : public ::testing::Test, public Scene {};

TEST_F(FileDownload, ACutBodyResumesWithRangeAndIfRangeFromThePartialFile) {
    registry.hub.truncateBodyOnce(filePath, 1200);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    EXPECT_EQ(download(5000, [&](std::int64_t written,
                                 std::int64_t total) { progress.emplace_back(written, total); }),
              FileDownloadOutcome::transferred);

    EXPECT_EQ(readFile(destination()), content);
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(sidecar()));
    const auto requests = registry.hub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=1200-");
    EXPECT_EQ(requests[1].ifRange, currentETag());
    EXPECT_EQ(registry.waits(), (std::vector<double>{1.0}));
    EXPECT_TRUE(
        registry.logged("DownloadUtils: Resuming " + filePath + " from byte 1200 (attempt 2)"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{5000, 5000}));
    const auto resumed = std::find_if(progress.begin(), progress.end(),
                                      [](const auto& step) { return step.first > 1200; });
    ASSERT_NE(resumed, progress.end());
    EXPECT_EQ(resumed->second, 5000) << "the total comes from Content-Range";
}

TEST(FileDownloadResumeTest, AnAnswerThatDoesNotContinueThePartialFileStartsItAgain) {
    const struct {
        const char* name;
        std::function<void(Scene&)> arrange;
        std::int64_t listedSize;
        std::string sentRange;
        std::size_t requests;
    } cases[] = {
        {"changed ETag", [](Scene& scene) { scene.leavePartial(100, "\"old-tag\""); }, 5000,
         "bytes=100-", 1},
        {"range ignored",
         [](Scene& scene) {
             scene.registry.hub.ignoreRange(filePath);
             scene.leavePartial(100, scene.currentETag());
         },
         5000, "bytes=100-", 1},
        {"206 from another byte",
         [](Scene& scene) {
             scene.registry.hub.misplaceRange(filePath);
             scene.leavePartial(100, scene.currentETag());
         },
         5000, "bytes=100-", 2},
        {"416",
         [](Scene& scene) {
             scene.leavePartial(100, scene.currentETag());
             writeFile(scene.partial(), std::string(6000, 'x'));
         },
         -1, "bytes=6000-", 2},
        {"blank validator", [](Scene& scene) { scene.leavePartial(100, " \n"); }, 5000, "", 1},
    };
    for (const auto& item : cases) {
        Scene scene;
        item.arrange(scene);
        const std::size_t probes = scene.registry.hub.requests().size();
        EXPECT_EQ(scene.download(item.listedSize), FileDownloadOutcome::transferred) << item.name;
        EXPECT_EQ(readFile(scene.destination()), scene.content) << item.name;
        auto requests = scene.registry.hub.requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(probes));
        ASSERT_EQ(requests.size(), item.requests) << item.name;
        EXPECT_EQ(requests.front().range, item.sentRange) << item.name;
        if (item.requests == 2)
            EXPECT_EQ(requests.back().range, "") << item.name;
        EXPECT_FALSE(fs::exists(scene.partial())) << item.name;
    }
}

TEST_F(FileDownload, RateLimitsWaitForTheServersRetryAfterUpToThirtySeconds) {
    const std::time_t ahead = std::time(nullptr) + 20;
    std::tm parts{};
    gmtime_r(&ahead, &parts);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    const struct {
        std::optional<std::string> retryAfter;
        double wait;
        double tolerance;
        const char* ending;
    } cases[] = {
        {"10", 10.0, 0, "10.0s (server Retry-After)."},
        {"120", 30.0, 0, "30.0s (server Retry-After)."},
        {std::nullopt, 1.0, 0, "1.0s."},
        {date, 19.0, 1.5, "s (server Retry-After)."},
    };
    for (const auto& item : cases) {
        Testing::LoopbackRegistry fresh;
        fresh.hub.addFile(repoId, filePath, content);
        LoopbackHubAnswer answer{503, {}, "busy", "text/plain"};
        if (item.retryAfter)
            answer.headers.emplace_back("Retry-After", *item.retryAfter);
        fresh.hub.queueAnswer(servedPath(), answer);
        const fs::path target = fresh.local.path() / filePath;
        EXPECT_EQ(DownloadUtils::downloadFile(RemoteFile{filePath, 5000}, repoId, target, true,
                                              fresh.session()),
                  FileDownloadOutcome::transferred);
        ASSERT_EQ(fresh.waits().size(), 1u);
        EXPECT_NEAR(fresh.waits().front(), item.wait, item.tolerance) << item.ending;
        const auto lines = fresh.logLines();
        const std::string start = "DownloadUtils: Download attempt 1 for " + filePath +
                                  " failed: Hugging Face rate limit encountered: Rate limited "
                                  "while downloading " +
                                  filePath + " (HTTP 503). Retrying in ";
        const std::string ending = item.ending;
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0 && line.size() >= start.size() + ending.size() &&
                   line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
        });
        EXPECT_NE(found, lines.end()) << item.ending;
    }
}

TEST_F(FileDownload, TheLastFailureLeavesUnwrappedAndOnlyRetryableOnesAreRetried) {
    for (int i = 0; i < 4; ++i)
        registry.hub.queueAnswer(
            servedPath(),
            LoopbackHubAnswer{429, {{"Retry-After", "1"}}, "slow down", "text/plain"});
    try {
        std::rethrow_exception(failureOf(5000));
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.kind(), DownloadError::Kind::rateLimited);
        EXPECT_EQ(error.statusCode(), 429);
    }
    EXPECT_EQ(registry.waits(), (std::vector<double>{1.0, 2.0, 4.0}));

    registry.hub.queueAnswer(servedPath(), LoopbackHubAnswer{404, {}, "gone", "text/plain"});
    try {
        std::rethrow_exception(failureOf(5000));
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.kind(), DownloadError::Kind::downloadFailed);
        try {
            std::rethrow_exception(error.underlying());
        } catch (const DomainError& status) {
            EXPECT_EQ(status.domain(), "HTTP");
            EXPECT_EQ(status.code(), 404);
        }
    }
    EXPECT_EQ(registry.hub.requests().size(), 5u) << "a 404 is not asked again";

    registry.hub.queueAnswer(servedPath(), LoopbackHubAnswer{500, {}, "oops", "text/plain"});
    EXPECT_EQ(download(5000), FileDownloadOutcome::transferred);
    EXPECT_EQ(registry.hub.requests().size(), 7u);
}

TEST_F(FileDownload, WhatArrivesIsCheckedBeforeItIsKept) {
    const struct {
        LoopbackHubAnswer answer;
        std::int64_t listedSize;
        std::string reason;
    } cases[] = {
        {{200, {}, "<p>sign in</p>", "Text/HTML; Charset=UTF-8"},
         5000,
         "server returned Content-Type: text/html; charset=utf-8"},
        {{200, {}, "\n <!doctype html><p>no</p>", "application/octet-stream"},
         -1,
         "response body begins with HTML markup"},
        {{200, {}, std::string(999, 'z'), "application/octet-stream"},
         1000,
         "size mismatch (expected 1000 bytes, got 999)"},
    };
    for (const auto& item : cases) {
        Testing::LoopbackRegistry fresh;
        fresh.hub.addFile(repoId, filePath, content);
        for (int i = 0; i < 4; ++i)
            fresh.hub.queueAnswer(servedPath(), item.answer);
        const fs::path target = fresh.local.path() / filePath;
        try {
            DownloadUtils::downloadFile(RemoteFile{filePath, item.listedSize}, repoId, target, true,
                                        fresh.session());
            ADD_FAILURE() << item.reason;
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.kind(), DownloadError::Kind::invalidArtifact);
            EXPECT_EQ(error.detail(), item.reason);
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target.string() + ".partial"));
    }
}

TEST_F(FileDownload, PresentFilesEmptyFilesAndOfflineModeSendNothing) {
    fs::create_directories(destination().parent_path());
    writeFile(destination(), "old");
    EXPECT_EQ(download(5000), FileDownloadOutcome::alreadyPresent);
    fs::remove(destination());
    EXPECT_EQ(download(0), FileDownloadOutcome::createdEmpty);
    EXPECT_EQ(fs::file_size(destination()), 0u);
    fs::remove(destination());

    auto offline = registry.session();
    offline.offline = true;
    try {
        DownloadUtils::downloadFile(RemoteFile{filePath, 5000}, repoId, destination(), true,
                                    offline);
        ADD_FAILURE() << "offline mode must not download";
    } catch (const TessaronCore::HubClientError& error) {
        EXPECT_EQ(error.kind(), TessaronCore::HubClientError::Kind::offlineModeError);
    }
    EXPECT_TRUE(registry.hub.requests().empty());
}

TEST_F(FileDownload, APlainFileWhereTheBundleFolderGoesIsReplaced) {
    const fs::path blocking = destination().parent_path();
    fs::create_directories(blocking.parent_path());
    writeFile(blocking, "stale");
    EXPECT_EQ(download(5000), FileDownloadOutcome::transferred);
    EXPECT_TRUE(fs::is_directory(blocking));
    EXPECT_EQ(readFile(destination()), content);
    EXPECT_TRUE(registry.logged("DownloadUtils: Removing file blocking directory creation: " +
                                blocking.string()));
}

TEST_F(FileDownload, ARedirectToTheFileStoreIsFollowed) {
    registry.hub.redirectDownloadsTo("localhost");
    EXPECT_EQ(download(5000), FileDownloadOutcome::transferred);
    EXPECT_EQ(readFile(destination()), content);
    const auto requests = registry.hub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].host.rfind("localhost", 0), 0u);
}

TEST_F(FileDownload, AWeakETagIsNeverAValidator) {
    registry.hub.setETag(filePath, "W/\"weak\"");
    registry.hub.truncateBodyOnce(filePath, 1000);
    EXPECT_EQ(download(5000), FileDownloadOutcome::transferred);
    const auto requests = registry.hub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "") << "without a validator the partial file is dropped";
    EXPECT_EQ(readFile(destination()), content);
}

TEST_F(FileDownload, CancellingATransferKeepsThePartialFileForALaterResume) {
    content = bytesOf(3 * 1024 * 1024, 'k');
    registry.hub.addFile(repoId, filePath, content);
    std::atomic<bool> cancelled{false};
    try {
        download(
            static_cast<std::int64_t>(content.size()),
            [&](std::int64_t written, std::int64_t) {
                if (written > 0)
                    cancelled = true;
            },
            [&] { return cancelled.load(); });
        ADD_FAILURE() << "the transfer was cancelled";
    } catch (...) {
        EXPECT_TRUE(DownloadUtils::isCancellation(std::current_exception()));
    }
    EXPECT_TRUE(fs::exists(partial()));
    EXPECT_TRUE(fs::exists(sidecar()));
    EXPECT_FALSE(fs::exists(destination()));

    EXPECT_EQ(download(static_cast<std::int64_t>(content.size())),
              FileDownloadOutcome::transferred);
    EXPECT_EQ(readFile(destination()), content);
    EXPECT_EQ(registry.hub.requests().back().range.rfind("bytes=", 0), 0u);
}

}  // namespace file_download_test
