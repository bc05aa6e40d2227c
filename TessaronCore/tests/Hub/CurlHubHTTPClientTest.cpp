#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Hub/CurlHubHTTPClient.h"
#include "TessaronCore/Hub/HubClientError.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"

using namespace TessaronCore;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::Testing::LoopbackHub;

namespace curl_hub_http_client_test {

const std::string repoId = "owner/repo";
const std::string content = "0123456789abcdefghij";

class CurlStreamFixture : public ::testing::Test {
  protected:
    CurlStreamFixture() : hub(served.path()) { hub.addFile(repoId, "dir/file.bin", content); }

    std::string fileURL() const {
        return hub.endpoint() + "/" + repoId + "/resolve/main/dir/file.bin";
    }

    TemporaryFolder served;
    LoopbackHub hub;
    CurlHubHTTPClient client;
};


TEST_F(CurlStreamFixture, StreamHandsOverTheResponseHeadBeforeItsBody) {
    std::vector<std::string> events;
    std::string body;
    HubHTTPStreamHandler handler;
    handler.onResponse = [&](const HubHTTPResponse& head) {
        events.push_back("response " + std::to_string(head.statusCode) + " " +
                         head.header("content-range").value_or("-"));
        return true;
    };
    handler.onData = [&](const char* data, std::size_t length) {
        if (events.back() != "data")
            events.push_back("data");
        body.append(data, length);
        return true;
    };
    const HubHTTPResponse response =
        client.stream(HubHTTPRequest{fileURL(), {{"Range", "bytes=5-"}}, {}, {}}, handler);

    EXPECT_EQ(events, (std::vector<std::string>{"response 206 bytes 5-19/20", "data"}));
    EXPECT_EQ(body, content.substr(5));
    EXPECT_EQ(response.statusCode, 206);
    EXPECT_TRUE(response.header("ETAG").has_value());
    EXPECT_TRUE(response.body.empty());
}

TEST_F(CurlStreamFixture, AReceiverThatDeclinesTheBodyEndsTheTransferQuietlyAndOneThatFailsThrows) {
    HubHTTPStreamHandler declining;
    int chunks = 0;
    declining.onResponse = [](const HubHTTPResponse&) { return false; };
    declining.onData = [&](const char*, std::size_t) { return ++chunks > 0; };
    EXPECT_EQ(client.stream(HubHTTPRequest{fileURL(), {}, {}, {}}, declining).statusCode, 200);
    EXPECT_EQ(chunks, 0);

    HubHTTPStreamHandler failing;
    failing.onData = [](const char*, std::size_t) { return false; };
    try {
        client.stream(HubHTTPRequest{fileURL(), {}, {}, {}}, failing);
        ADD_FAILURE() << "a failing receiver must end the transfer with an error";
    } catch (const HubClientError& error) {
        EXPECT_EQ(error.kind(), HubClientError::Kind::networkError);
    }
}

TEST_F(CurlStreamFixture, AnEmptyBodyStillReachesTheResponseHandler) {
    hub.addFile(repoId, "empty.txt", "");
    int responses = 0;
    HubHTTPStreamHandler handler;
    handler.onResponse = [&](const HubHTTPResponse& head) {
        ++responses;
        return head.statusCode == 200;
    };
    client.stream(
        HubHTTPRequest{hub.endpoint() + "/" + repoId + "/resolve/main/empty.txt", {}, {}, {}},
        handler);
    EXPECT_EQ(responses, 1);
}

TEST_F(CurlStreamFixture, TheBearerCredentialNeverFollowsARedirectToAnotherHost) {
    hub.redirectDownloadsTo("localhost");
    std::string body;
    HubHTTPStreamHandler handler;
    handler.onData = [&](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
    };
    const HubHTTPResponse response = client.stream(
        HubHTTPRequest{fileURL(), {{"Authorization", "Bearer secret"}}, {}, {}}, handler);

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(body, content);
    const auto requests = hub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].authorization, "Bearer secret");
    EXPECT_EQ(requests[1].host.rfind("localhost", 0), 0u);
    EXPECT_EQ(requests[1].authorization, "");
}

TEST_F(CurlStreamFixture, ListingAnswersCarryTheirHeaders) {
    hub.setTreePageSize(1);
    hub.addFile(repoId, "other.txt", "x");
    const HubHTTPResponse page = client.get(
        HubHTTPRequest{hub.endpoint() + "/api/models/" + repoId + "/tree/main", {}, {}, {}});
    EXPECT_EQ(page.statusCode, 200);
    EXPECT_EQ(page.header("link").value_or(""), "<" + hub.endpoint() + "/api/models/" + repoId +
                                                    "/tree/main?cursor=1>; rel=\"next\"");
    EXPECT_EQ(page.header("Content-Type").value_or(""), "application/json");
    EXPECT_FALSE(page.header("Retry-After").has_value());
}

}  // namespace curl_hub_http_client_test
