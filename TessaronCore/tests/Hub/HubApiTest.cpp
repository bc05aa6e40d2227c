#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Hub/HubApiWrapper.h"
#include "TessaronCore/Hub/HubApiWrapperJSON.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"
#include "TessaronCore/tests/Support/NoNetwork.h"

using namespace TessaronCore;
using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::Testing::LoopbackHub;
using TessaronCore::Testing::NoNetwork;
namespace fs = std::filesystem;

namespace {

const HubApiWrapper::Repo modelRepo{"tessaroninc/murmora-coreml", HubApiWrapper::RepoType::models};

HubClientError::Kind errorKind(const std::function<void()>& action) {
    try {
        action();
    } catch (const HubClientError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no HubClientError thrown";
    return HubClientError::Kind::parse;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    return sorted(names);
}

class HubFixture : public ::testing::Test {
  protected:
    HubFixture() : hub(served.path()) {
        hub.addFile(modelRepo.id, "config.json", R"({"default":"tiny"})");
        hub.addFile(modelRepo.id, "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                    std::string(5000, 'w'));
        hub.addFile(modelRepo.id, "openai_whisper-tiny/TextDecoder.mlmodelc/model.json", "{}");
        hub.addFile(modelRepo.id, "distil-whisper_large/AudioEncoder.mlmodelc/weights.bin", "d");
    }

    HubApiWrapper wrapper(std::optional<std::string> token = std::nullopt) const {
        return HubApiWrapper(local.path(), std::move(token), hub.endpoint());
    }

    std::vector<std::string> listFiles(const HubApiWrapper& hubApi,
                                       std::vector<std::string> patterns) {
        return sorted(Async::blockOn([&]() -> Async::Task<std::vector<std::string>> {
            const std::string revision = "main";
            std::vector<std::string> names =
                co_await hubApi.listFiles(modelRepo, revision, patterns);
            co_return names;
        }));
    }

    fs::path snapshot(const HubApiWrapper& hubApi, std::vector<std::string> patterns,
                      HubProgressHandler progress = {}) {
        return Async::blockOn([&]() -> Async::Task<fs::path> {
            const std::string revision = "main";
            fs::path folder = co_await hubApi.snapshot(modelRepo, revision, patterns, progress);
            co_return folder;
        });
    }

    fs::path repoFolder() const { return local.path() / "models" / modelRepo.id; }

    TemporaryFolder served;
    TemporaryFolder local;
    LoopbackHub hub;
};

}  // namespace

TEST(HubRepoTest, EncodesItsTwoKeysAndDecodesBack) {
    const nlohmann::json encoded = modelRepo;
    EXPECT_EQ(encoded, (nlohmann::json{{"id", "tessaroninc/murmora-coreml"}, {"type", "models"}}));
    EXPECT_EQ(encoded.get<HubApiWrapper::Repo>(), modelRepo);

    const auto refused = {
        nlohmann::json{{"id", "a/b"}, {"type", "model"}},
        nlohmann::json{{"id", "a/b"}, {"type", "Models"}},
        nlohmann::json{{"id", "a/b"}},
        nlohmann::json{{"type", "models"}},
    };
    for (const auto& json : refused)
        EXPECT_THROW(json.get<HubApiWrapper::Repo>(), nlohmann::json::exception) << json.dump();
}

TEST(HubRepoTest, KindsDistinguishRepositoriesAndTheirLocalFolders) {
    const HubApiWrapper::Repo dataset{modelRepo.id, HubApiWrapper::RepoType::datasets};
    EXPECT_NE(dataset, modelRepo);
    EXPECT_NE(std::hash<HubApiWrapper::Repo>()(dataset),
              std::hash<HubApiWrapper::Repo>()(modelRepo));

    const HubApiWrapper hubApi(fs::path("/base"), std::string("t"), std::string("http://h"));
    EXPECT_EQ(hubApi.localRepoLocation(modelRepo),
              fs::path("/base/models/tessaroninc/murmora-coreml"));
    EXPECT_EQ(hubApi.localRepoLocation(dataset),
              fs::path("/base/datasets/tessaroninc/murmora-coreml"));
    EXPECT_EQ(HubApiWrapper::repoTypeFromRawValue("spaces"), HubApiWrapper::RepoType::spaces);
    EXPECT_EQ(HubApiWrapper::repoTypeFromRawValue("Spaces"), std::nullopt);
}

TEST(HubApiTest, TakesAbsentValuesFromTheEnvironment) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        std::optional<std::string> token;
        std::string endpoint;
        fs::path downloadBase;
    };
    const std::vector<Case> cases = {
        {{{"HF_TOKEN", "first"}, {"HUGGING_FACE_HUB_TOKEN", "second"}},
         "first",
         "https://huggingface.co",
         "/home/u/Documents/huggingface"},
        {{{"HUGGING_FACE_HUB_TOKEN", "second"}, {"HF_ENDPOINT", "http://mirror/"}},
         "second",
         "http://mirror",
         "/home/u/Documents/huggingface"},
        {{{"HF_HOME", "/srv/hub"}}, std::nullopt, "https://huggingface.co", "/srv/hub"},
    };
    const char* names[] = {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HF_ENDPOINT",
                           "HF_HOME",  "XDG_DOCUMENTS_DIR",      "HOME"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const auto& testCase : cases) {
        for (const char* name : names)
            ::unsetenv(name);
        ::setenv("HOME", "/home/u", 1);
        for (const auto& variable : testCase.environment)
            ::setenv(variable.first, variable.second, 1);
        const HubApi client;
        EXPECT_EQ(client.hfToken(), testCase.token);
        EXPECT_EQ(client.endpoint(), testCase.endpoint);
        EXPECT_EQ(client.downloadBase(), testCase.downloadBase);
        EXPECT_FALSE(client.useOfflineMode());
    }
    for (std::size_t index = 0; index < saved.size(); ++index) {
        if (saved[index])
            ::setenv(names[index], saved[index]->c_str(), 1);
        else
            ::unsetenv(names[index]);
    }
}

TEST(HubApiTest, AcceptsOnlyPlainRelativeFileNames) {
    const fs::path folder("/base/models/owner/repo");
    const std::vector<std::string> accepted = {"config.json", ".gitattributes", "a..b/c",
                                               "tiny/AudioEncoder.mlmodelc/weights/weight.bin"};
    for (const auto& name : accepted)
        EXPECT_EQ(HubApi::localFilePath(folder, name), folder / name) << name;

    const std::vector<std::string> refused = {
        "",     "/etc/passwd", "..",   ".",  "../outside", "a/../../outside",
        "a/..", "a/./b",       "a//b", "a/", "a\\..\\b",   std::string("a\0b", 3)};
    for (const auto& name : refused) {
        EXPECT_EQ(errorKind([&] { HubApi::localFilePath(folder, name); }),
                  HubClientError::Kind::unsafeFileName)
            << name;
    }
}

TEST(HubApiTest, GlobsFollowThePosixMatcherWithoutFlags) {
    struct Case {
        std::string name;
        std::vector<std::string> globs;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"tiny/AudioEncoder.mlmodelc/weights.bin", {"*tiny/*"}, true},
        {"openai_whisper-tiny/x", {"*openai*tiny/*"}, true},
        {"distil-tiny/x", {"*openai*tiny/*"}, false},
        {"Tiny/x", {"*tiny/*"}, false},
        {"a/b.json", {"?/b.json"}, true},
        {"ab/b.json", {"?/b.json"}, false},
        {"v2/x", {"v[0-9]/*"}, true},
        {"anything/at/all", {}, true},
        {"config.json", {"*.txt", "config.*"}, true},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(HubApi::matchesAny(testCase.name, testCase.globs), testCase.matches)
            << testCase.name;
}

TEST_F(HubFixture, ListsEveryFileOrTheMatchingOnesWithoutDownloading) {
    const auto hubApi = wrapper();
    EXPECT_EQ(listFiles(hubApi, {}),
              (std::vector<std::string>{"config.json",
                                        "distil-whisper_large/AudioEncoder.mlmodelc/weights.bin",
                                        "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                                        "openai_whisper-tiny/TextDecoder.mlmodelc/model.json"}));
    EXPECT_EQ(listFiles(hubApi, {"*tiny/*", "*.json"}),
              (std::vector<std::string>{"config.json",
                                        "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                                        "openai_whisper-tiny/TextDecoder.mlmodelc/model.json"}));
    EXPECT_EQ(hub.totalDownloads(), 0);
    EXPECT_FALSE(fs::exists(repoFolder()));
}

TEST_F(HubFixture, SendsTheTokenAsABearerCredential) {
    hub.requireToken("secret");
    EXPECT_EQ(errorKind([&] { listFiles(wrapper(std::string("wrong")), {}); }),
              HubClientError::Kind::authorizationRequired);
    EXPECT_EQ(listFiles(wrapper(std::string("secret")), {"config.json"}),
              std::vector<std::string>{"config.json"});
    snapshot(wrapper(std::string("secret")), {"config.json"});
    EXPECT_EQ(hub.authorizations().back(), "Bearer secret");
}

TEST_F(HubFixture, AnUnknownRepositoryIsNotFound) {
    const auto hubApi = wrapper();
    const auto kind = errorKind([&] {
        Async::blockOn([&]() -> Async::Task<std::vector<std::string>> {
            const HubApiWrapper::Repo unknown{"nobody/nothing", HubApiWrapper::RepoType::models};
            const std::string revision = "main";
            const std::vector<std::string> globs;
            std::vector<std::string> names = co_await hubApi.listFiles(unknown, revision, globs);
            co_return names;
        });
    });
    EXPECT_EQ(kind, HubClientError::Kind::resourceNotFound);
}

TEST_F(HubFixture, SnapshotFillsTheLocalFolderAndFetchesNothingTwice) {
    const auto hubApi = wrapper();
    std::vector<HubProgress> reports;
    const fs::path folder = snapshot(
        hubApi, {"*tiny/*"}, [&](const HubProgress& progress) { reports.push_back(progress); });

    EXPECT_EQ(folder, hubApi.localRepoLocation(modelRepo));
    EXPECT_EQ(folder, repoFolder());
    EXPECT_EQ(filesBelow(folder),
              (std::vector<std::string>{"openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                                        "openai_whisper-tiny/TextDecoder.mlmodelc/model.json"}));
    EXPECT_EQ(readFile(folder / "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin"),
              std::string(5000, 'w'));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), (HubProgress{2, 2}));
    EXPECT_DOUBLE_EQ(reports.front().fractionCompleted(), 0.5);

    // Again, after one file went missing: only that one comes back over the network.
    fs::remove(folder / "openai_whisper-tiny/TextDecoder.mlmodelc/model.json");
    snapshot(hubApi, {"*tiny/*"});
    EXPECT_EQ(hub.downloadCount("openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin"), 1);
    EXPECT_EQ(hub.downloadCount("openai_whisper-tiny/TextDecoder.mlmodelc/model.json"), 2);

    // A local file whose size disagrees with the listing is stale and replaced.
    TembraCore::Testing::writeFile(folder / "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin",
                                   "old");
    snapshot(hubApi, {"*tiny/*"});
    EXPECT_EQ(hub.downloadCount("openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin"), 2);
    EXPECT_EQ(readFile(folder / "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin"),
              std::string(5000, 'w'));
}

TEST_F(HubFixture, HostileListingNamesWriteNothing) {
    const std::vector<std::string> hostile = {"../../escaped.txt", "/tmp/absolute.txt",
                                              "openai_whisper-tiny\\..\\..\\x", "a//b"};
    for (const auto& name : hostile) {
        TemporaryFolder served2;
        LoopbackHub hostileHub(served2.path());
        hostileHub.addFile(modelRepo.id, "openai_whisper-tiny/ok.bin", "ok");
        hostileHub.addListedName(name, 2);
        const HubApiWrapper hubApi(local.path() / "base", std::nullopt, hostileHub.endpoint());
        EXPECT_EQ(errorKind([&] { snapshot(hubApi, {}); }), HubClientError::Kind::unsafeFileName)
            << name;
        EXPECT_EQ(hostileHub.totalDownloads(), 0) << name;
        EXPECT_EQ(filesBelow(local.path()), std::vector<std::string>{}) << name;
    }
}

TEST_F(HubFixture, ASymbolicLinkInTheLocalCopyCannotCarryADownloadOutside) {
    fs::create_directories(repoFolder());
    const fs::path outside = local.path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, repoFolder() / "openai_whisper-tiny");
    EXPECT_EQ(errorKind([&] { snapshot(wrapper(), {"*tiny/*"}); }),
              HubClientError::Kind::unsafeFileName);
    EXPECT_EQ(filesBelow(outside), std::vector<std::string>{});
}

TEST_F(HubFixture, IncompleteDownloadsLeaveNoFileBehind) {
    struct Case {
        std::function<void(LoopbackHub&)> damage;
        HubClientError::Kind kind;
    };
    const std::string path = "openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin";
    const std::vector<Case> cases = {
        // The connection drops after part of the announced length.
        {[&](LoopbackHub& server) { server.truncateBody(path, 1000); },
         HubClientError::Kind::networkError},
        // The body is whole by its own length but not the size the listing promised.
        {[&](LoopbackHub& server) { server.setListedSize(path, 6000); },
         HubClientError::Kind::incompleteDownload},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder served2;
        TemporaryFolder local2;
        LoopbackHub server(served2.path());
        server.addFile(modelRepo.id, path, std::string(5000, 'w'));
        testCase.damage(server);
        const HubApiWrapper hubApi(local2.path(), std::nullopt, server.endpoint());
        EXPECT_EQ(errorKind([&] { snapshot(hubApi, {}); }), testCase.kind);
        EXPECT_EQ(filesBelow(local2.path()), std::vector<std::string>{});
    }
}

TEST_F(HubFixture, OfflineModeAnswersFromTheLocalCopyAlone) {
    snapshot(wrapper(), {"*tiny/*"});
    const auto noNetwork = std::make_shared<NoNetwork>();
    const HubApi offline(local.path(), std::nullopt, std::string("http://127.0.0.1:9"), false, true,
                         noNetwork);
    const HubApi::Repo repo{modelRepo.id, HubApi::RepoType::models};

    const auto listed = Async::blockOn([&]() -> Async::Task<std::vector<std::string>> {
        std::vector<std::string> globs{"*Encoder*"};
        const std::string revision = "main";
        std::vector<std::string> names = co_await offline.getFilenames(repo, revision, globs);
        co_return names;
    });
    EXPECT_EQ(listed,
              std::vector<std::string>{"openai_whisper-tiny/AudioEncoder.mlmodelc/weights.bin"});

    const auto folder = Async::blockOn([&]() -> Async::Task<fs::path> {
        std::vector<std::string> globs{"*tiny/*"};
        const std::string revision = "main";
        const HubProgressHandler noProgress;
        fs::path result = co_await offline.snapshot(repo, revision, globs, noProgress);
        co_return result;
    });
    EXPECT_EQ(folder, repoFolder());

    // Files the local copy lacks cannot be had offline.
    EXPECT_EQ(errorKind([&] { offline.snapshotBlocking(repo, "main", {"*large/*"}); }),
              HubClientError::Kind::offlineModeError);
    const HubApi::Repo other{"nobody/nothing", HubApi::RepoType::models};
    EXPECT_EQ(offline.listSiblings(other, "main", {}), std::vector<HubApi::Sibling>{});
}

TEST_F(HubFixture, FileDownloadIsThePlainSnapshotOfAModelRepository) {
    const auto download = wrapper().fileDownload();
    const fs::path folder = Async::blockOn([&]() -> Async::Task<fs::path> {
        std::vector<std::string> globs{"config.json"};
        const std::string revision = "main";
        fs::path result = co_await download(modelRepo.id, revision, globs);
        co_return result;
    });
    EXPECT_EQ(folder, repoFolder());
    EXPECT_EQ(filesBelow(folder), std::vector<std::string>{"config.json"});
}

TEST_F(HubFixture, OnlyWebAddressesAreFollowed) {
    // A listing a file:// endpoint would find, were local files reachable.
    const fs::path listing = local.path() / "api/models" / modelRepo.id / "revision/main";
    fs::create_directories(listing.parent_path());
    TembraCore::Testing::writeFile(listing, R"({"siblings":[{"rfilename":"config.json"}]})");
    const HubApiWrapper hubApi(local.path() / "base", std::nullopt,
                               "file://" + local.path().string());
    EXPECT_EQ(errorKind([&] { listFiles(hubApi, {}); }), HubClientError::Kind::networkError);
}
