#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"

namespace TessaronCore {
namespace hub_blob_listing_test {

TEST(HubBlobListingTest, LargeFilesCarryTheirContentHashSmallOnesTheirSize) {
    TembraCore::Testing::TemporaryFolder served;
    Testing::LoopbackHub hub(served.path());
    hub.addFile("openai/whisper-base", "model.safetensors", "weights");
    hub.addFile("openai/whisper-base", "config.json", "{}");
    const HubApi api(served.path() / "unused", std::nullopt, hub.endpoint());
    const HubApi::Repo repo{"openai/whisper-base"};

    EXPECT_EQ(api.listBlobSiblings(repo, "main", {}),
              (std::vector<HubApi::BlobSibling>{
                  {"config.json", 2, std::nullopt},
                  {"model.safetensors", 7,
                   "9a129038d9a00aed0cf6a7ea059ca50a813449061ab87848cf1a13eafdf33b2c"}}));
    EXPECT_EQ(api.listBlobSiblings(repo, "main", {"*.json"}).size(), 1u);

    hub.setListedSha256("model.safetensors", "not-a-digest");
    EXPECT_THROW(api.listBlobSiblings(repo, "main", {}), HubClientError);
    EXPECT_THROW(api.listBlobSiblings(HubApi::Repo{"openai/missing"}, "main", {}), HubClientError);
}

}  // namespace hub_blob_listing_test
}  // namespace TessaronCore
