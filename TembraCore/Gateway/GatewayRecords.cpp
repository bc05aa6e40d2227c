#include "TembraCore/Gateway/GatewayRecords.h"

#include <unicode/locid.h>

#include "TembraCore/Gateway/GatewayEnvelopes.h"
#include "TembraCore/Gateway/GatewayJSON.h"

namespace TembraCore {

namespace gateway_records_detail {

using gateway_json::Json;

template <class Consent>
Consent readConsent(const Json& object, const char* key) {
    const auto text = gateway_json::optionalString(object, key);
    if (!text)
        return Consent::unset;
    if (*text == "granted")
        return Consent::granted;
    if (*text == "denied")
        return Consent::denied;
    return Consent::unset;
}

GatewayAccountView::Identity readIdentity(const Json& object) {
    if (!object.is_object())
        throw gateway_json::Unreadable{};
    return {gateway_json::requiredString(object, "provider")};
}

GatewayAccountView readAccount(const Json& object) {
    using namespace gateway_json;
    GatewayAccountView account;
    account.id = requiredString(object, "id");
    account.email = requiredString(object, "email");
    account.emailVerified = requiredBool(object, "emailVerified");
    account.displayName = optionalString(object, "displayName");
    if (const Json* identities = member(object, "identities")) {
        if (!identities->is_array())
            throw Unreadable{};
        for (const Json& identity : *identities)
            account.identities.push_back(readIdentity(identity));
    }
    account.hasPassword = requiredBool(object, "hasPassword");
    account.marketingConsent =
        readConsent<GatewayAccountView::MarketingConsent>(object, "marketingConsent");
    account.adMeasurementConsent =
        readConsent<GatewayAccountView::AdMeasurementConsent>(object, "adMeasurementConsent");
    return account;
}

GatewayTokenPair readTokens(const Json& object) {
    using namespace gateway_json;
    return {requiredString(object, "accessToken"), requiredString(object, "refreshToken"),
            requiredInteger(object, "expiresIn")};
}

template <class Consent>
std::string_view consentWord(Consent consent) {
    switch (consent) {
        case Consent::granted:
            return "granted";
        case Consent::denied:
            return "denied";
        case Consent::unset:
            return "unset";
    }
    return "unset";
}

template <class Consent>
std::optional<Consent> consentFromWord(std::string_view text) {
    for (const auto consent : {Consent::granted, Consent::denied, Consent::unset})
        if (consentWord(consent) == text)
            return consent;
    return std::nullopt;
}

}  // namespace gateway_records_detail

std::string_view rawValue(GatewayAccountView::MarketingConsent consent) {
    return gateway_records_detail::consentWord(consent);
}

std::string_view rawValue(GatewayAccountView::AdMeasurementConsent consent) {
    return gateway_records_detail::consentWord(consent);
}

std::optional<GatewayAccountView::MarketingConsent> marketingConsentFromRawValue(
    std::string_view text) {
    return gateway_records_detail::consentFromWord<GatewayAccountView::MarketingConsent>(text);
}

std::optional<GatewayAccountView::AdMeasurementConsent> adMeasurementConsentFromRawValue(
    std::string_view text) {
    return gateway_records_detail::consentFromWord<GatewayAccountView::AdMeasurementConsent>(text);
}

std::optional<GatewayAccountView::Identity> GatewayAccountView::Identity::decode(
    std::string_view json) {
    return gateway_json::decodeBody(json, gateway_records_detail::readIdentity);
}

std::optional<GatewayAccountView> GatewayAccountView::decode(std::string_view json) {
    return gateway_json::decodeBody(json, gateway_records_detail::readAccount);
}

std::optional<GatewayTokenPair> GatewayTokenPair::decode(std::string_view json) {
    return gateway_json::decodeBody(json, gateway_records_detail::readTokens);
}

GatewayRegionSignal GatewayRegionSignal::make(std::string_view localeIdentifier,
                                              std::string timeZone) {
    const std::string identifier(localeIdentifier);
    const icu::Locale locale = identifier.find('-') != std::string::npos
                                   ? [&] {
                                         UErrorCode status = U_ZERO_ERROR;
                                         icu::Locale tagged =
                                             icu::Locale::forLanguageTag(identifier, status);
                                         return U_SUCCESS(status) ? tagged : icu::Locale("");
                                     }()
                                   : icu::Locale(identifier.c_str());
    GatewayRegionSignal signal;
    const std::string region = locale.getCountry();
    if (!region.empty())
        signal.localeRegion = region;
    signal.timezone = std::move(timeZone);
    return signal;
}

GatewayRequestBody GatewayRegionSignal::body() const {
    GatewayRequestBody body;
    body.set("localeRegion", localeRegion).set("timezone", timezone);
    return body;
}

std::optional<GatewayMarketingView> GatewayMarketingView::decode(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return GatewayMarketingView{
            gateway_records_detail::readConsent<GatewayAccountView::MarketingConsent>(object,
                                                                                      "consent"),
            gateway_json::optionalString(object, "updatedAt")};
    });
}

std::optional<GatewayAdMeasurementView> GatewayAdMeasurementView::decode(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return GatewayAdMeasurementView{
            gateway_records_detail::readConsent<GatewayAccountView::AdMeasurementConsent>(
                object, "consent"),
            gateway_json::optionalString(object, "updatedAt"),
            gateway_json::optionalBool(object, "applicable").value_or(true)};
    });
}

std::optional<GatewayAuthEnvelope> GatewayAuthEnvelope::decode(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        using namespace gateway_records_detail;
        return GatewayAuthEnvelope{readAccount(gateway_json::requiredObject(object, "account")),
                                   readTokens(gateway_json::requiredObject(object, "tokens"))};
    });
}

std::optional<GatewayIdPEnvelope> GatewayIdPEnvelope::decode(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        using namespace gateway_records_detail;
        return GatewayIdPEnvelope{readAccount(gateway_json::requiredObject(object, "account")),
                                  readTokens(gateway_json::requiredObject(object, "tokens")),
                                  gateway_json::requiredBool(object, "created")};
    });
}

namespace gateway_envelopes {

std::optional<GatewayTokenPair> decodeTokens(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return gateway_records_detail::readTokens(gateway_json::requiredObject(object, "tokens"));
    });
}

std::optional<GatewayAccountView> decodeAccount(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return gateway_records_detail::readAccount(gateway_json::requiredObject(object, "account"));
    });
}

std::optional<std::string> decodeReauthToken(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return gateway_json::requiredString(object, "reauthToken");
    });
}

std::optional<std::optional<std::string>> decodeHandoff(std::string_view json) {
    return gateway_json::decodeBody(json, [](const gateway_json::Json& object) {
        return gateway_json::optionalString(object, "url");
    });
}

}  // namespace gateway_envelopes

}  // namespace TembraCore
