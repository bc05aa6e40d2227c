#pragma once

// The formats of the gateway's three summary endpoints: "v1/session", "v1/summaries" and
// "v1/usage", and the error body every one of them returns on failure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// Who is calling.
struct ProxyClientDescriptor {
    enum class Platform { macos, ios };

    Platform platform = Platform::macos;
    std::string appVersion = "0";  // marketing version
    std::int64_t buildNumber = 0;

    bool operator==(const ProxyClientDescriptor&) const = default;
};

std::string_view rawValue(ProxyClientDescriptor::Platform platform);

// An optional device attestation carried in the session request.
struct ProxyAttestation {
    std::string keyId;
    std::string assertion;

    bool operator==(const ProxyAttestation&) const = default;
};

// The account credential exchanged for a gateway token; its one kind is the identity credential.
struct ProxySessionCredential {
    std::string accessToken;  // the account's access token for the product's server: never logged

    bool operator==(const ProxySessionCredential&) const = default;
};

struct ProxyErrorEnvelope {
    enum class Code {
        payloadTooLarge,
        upgradeRequired,
        quotaExhausted,
        upstreamRateLimited,
        upstreamError,
        unauthorized,
        validationFailed,
        rateLimited,
        internalError,
        unrecognized,
    };

    Code code = Code::unrecognized;
    std::int64_t httpStatus = 0;
    std::optional<std::int64_t> resetsAtMs;  // milliseconds since 1970-01-01T00:00:00Z
    std::optional<std::int64_t> retryAfterSeconds;
    std::optional<std::int64_t> minimumBuild;

    bool operator==(const ProxyErrorEnvelope&) const = default;
};

std::string_view rawValue(ProxyErrorEnvelope::Code code);
// Exact, case-sensitive match.
std::optional<ProxyErrorEnvelope::Code> proxyErrorCodeFromRawValue(std::string_view text);
// How the summary service reports a refused summary call; the session maps on its own.
SummaryGenerationError generationError(ProxyErrorEnvelope::Code code);

struct ProxySessionResponse {
    std::string gatewayToken;  // never logged
    std::int64_t expiresInSeconds = 0;
};

struct ProxySummariesResponse {
    std::string content;
    std::string finishReason;
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    double costUsd = 0;  // US dollars, as the gateway books the call
};

struct ProxyUsageResponse {
    double quotaUsd = 0;      // US dollars
    double usedUsd = 0;       // US dollars
    double remainingUsd = 0;  // US dollars
    std::string resetsAt;     // RFC 3339 date-time text, as sent
};

namespace ProxyWire {

// Never fails: a body that is not the error body gives `unrecognized` and the header's wait.
ProxyErrorEnvelope decodeError(std::int64_t status,
                               const std::map<std::string, std::string>& headers,
                               std::string_view body);
// An RFC 3339 date-time ("Z" or a numeric offset, with or without fractional seconds) as whole
// milliseconds since 1970, rounded down; nothing for any other text.
std::optional<std::int64_t> epochMilliseconds(std::string_view iso8601);

// Compact JSON; "attestation" is always written, null when there is none.
std::string encodeSessionRequest(const ProxySessionCredential& credential,
                                 const ProxyClientDescriptor& client,
                                 const std::optional<ProxyAttestation>& attestation);
// Compact JSON; "correction" is always written, null on a first ask.
std::string encodeSummariesRequest(const std::string& system, const std::string& user,
                                   const std::optional<std::string>& correction,
                                   SummaryChunk::Role role, const std::string& modelHint,
                                   std::int64_t maxOutputTokens);
// "single_pass", "map", "reduce", "overview".
std::string_view wireName(SummaryChunk::Role role);

std::optional<ProxySessionResponse> decodeSessionResponse(std::string_view body);
std::optional<ProxySummariesResponse> decodeSummariesResponse(std::string_view body);
std::optional<ProxyUsageResponse> decodeUsageResponse(std::string_view body);

}  // namespace ProxyWire

}  // namespace TembraCore
