#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/HFTreeLister.h"
#include "Sonarith/Download/ModelStore.h"
#include "Sonarith/tests/Support/LoopbackRegistry.h"

namespace hf_tree_lister_test {

using namespace Sonarith;
using TessaronCore::Testing::LoopbackHubAnswer;

const std::string repoId = "Velamund/speaker-diarization-coreml";

class TreeListing : public ::testing::Test {
  protected:
    TreeListing() {
        registry.hub.addFile(repoId, "config.json", "{}");
        registry.hub.addFile(repoId, "a.mlmodelc/model.json", "{}");
        registry.hub.addFile(repoId, "a.mlmodelc/weights/w.bin", "wwww");
        registry.hub.addFile(repoId, "b.mlmodelc/model.json", "{}");
        registry.hub.addFile(repoId, "readme.md", "hello");
    }

    std::vector<RemoteFile> list(const HFTreeLister::Include& include,
                                 const std::string& path = "") {
        const auto session = registry.session();
        return HFTreeLister::listTree(repoId, path, include, [&](const std::string& url) {
            return HFTreeLister::fetchPage(url, session);
        });
    }

    DownloadError::Kind failureOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const DownloadError& error) {
            message = error.what();
            return error.kind();
        }
        ADD_FAILURE() << "no DownloadError";
        return DownloadError::Kind::invalidResponse;
    }

    Testing::LoopbackRegistry registry;
    std::string message;
};

const auto everything = [](const std::string&, bool) { return true; };

TEST_F(TreeListing, FollowsEveryPageAndEveryIncludedFolderInEntryOrder) {
    registry.hub.setTreePageSize(2);
    const auto files = list(everything);
    EXPECT_EQ(files, (std::vector<RemoteFile>{{"a.mlmodelc/model.json", 2},
                                              {"a.mlmodelc/weights/w.bin", 4},
                                              {"b.mlmodelc/model.json", 2},
                                              {"config.json", 2},
                                              {"readme.md", 5}}));
    const auto requests = registry.hub.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().path, "/api/models/" + repoId + "/tree/main");
    EXPECT_EQ(requests.front().query, "");
    EXPECT_EQ(requests.size(), 5u) << "two root pages, one each of a.mlmodelc, its weights and b";
}

TEST_F(TreeListing, ARepeatingCursorEndsTheFolderWithAWarning) {
    registry.hub.setTreePageSize(2);
    registry.hub.repeatTreeCursor();
    const auto files = list([](const std::string&, bool isDirectory) { return !isDirectory; });
    EXPECT_EQ(files, (std::vector<RemoteFile>{}));
    EXPECT_TRUE(registry.logged("HFTreeLister: Pagination cursor for repo root repeats " +
                                registry.hub.endpoint() + "/api/models/" + repoId +
                                "/tree/main; stopping after 1 page(s)."));
    EXPECT_EQ(registry.hub.requests().size(), 1u);
}

TEST_F(TreeListing, EntriesWithoutSizeOrOfAnotherTypeAndExcludedFoldersAreHandledQuietly) {
    registry.hub.addTreeEntry(repoId, "", R"({"type":"file","path":"sizeless.json"})");
    registry.hub.addTreeEntry(repoId, "", R"({"type":"symlink","path":"link"})");
    registry.hub.addTreeEntry(repoId, "", R"({"path":"untyped"})");
    const auto files = list([](const std::string& path, bool isDirectory) {
        return !isDirectory || path == "b.mlmodelc";
    });
    EXPECT_EQ(files, (std::vector<RemoteFile>{{"sizeless.json", -1},
                                              {"b.mlmodelc/model.json", 2},
                                              {"config.json", 2},
                                              {"readme.md", 5}}));
    for (const auto& request : registry.hub.requests())
        EXPECT_EQ(request.path.find("a.mlmodelc"), std::string::npos);
}

TEST_F(TreeListing, StatusesAndBodiesThatAreNoListing) {
    const std::string root = "/api/models/" + repoId + "/tree/main";
    registry.hub.queueAnswer(root, LoopbackHubAnswer{503, {}, "[]", "application/json"});
    EXPECT_EQ(failureOf([&] { list(everything); }), DownloadError::Kind::rateLimited);
    EXPECT_EQ(message,
              "Hugging Face rate limit encountered: Rate limited while listing files (HTTP 503)");
    registry.hub.queueAnswer(root + "/a.mlmodelc",
                             LoopbackHubAnswer{429, {}, "[]", "application/json"});
    EXPECT_EQ(failureOf([&] { list(everything, "a.mlmodelc"); }), DownloadError::Kind::rateLimited);
    EXPECT_NE(message.find("listing files in a.mlmodelc (HTTP 429)"), std::string::npos);

    registry.hub.queueAnswer(root,
                             LoopbackHubAnswer{404, {}, R"({"error":"no"})", "application/json"});
    EXPECT_EQ(failureOf([&] { list(everything); }), DownloadError::Kind::invalidResponse);
    registry.hub.queueAnswer(
        root, LoopbackHubAnswer{500, {}, "<html><body>oops</body></html>", "text/html"});
    EXPECT_EQ(failureOf([&] { list(everything); }), DownloadError::Kind::htmlErrorResponse);
    registry.hub.queueAnswer(root, LoopbackHubAnswer{200, {}, "[1, 2]", "application/json"});
    EXPECT_EQ(failureOf([&] { list(everything); }), DownloadError::Kind::invalidResponse);
    registry.hub.queueAnswer(root, LoopbackHubAnswer{200, {}, "not json", "application/json"});
    EXPECT_THROW(list(everything), nlohmann::json::exception);
}

TEST(NextPageTest, TheLinkWhoseRelationNamesNextIsFollowed) {
    const struct {
        std::string link;
        std::optional<std::string> next;
    } cases[] = {
        {R"(<https://h/p?c=1>; rel="prev", <https://h/p?c=3>; rel="next")", "https://h/p?c=3"},
        {R"(<https://h/p?c=2>; REL=NEXT)", "https://h/p?c=2"},
        {R"(<https://h/p?c=2>; rel="next last")", "https://h/p?c=2"},
        {R"(<https://h/p?c=2>; rel = "next")", std::nullopt},
        {R"(<https://h/p?c=2; rel="next")", std::nullopt},
        {R"(<https://h/p?c=2>; rel="prev")", std::nullopt},
        {R"(<file:///etc/passwd>; rel="next")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& item : cases) {
        TessaronCore::HubHTTPResponse response;
        response.headers.emplace_back("Link", item.link);
        EXPECT_EQ(HFTreeLister::nextPageURL(response), item.next) << item.link;
    }
    EXPECT_EQ(HFTreeLister::nextPageURL(TessaronCore::HubHTTPResponse{}), std::nullopt);
}

TEST(ListingIncludeRuleTest, BundlesOfTheRequiredSetAndTopLevelMetadataOnly) {
    const std::vector<std::string> patterns{"pyannote_segmentation.mlmodelc/",
                                            "wespeaker_v2.mlmodelc/"};
    const std::optional<std::string> none;
    const std::optional<std::string> sub = "models";
    const std::vector<std::string> subPatterns{"models/x.mlmodelc/"};
    const struct {
        std::string path;
        bool isDirectory;
        std::optional<std::string> subPath;
        const std::vector<std::string>* patterns;
        bool included;
    } cases[] = {
        {"pyannote_segmentation.mlmodelc/model.json", false, none, &patterns, true},
        {"wespeaker_v2.mlmodelc/weights/weight.bin", false, none, &patterns, true},
        {"config.json", false, none, &patterns, true},
        {"notes.txt", false, none, &patterns, true},
        {"other.mlmodelc/model.json", false, none, &patterns, true},
        {"other.mlmodelc/weights.bin", false, none, &patterns, false},
        {"weights.bin", false, none, &patterns, false},
        {"pyannote_segmentation.mlmodelc", true, none, &patterns, true},
        {"wespeaker_v2.mlmodelc/weights", true, none, &patterns, true},
        {"other.mlmodelc", true, none, &patterns, false},
        {"models", true, sub, &subPatterns, true},
        {"models/y.mlmodelc", true, sub, &subPatterns, true},
        {"elsewhere", true, sub, &subPatterns, false},
        {"models/y.mlmodelc/weights.bin", false, sub, &subPatterns, true},
        {"models/y.mlmodelc/data.dat", false, sub, &subPatterns, false},
        {"models/x.mlmodelc/data.dat", false, sub, &subPatterns, true},
        {"config.json", false, sub, &subPatterns, false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(DownloadUtils::shouldIncludeListedPath(item.path, item.isDirectory, item.subPath,
                                                         *item.patterns),
                  item.included)
            << item.path << (item.subPath ? " below " + *item.subPath : "");
}

}  // namespace hf_tree_lister_test
