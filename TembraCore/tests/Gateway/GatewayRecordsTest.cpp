#include <gtest/gtest.h>

#include "TembraCore/Gateway/GatewayRecords.h"

namespace TembraCore {
namespace gateway_records_test {

using Marketing = GatewayAccountView::MarketingConsent;
using AdMeasurement = GatewayAccountView::AdMeasurementConsent;

constexpr const char* minimalAccount =
    R"({"id":"acct-1","email":"ada@example.com","emailVerified":false,"hasPassword":true})";

TEST(GatewayRecords, AnAccountWithOnlyItsRequiredKeysReadsWithDefaults) {
    const auto account = GatewayAccountView::decode(minimalAccount);
    ASSERT_TRUE(account);
    const GatewayAccountView expected{
        "acct-1",         "ada@example.com",   false, std::nullopt, {}, true,
        Marketing::unset, AdMeasurement::unset};
    EXPECT_EQ(*account, expected);

    const auto full = GatewayAccountView::decode(
        R"({"id":"a","email":"e@x.io","emailVerified":true,"displayName":"Ada","identities":[{"provider":"apple","extra":1},{"provider":"google"}],"hasPassword":false,"marketingConsent":"granted","adMeasurementConsent":"denied","unknown":{"nested":[1,2]}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->displayName, "Ada");
    EXPECT_EQ(full->identities, (std::vector<GatewayAccountView::Identity>{{"apple"}, {"google"}}));
    EXPECT_EQ(full->marketingConsent, Marketing::granted);
    EXPECT_EQ(full->adMeasurementConsent, AdMeasurement::denied);
}

TEST(GatewayRecords, ConsentWordsOutsideTheThreeReadAsUnset) {
    const std::pair<std::string, Marketing> cases[] = {
        {R"("granted")", Marketing::granted}, {R"("denied")", Marketing::denied},
        {R"("unset")", Marketing::unset},     {R"("GRANTED")", Marketing::unset},
        {R"("maybe")", Marketing::unset},     {"null", Marketing::unset},
    };
    for (const auto& [word, expected] : cases) {
        const std::string body =
            R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"marketingConsent":)" +
            word + "}";
        const auto account = GatewayAccountView::decode(body);
        ASSERT_TRUE(account) << word;
        EXPECT_EQ(account->marketingConsent, expected) << word;
    }
    EXPECT_EQ(marketingConsentFromRawValue("denied"), Marketing::denied);
    EXPECT_FALSE(adMeasurementConsentFromRawValue("Denied"));
    EXPECT_EQ(rawValue(AdMeasurement::granted), "granted");
}

TEST(GatewayRecords, AMissingRequiredKeyOrAWrongTypeMakesTheWholeRecordUnreadable) {
    const std::string unreadable[] = {
        R"({"id":"a","email":"e","emailVerified":true})",                       // no hasPassword
        R"({"id":"a","email":"e","emailVerified":"true","hasPassword":true})",  // string flag
        R"({"id":7,"email":"e","emailVerified":true,"hasPassword":true})",      // numeric id
        R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"identities":[{}]})",
        R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"identities":{}})",
        R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"displayName":3})",
        R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"marketingConsent":1})",
        R"(["not an object"])",
        "not json",
        "",
    };
    for (const auto& body : unreadable)
        EXPECT_FALSE(GatewayAccountView::decode(body)) << body;
    EXPECT_TRUE(GatewayAccountView::decode(
        R"({"id":"a","email":"e","emailVerified":true,"hasPassword":true,"identities":null,"displayName":null})"));
}

TEST(GatewayRecords, TokenPairsAndEnvelopesNeedEveryKey) {
    EXPECT_EQ(
        GatewayTokenPair::decode(R"({"accessToken":"a","refreshToken":"r","expiresIn":3600})"),
        (GatewayTokenPair{"a", "r", 3600}));
    EXPECT_EQ(GatewayTokenPair::decode(R"({"accessToken":"a","refreshToken":"r","expiresIn":-5})")
                  ->expiresIn,
              -5);
    EXPECT_FALSE(GatewayTokenPair::decode(R"({"accessToken":"a","expiresIn":3600})"));
    EXPECT_FALSE(
        GatewayTokenPair::decode(R"({"accessToken":"a","refreshToken":"r","expiresIn":"60"})"));
    EXPECT_FALSE(GatewayTokenPair::decode(
        R"({"accessToken":"a","refreshToken":"r","expiresIn":18446744073709551615})"));

    const std::string tokens = R"({"accessToken":"a","refreshToken":"r","expiresIn":60})";
    const std::string auth =
        R"({"account":)" + std::string(minimalAccount) + R"(,"tokens":)" + tokens;
    const auto envelope = GatewayAuthEnvelope::decode(auth + "}");
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->account.id, "acct-1");
    EXPECT_EQ(envelope->tokens, (GatewayTokenPair{"a", "r", 60}));
    EXPECT_FALSE(GatewayAuthEnvelope::decode(R"({"tokens":)" + tokens + "}"));

    const auto created = GatewayIdPEnvelope::decode(auth + R"(,"created":true})");
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->created);
    EXPECT_FALSE(GatewayIdPEnvelope::decode(auth + "}"));
    // An identity without its provider spoils the account and the envelope around it.
    EXPECT_FALSE(GatewayAuthEnvelope::decode(
        R"({"account":{"id":"a","email":"e","emailVerified":true,"hasPassword":true,"identities":[{"name":"apple"}]},"tokens":)" +
        tokens + "}"));
}

TEST(GatewayRecords, ConsentViewsHaveNoRequiredKey) {
    EXPECT_EQ(GatewayAdMeasurementView::decode("{}"),
              (GatewayAdMeasurementView{AdMeasurement::unset, std::nullopt, true}));
    EXPECT_EQ(GatewayAdMeasurementView::decode(
                  R"({"consent":"granted","updatedAt":"yesterday, roughly","applicable":false})"),
              (GatewayAdMeasurementView{AdMeasurement::granted, "yesterday, roughly", false}));
    EXPECT_EQ(GatewayAdMeasurementView::decode(R"({"applicable":null})")->applicable, true);
    EXPECT_FALSE(GatewayAdMeasurementView::decode(R"({"applicable":"no"})"));
    EXPECT_FALSE(GatewayAdMeasurementView::decode("[]"));
    EXPECT_EQ(
        GatewayMarketingView::decode(R"({"consent":"denied","updatedAt":"2026-03-01T10:00:00Z"})"),
        (GatewayMarketingView{Marketing::denied, "2026-03-01T10:00:00Z"}));
    EXPECT_FALSE(GatewayMarketingView::decode(R"({"updatedAt":12})"));
}

TEST(GatewayRecords, RegionSignalLeavesAbsentMembersOut) {
    const std::pair<std::string, GatewayRegionSignal> cases[] = {
        {"de_DE", {"DE", "Europe/Berlin"}},
        {"en-GB", {"GB", "Europe/Berlin"}},
        {"fr", {std::nullopt, "Europe/Berlin"}},
        {"", {std::nullopt, "Europe/Berlin"}},
    };
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(GatewayRegionSignal::make(locale, "Europe/Berlin"), expected) << locale;
    EXPECT_EQ(GatewayRegionSignal::make("fr", "Europe/Paris").body().encoded(),
              R"({"timezone":"Europe/Paris"})");
    EXPECT_EQ(GatewayRegionSignal::make("fr_CA", "America/Toronto").body().encoded(),
              R"({"localeRegion":"CA","timezone":"America/Toronto"})");
}

TEST(GatewayRequestBody, WritesMembersInOrderAndRefusesTextThatIsNotUTF8) {
    GatewayRequestBody body;
    body.set("email", "ada@example.com")
        .set("rawNonce", std::optional<std::string>())
        .set("displayName", std::optional<std::string>("Ada \xC3\xA9"))
        .set("regionSignal", GatewayRequestBody().set("timezone", "UTC"))
        .set("email", "grace@example.com");
    EXPECT_EQ(body.encoded(),
              "{\"email\":\"grace@example.com\",\"displayName\":\"Ada \xC3\xA9\","
              "\"regionSignal\":{\"timezone\":\"UTC\"}}");
    EXPECT_EQ(GatewayRequestBody().encoded(), "{}");
    GatewayRequestBody broken;
    broken.set("password", "pa\xFFss");
    EXPECT_THROW(broken.encoded(), GatewayBodyEncodingError);
}

}  // namespace gateway_records_test
}  // namespace TembraCore
