#include "TembraCore/Gateway/GatewaySession.h"

#include <charconv>
#include <cmath>

#include "TembraCore/Gateway/GatewayRecords.h"

namespace TembraCore {

namespace gateway_session_detail {

using Slot = KeychainKey::GatewayTokenSlot;

// Before any expiry the gateway can give, and finite so that arithmetic on it stays ordinary.
constexpr double distantPastSeconds = -62135596800.0;  // 0001-01-01T00:00:00Z

}  // namespace gateway_session_detail

GatewaySession GatewayTokenPair::session(GatewayInstant issuedAt) const {
    const std::chrono::duration<double> lifetime(static_cast<double>(expiresIn));
    return GatewaySession{accessToken, refreshToken, issuedAt + lifetime};
}

std::vector<KeychainWrite> GatewaySession::keychainWrites(const std::string& accountId) const {
    using gateway_session_detail::Slot;
    return {
        KeychainWrite{KeychainKey::gatewayToken(accountId, Slot::refresh), refreshToken},
        KeychainWrite{KeychainKey::gatewayToken(accountId, Slot::access), accessToken},
        KeychainWrite{KeychainKey::gatewayToken(accountId, Slot::expiresAt),
                      gatewayExpiryText(accessExpiresAt)},
    };
}

std::string gatewayExpiryText(GatewayInstant instant) {
    const double seconds = instant.time_since_epoch().count();
    // A fixed-notation double is at most 309 integer digits and 17 significant fraction digits
    // past the leading zeros of a tiny value; 400 bytes hold every finite value.
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    if (std::isfinite(seconds) && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::optional<GatewayInstant> parseGatewayExpiryText(std::string_view text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, seconds, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(seconds))
        return std::nullopt;
    return GatewayInstant(std::chrono::duration<double>(seconds));
}

void GatewaySessionStore::save(const GatewaySession& session, const std::string& accountId) const {
    for (const KeychainWrite& write : session.keychainWrites(accountId))
        keychain_->set(write.value, write.key);
}

std::optional<GatewaySession> GatewaySessionStore::load(const std::string& accountId) const {
    using gateway_session_detail::Slot;
    auto refresh = keychain_->read(KeychainKey::gatewayToken(accountId, Slot::refresh));
    if (!refresh || refresh->empty())
        return std::nullopt;
    auto access = keychain_->read(KeychainKey::gatewayToken(accountId, Slot::access));
    const auto expiryText = keychain_->read(KeychainKey::gatewayToken(accountId, Slot::expiresAt));
    const auto expiry = expiryText ? parseGatewayExpiryText(*expiryText) : std::nullopt;
    return GatewaySession{access.value_or(""), std::move(*refresh),
                          expiry.value_or(GatewayInstant(std::chrono::duration<double>(
                              gateway_session_detail::distantPastSeconds)))};
}

void GatewaySessionStore::clear(const std::string& accountId) const {
    using gateway_session_detail::Slot;
    keychain_->delete_(KeychainKey::gatewayToken(accountId, Slot::access));
    keychain_->delete_(KeychainKey::gatewayToken(accountId, Slot::refresh));
    keychain_->delete_(KeychainKey::gatewayToken(accountId, Slot::expiresAt));
}

}  // namespace TembraCore
