#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Gateway/GatewayRequestBody.h"

namespace TembraCore {

struct GatewaySession;

// The records in which the gateway's account and authentication answers arrive. Each decoder reads
// keys exactly as named, ignores unknown keys, counts null as absent where a key is optional, and
// gives no value at all for a missing required key, a wrong JSON type or a body that is not a JSON
// object. An unknown consent word reads as `unset`, never as a failure.

// The account as the gateway reports it.
struct GatewayAccountView {
    enum class MarketingConsent { granted, denied, unset };
    enum class AdMeasurementConsent { granted, denied, unset };

    struct Identity {
        std::string provider;  // the gateway's spelling, e.g. "apple"

        bool operator==(const Identity&) const = default;
        static std::optional<Identity> decode(std::string_view json);
    };

    std::string id;
    std::string email;
    bool emailVerified = false;
    std::optional<std::string> displayName;
    std::vector<Identity> identities;  // in the gateway's order
    bool hasPassword = false;
    MarketingConsent marketingConsent = MarketingConsent::unset;
    AdMeasurementConsent adMeasurementConsent = AdMeasurementConsent::unset;

    bool operator==(const GatewayAccountView&) const = default;
    static std::optional<GatewayAccountView> decode(std::string_view json);
};

std::string_view rawValue(GatewayAccountView::MarketingConsent consent);
std::string_view rawValue(GatewayAccountView::AdMeasurementConsent consent);
// Exact, case-sensitive match of "granted", "denied" or "unset".
std::optional<GatewayAccountView::MarketingConsent> marketingConsentFromRawValue(
    std::string_view text);
std::optional<GatewayAccountView::AdMeasurementConsent> adMeasurementConsentFromRawValue(
    std::string_view text);

// The gateway's access and refresh tokens. Never logged.
struct GatewayTokenPair {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;  // seconds of access from the moment the answer arrives

    bool operator==(const GatewayTokenPair&) const = default;
    static std::optional<GatewayTokenPair> decode(std::string_view json);

    // The session of this pair received at `issuedAt` (seconds since 1970): its access token
    // expires `expiresIn` seconds later, with no leeway. Defined with GatewaySession.
    GatewaySession session(std::chrono::sys_time<std::chrono::duration<double>> issuedAt) const;
};

// Where the user is, as sent at sign-up and identity-provider sign-in.
struct GatewayRegionSignal {
    std::optional<std::string> localeRegion;  // region of the user's locale, e.g. "DE"
    std::optional<std::string> timezone;      // zone identifier, e.g. "Europe/Berlin"

    bool operator==(const GatewayRegionSignal&) const = default;

    // From a locale identifier ("de_DE", "en-GB", "fr") and a time-zone identifier: the region is
    // the locale's, absent when the locale names none.
    static GatewayRegionSignal make(std::string_view localeIdentifier, std::string timeZone);

    GatewayRequestBody body() const;
};

struct GatewayMarketingView {
    GatewayAccountView::MarketingConsent consent = GatewayAccountView::MarketingConsent::unset;
    std::optional<std::string> updatedAt;  // the gateway's text, not parsed

    bool operator==(const GatewayMarketingView&) const = default;
    static std::optional<GatewayMarketingView> decode(std::string_view json);
};

struct GatewayAdMeasurementView {
    GatewayAccountView::AdMeasurementConsent consent =
        GatewayAccountView::AdMeasurementConsent::unset;
    std::optional<std::string> updatedAt;  // the gateway's text, not parsed
    bool applicable = true;

    bool operator==(const GatewayAdMeasurementView&) const = default;
    static std::optional<GatewayAdMeasurementView> decode(std::string_view json);
};

// The answer of e-mail sign-up, e-mail sign-in and password-reset confirmation.
struct GatewayAuthEnvelope {
    GatewayAccountView account;
    GatewayTokenPair tokens;

    bool operator==(const GatewayAuthEnvelope&) const = default;
    static std::optional<GatewayAuthEnvelope> decode(std::string_view json);
};

// The answer of an identity-provider sign-in.
struct GatewayIdPEnvelope {
    GatewayAccountView account;
    GatewayTokenPair tokens;
    bool created = false;  // this sign-in created the account on the gateway

    bool operator==(const GatewayIdPEnvelope&) const = default;
    static std::optional<GatewayIdPEnvelope> decode(std::string_view json);
};

// What a caller fills for a sign-in with an identity provider.
struct GatewayIdPSignInRequest {
    std::string provider;  // e.g. "apple"
    std::string idToken;
    std::optional<std::string> rawNonce;
    std::optional<std::string> authorizationCode;
    std::optional<GatewayRegionSignal> regionSignal;
    std::optional<std::string> signupChannel;        // the build's distribution channel
    std::optional<std::string> adMeasurementNotice;  // the ad-measurement disclosure text

    bool operator==(const GatewayIdPSignInRequest&) const = default;
};

}  // namespace TembraCore
