#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/HubResponseChecks.h"
#include "Sonarith/tests/Support/ScopedEnvironment.h"

namespace hub_response_checks_test {

using namespace Sonarith;
using Sonarith::Testing::ScopedEnvironment;

// 511 ASCII bytes, then a two-byte character whose second byte is byte 513.
std::string splitAt512(const std::string& start) {
    std::string body = start;
    body.resize(511, ' ');
    return body + "\xc3\xa9 tail";
}

TEST(HubResponseChecksTest, HTMLIsRecognisedInTheFirst512BytesOnly) {
    const struct {
        std::string body;
        bool html;
    } cases[] = {
        {" \n<!DOCTYPE HTML><html></html>", true},
        {"<?xml version=\"1.0\"?><Error/>", true},
        {"<HTML><body>rate limited</body>", true},
        {"[{\"type\":\"file\"}]", false},
        {"{\"error\":\"<html>\"}", false},
        {std::string(600, ' ') + "<html>", false},
        {"\xff\xfe<html>", false},
        {splitAt512("<html>"), true},
        {"", false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(DownloadUtils::looksLikeHTML(item.body), item.html) << item.body.substr(0, 40);
}

TEST(HubResponseChecksTest, ErrorPagesInPlaceOfAListingNameTheirBeginning) {
    const auto snippetOf = [](const std::string& body) -> std::optional<std::string> {
        try {
            DownloadUtils::rejectHTMLErrorBody(body, "folder");
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.kind(), DownloadError::Kind::htmlErrorResponse);
            EXPECT_EQ(error.path(), "folder");
            return error.detail();
        }
        return std::nullopt;
    };
    const std::string page = "<html>" + std::string(144, 'x');
    EXPECT_EQ(snippetOf("  \n" + page + "\n"), page.substr(0, 100));
    EXPECT_EQ(snippetOf("<Error>no</Error>"), "<Error>no</Error>");
    EXPECT_EQ(snippetOf(splitAt512("<html>")), "");
    EXPECT_EQ(snippetOf(splitAt512("[]")), std::nullopt);
    EXPECT_EQ(snippetOf("[{\"path\":\"a\"}]"), std::nullopt);
    EXPECT_EQ(snippetOf("{}"), std::nullopt);
    EXPECT_EQ(DownloadError::htmlErrorResponse("p", "s").what(),
              std::string("HuggingFace returned HTML instead of JSON for p (rate limit or server "
                          "issue): s"));
}

TEST(HubResponseChecksTest, RetryAfterIsSecondsOrAnHTTPDate) {
    const auto now = std::chrono::system_clock::from_time_t(1'700'000'000);  // 2023-11-14 22:13:20
    const struct {
        std::optional<std::string> value;
        std::optional<double> seconds;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"120", 120.0},
        {"-5", 0.0},
        {"1.5", 1.5},
        {"nan", 0.0},
        {" 10", std::nullopt},
        {"soon", std::nullopt},
        {"Tue, 14 Nov 2023 22:13:30 GMT", 10.0},
        {"Tue, 14 Nov 2023 22:00:00 GMT", 0.0},
        {"Tue, 14 Nov 2023 22:13:30 PST", std::nullopt},
    };
    for (const auto& item : cases) {
        TessaronCore::HubHTTPResponse response;
        response.statusCode = 503;
        if (item.value)
            response.headers.emplace_back("retry-after", *item.value);
        EXPECT_EQ(DownloadUtils::retryAfterInterval(response, now), item.seconds)
            << item.value.value_or("(none)");
    }
}

TEST(HubResponseChecksTest, TheTokenGoesOverHttpsToTheRegistryHostOnly) {
    ScopedEnvironment environment;
    environment.clear("HUGGINGFACEHUB_API_TOKEN");
    environment.set("HF_TOKEN", "");
    environment.set("HUGGING_FACE_HUB_TOKEN", "second");
    EXPECT_EQ(DownloadUtils::hubToken(), "");
    environment.clear("HF_TOKEN");
    EXPECT_EQ(DownloadUtils::hubToken(), "second");

    environment.set("REGISTRY_URL", "https://hub.example");
    const auto header = DownloadUtils::authorizationHeader("https://hub.example/api/models/a/b");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->second, "Bearer second");
    EXPECT_FALSE(DownloadUtils::authorizationHeader("https://elsewhere.example/api/models/a/b"));
    environment.set("REGISTRY_URL", "http://hub.example");
    EXPECT_FALSE(DownloadUtils::authorizationHeader("http://hub.example/api/models/a/b"));
    environment.clear("HUGGING_FACE_HUB_TOKEN");
    environment.set("REGISTRY_URL", "https://hub.example");
    EXPECT_FALSE(DownloadUtils::authorizationHeader("https://hub.example/x"));
}

}  // namespace hub_response_checks_test
