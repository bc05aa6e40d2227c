#include <gtest/gtest.h>

#include "TembraCore/Networking/HTTPRequest.h"

namespace TembraCore {
namespace http_request_test {

TEST(HTTPRequestMethod, WireTextRoundTripsAndIsCaseSensitive) {
    for (const auto method : allHTTPMethods)
        EXPECT_EQ(httpMethodFromRawValue(rawValue(method)), method);
    EXPECT_EQ(httpMethodFromRawValue("PATCH"), HTTPRequest::Method::patch);
    EXPECT_EQ(rawValue(HTTPRequest::Method::delete_), "DELETE");
    for (const char* text : {"patch", "get", "Post", "", "HEAD"})
        EXPECT_EQ(httpMethodFromRawValue(text), std::nullopt) << text;
}

TEST(HTTPResponse, SuccessIsExactlyTheTwoHundreds) {
    const std::pair<std::int64_t, bool> cases[] = {{199, false}, {200, true},  {299, true},
                                                   {300, false}, {404, false}, {500, false}};
    for (const auto& [status, success] : cases) {
        const HTTPResponse response{status, {}, {}};
        EXPECT_EQ(response.isSuccess(), success) << status;
    }
}

TEST(HTTPRequest, AbsentAndEmptyBodiesDiffer) {
    const HTTPRequest absent{HTTPRequest::Method::post, "http://x/", {}, std::nullopt};
    HTTPRequest empty = absent;
    empty.body = "";
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, (HTTPRequest{HTTPRequest::Method::post, "http://x/", {}, std::nullopt}));
}

TEST(HTTPRequestFormPost, EncodesEveryReservedByteAndKeepsTheUnreservedOnes) {
    const HTTPRequest single =
        HTTPRequest::formPost("https://id.example/token", {{"token", "abc"}});
    EXPECT_EQ(single.method, HTTPRequest::Method::post);
    EXPECT_EQ(single.url, "https://id.example/token");
    EXPECT_EQ(single.headers, (std::map<std::string, std::string>{
                                  {"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(single.body, "token=abc");

    EXPECT_EQ(HTTPRequest::formURLEncodedBody({{"code_verifier", "a b&c=d/\xC3\xA9"}}),
              "code_verifier=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(HTTPRequest::formURLEncodedBody({{"k", "+:%~-._"}}), "k=%2B%3A%25~-._");
    EXPECT_EQ(HTTPRequest::formURLEncodedBody({{"a", "1"}, {"b", "2"}}), "a=1&b=2");

    const HTTPRequest none = HTTPRequest::formPost("https://id.example/token", {});
    ASSERT_TRUE(none.body.has_value());
    EXPECT_EQ(*none.body, "");
}

}  // namespace http_request_test
}  // namespace TembraCore
