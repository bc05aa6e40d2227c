#include <gtest/gtest.h>

#include "TembraCore/Networking/URL.h"

namespace TembraCore {
namespace url_test {

TEST(URL, ParsesTheComponentsOfAnAbsoluteAddress) {
    const auto url = URL::parse("HTTPS://User:pw@Gateway.Example.COM:8443/api/v1/a%2Fb?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->userInfo(), "User:pw");
    EXPECT_EQ(url->host(), "gateway.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/api/v1/a%2Fb");
    EXPECT_EQ(url->query(), "x=1&y");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->string(), "https://User:pw@gateway.example.com:8443/api/v1/a%2Fb?x=1&y#frag");

    const auto literal = URL::parse("http://[::1]:8080");
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->host(), "[::1]");
    EXPECT_EQ(literal->port(), 8080);
    EXPECT_EQ(literal->path(), "");
}

TEST(URL, RefusesTextThatIsNoAbsoluteAddress) {
    const std::string refused[] = {
        "",
        "/v1/account",                                       // no scheme
        "relative/path",                                     // no scheme
        "1http://host/",                                     // a scheme starts with a letter
        "https://host/a b",                                  // space
        "https://host/\xC3\xA9",                             // a byte outside ASCII
        "https://host/%zz",                                  // malformed escape
        "https://host/%4",                                   // cut-off escape
        "https://host:99999/",                               // port out of range
        "https://host:8x/",                                  // port not decimal
        "https://ho st/",                                    // space in the host
        "https://[::1/",                                     // unclosed literal
        "https://host/a\r\nb",                               // line break
        "https://host/<script>",                             // characters a URI may not hold
        "https://host/" + std::string(URL::maxLength, 'a'),  // too long to be an address
    };
    for (const auto& text : refused)
        EXPECT_FALSE(URL::parse(text)) << text;
}

// The examples of RFC 3986 section 5.4 against its base address.
TEST(URL, ResolvesReferencesAsRFC3986Does) {
    const auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<std::string, std::string> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto resolved = base->resolving(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->string(), expected) << reference;
    }
    EXPECT_FALSE(base->resolving("a b"));
    EXPECT_FALSE(base->resolving("x:y:z/%"));
    EXPECT_FALSE(base->resolving("1a:b"));  // a colon in a relative path's first segment
}

TEST(URL, AnAbsolutePathReplacesTheBasePathAndTheOriginIsSchemeHostAndPort) {
    const auto base = URL::parse("https://gw.example.com/api/");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->resolving("/v1/account")->string(), "https://gw.example.com/v1/account");
    EXPECT_EQ(base->resolving("v1/account")->string(), "https://gw.example.com/api/v1/account");

    const std::pair<std::string, bool> others[] = {
        {"/v1/x", true},
        {"https://GW.example.com:443/v1", true},
        {"//other.host/x", false},
        {"http://gw.example.com/x", false},
        {"https://gw.example.com:444/x", false},
        {"https://user@gw.example.com.evil/x", false},
    };
    for (const auto& [reference, same] : others) {
        const auto resolved = base->resolving(reference);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->hasSameOrigin(*base), same) << reference;
    }
    EXPECT_FALSE(URL::parse("mailto:a")->hasSameOrigin(*URL::parse("mailto:a")));
}

TEST(URL, QueryItemsArePercentEncodedOnTheWayInAndDecodedOnTheWayOut) {
    const auto base = URL::parse("http://127.0.0.1:5555/callback?state=s1");
    ASSERT_TRUE(base);
    const URL url = base->appendingQueryItems(
        {{"code", std::string("a b+c&d=e/\xC3\xA9")}, {"flag", std::nullopt}});
    EXPECT_EQ(url.string(),
              "http://127.0.0.1:5555/callback?state=s1&code=a%20b%2Bc%26d%3De%2F%C3%A9&flag");
    const auto reparsed = URL::parse(url.string());
    ASSERT_TRUE(reparsed);
    const std::vector<URL::QueryItem> expected = {
        {"state", "s1"}, {"code", std::string("a b+c&d=e/\xC3\xA9")}, {"flag", std::nullopt}};
    EXPECT_EQ(reparsed->queryItems(), expected);
    EXPECT_EQ(URL::parse("http://h/?a=1+2&=&b=")->queryItems(),
              (std::vector<URL::QueryItem>{{"a", "1+2"}, {"", ""}, {"b", ""}}));
    EXPECT_TRUE(URL::parse("http://h/")->queryItems().empty());
    EXPECT_EQ(percentDecoded("%41%2f"), "A/");
    EXPECT_FALSE(percentDecoded("%4"));
}

}  // namespace url_test
}  // namespace TembraCore
