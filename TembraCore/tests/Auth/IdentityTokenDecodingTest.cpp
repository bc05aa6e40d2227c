#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <utility>

#include "TembraCore/Auth/DecodedIDToken.h"
#include "TembraCore/Auth/JSONWebKey.h"
#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/tests/Auth/IdentityTokenTestSupport.h"

namespace TembraCore {
namespace identity_token_decoding_test {

using identity_token_test_support::errorOf;
using identity_token_test_support::idTokenError;
using nlohmann::json;

std::string segment(const json& value) {
    return Base64URL::encode(value.dump());
}

const json header{{"alg", "RS256"}, {"kid", "k1"}};
const json claims{{"iss", "https://issuer"}, {"aud", "client"}, {"sub", "s-1"}, {"exp", 1.5e9}};

TEST(Base64URL, EncodesWithoutPaddingAndDecodesStrictly) {
    EXPECT_EQ(Base64URL::encode(std::string("\xfb\xff\xbf", 3)), "-_-_");
    EXPECT_EQ(Base64URL::encode("ab"), "YWI");
    EXPECT_EQ(Base64URL::encode(""), "");
    EXPECT_EQ(Base64URL::decode("YWI"), "ab");
    EXPECT_EQ(Base64URL::decode("YWI="), "ab");
    EXPECT_EQ(Base64URL::decode("-_-_"), std::string("\xfb\xff\xbf", 3));
    for (const char* bad : {"Y", "YWJjZ", "YW I", "YW\nI", "Y=WI", "YWI*"})
        EXPECT_EQ(Base64URL::decode(bad), std::nullopt) << bad;
}

// The vectors of RFC 4648, section 10, both ways; padding only at the end of the last group.
TEST(Base64, EncodesWithPaddingAndDecodesStrictly) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::decode(text), bytes) << text;
    }
    EXPECT_EQ(Base64::encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm 9v", "Zm9v\n", "-_-_"})
        EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
}

TEST(JSONWebKeySet, DecodesPublishedSetsAndFindsTheFirstKeyOfAnID) {
    const auto set = JSONWebKeySet::decode(
        R"({"keys":[{"kid":"a","kty":"RSA","use":"sig","n":"AQ","e":"AQAB","alg":"RS256"},)"
        R"({"kid":"a","kty":"EC"},{"kid":"b","kty":"RSA","alg":null}]})");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->keys.size(), 3u);
    EXPECT_EQ(set->key("a"), (JSONWebKey{"a", "RSA", "RS256", "AQ", "AQAB"}));
    EXPECT_EQ(set->key("b"), (JSONWebKey{"b", "RSA", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(set->key("A"), std::nullopt);
    EXPECT_EQ(JSONWebKeySet::decode(set->json()), set);
    for (const char* bad :
         {"{}", "[]", R"({"keys":{}})", R"({"keys":[{"kty":"RSA"}]})", R"({"keys":[{"kid":"a"}]})",
          R"({"keys":[{"kid":"a","kty":"RSA","n":5}]})", "not json"})
        EXPECT_EQ(JSONWebKeySet::decode(bad), std::nullopt) << bad;
}

TEST(DecodedIDToken, KeepsTheSignedTextAsReceivedAndReadsEveryClaim) {
    const json full{{"iss", "i"},
                    {"aud", json::array({"a", "b"})},
                    {"sub", "s"},
                    {"exp", 1700000000.25},
                    {"iat", 1699990000},
                    {"nonce", "n"},
                    {"at_hash", "h"},
                    {"email", "e@example.com"},
                    {"email_verified", "true"},
                    {"name", "Ada"},
                    {"azp", "a"},
                    {"other", 1}};
    // Padding in the first two segments stays in the signing input.
    std::string first = Base64URL::encode(header.dump());
    first.append((4 - first.size() % 4) % 4, '=');
    ASSERT_TRUE(first.ends_with("="));
    const std::string token = first + "." + segment(full) + "." + Base64URL::encode("sig");
    const DecodedIDToken decoded = DecodedIDToken::decode(token);
    EXPECT_EQ(decoded.signingInput, first + "." + segment(full));
    EXPECT_EQ(decoded.signature, "sig");
    EXPECT_EQ(decoded.header, (DecodedIDToken::Header{"RS256", "k1", std::nullopt}));
    const DecodedIDToken::Claims& c = decoded.claims;
    EXPECT_EQ(c.aud, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(c.exp.time_since_epoch().count(), 1700000000.25);
    EXPECT_EQ(c.iat->time_since_epoch().count(), 1699990000.0);
    EXPECT_EQ(c.nonce, "n");
    EXPECT_EQ(c.atHash, "h");
    EXPECT_EQ(c.email, "e@example.com");
    EXPECT_EQ(c.emailVerified, true);
    EXPECT_EQ(c.name, "Ada");
    EXPECT_EQ(c.azp, "a");

    // An empty signature segment decodes to empty bytes.
    EXPECT_EQ(DecodedIDToken::decode(segment(header) + "." + segment(claims) + ".").signature, "");
}

TEST(DecodedIDToken, ReadsOptionalClaimsOnlyInTheirOwnType) {
    const std::pair<json, std::optional<bool>> verified[] = {
        {true, true},    {false, false},          {"true", true},   {"false", false},
        {"TRUE", false}, {nullptr, std::nullopt}, {1, std::nullopt}};
    for (const auto& [value, expected] : verified) {
        json payload = claims;
        payload["email_verified"] = value;
        EXPECT_EQ(DecodedIDToken::Claims::parse(payload.dump()).emailVerified, expected)
            << value.dump();
    }
    json payload = claims;
    payload["iat"] = "1700000000";
    payload["nonce"] = 5;
    payload["aud"] = json::array({"client"});
    const auto parsed = DecodedIDToken::Claims::parse(payload.dump());
    EXPECT_EQ(parsed.iat, std::nullopt);
    EXPECT_EQ(parsed.nonce, std::nullopt);
    EXPECT_EQ(parsed.aud, DecodedIDToken::Claims::parse(claims.dump()).aud);
    payload["aud"] = json::array();
    EXPECT_TRUE(DecodedIDToken::Claims::parse(payload.dump()).aud.empty());
}

TEST(DecodedIDToken, RefusesEveryMalformedShapeAsOneError) {
    const auto with = [](const char* name, json value) {
        json payload = claims;
        if (value.is_discarded())
            payload.erase(name);
        else
            payload[name] = value;
        return segment(header) + "." + segment(payload) + ".c2ln";
    };
    const std::string good = segment(header) + "." + segment(claims);
    const std::vector<std::string> tokens = {
        good,
        good + ".c2ln.c2ln",
        segment(header) + "..c2ln",
        segment(header) + "." + segment(claims) + ".Y",  // length 1 modulo 4
        "e30." + segment(claims) + ".c2ln",              // header without "alg"
        segment(json{{"alg", 5}}) + "." + segment(claims) + ".c2ln",
        segment(json{{"alg", "RS256"}, {"kid", 5}}) + "." + segment(claims) + ".c2ln",
        segment(header) + "." + Base64URL::encode("[1]") + ".c2ln",
        segment(header) + "." + Base64URL::encode("\"text\"") + ".c2ln",
        with("exp", "1700000000"),
        with("exp", json::value_t::discarded),
        with("iss", 5),
        with("sub", nullptr),
        with("aud", 5),
        with("aud", json::array({"a", 1})),
        with("aud", json::value_t::discarded),
    };
    for (const std::string& token : tokens)
        EXPECT_EQ(errorOf([&] { DecodedIDToken::decode(token); }),
                  idTokenError(TembraError::IDTokenFailure::malformed))
            << token;
}

}  // namespace identity_token_decoding_test
}  // namespace TembraCore
