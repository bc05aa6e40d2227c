#include "TembraCore/Auth/IdentityBootstrap.h"

#include <cctype>

namespace TembraCore {

namespace identity_bootstrap_detail {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpaceOrLineBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace identity_bootstrap_detail

std::optional<UUID> parseCanonicalUUID(std::string_view text) {
    using identity_bootstrap_detail::hexValue;
    if (text.size() != 36)
        return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string upperCaseUUIDText(const UUID& uuid) {
    std::string text = uuid.text();
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

IdentityBootstrap::IdentityBootstrap(std::shared_ptr<KeychainManaging> keychain)
    : keychain_(std::move(keychain)), logger_("identity") {}

std::pair<UUID, UUID> IdentityBootstrap::bootstrap() const {
    const UUID device = reuseOrCreate(KeychainKey::deviceId());
    const UUID install = reuseOrCreate(KeychainKey::installId());
    return {device, install};
}

UUID IdentityBootstrap::reuseOrCreate(const KeychainKey& key) const {
    const std::string name = key.itemName();
    if (const auto stored = keychain_->read(key)) {
        if (const auto reused = parseCanonicalUUID(*stored)) {
            logger_.info("identity: reused key=" + name);
            return *reused;
        }
    }
    const UUID created = UUIDv7::make();
    keychain_->set(upperCaseUUIDText(created), key);
    logger_.info("identity: created key=" + name);
    return created;
}

namespace AppGroup {

std::optional<std::string> keychainAccessGroup(const std::optional<std::string>& teamPrefix) {
    using identity_bootstrap_detail::isSpaceOrLineBreak;
    if (!teamPrefix)
        return std::nullopt;
    std::string_view trimmed = *teamPrefix;
    while (!trimmed.empty() && isSpaceOrLineBreak(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && isSpaceOrLineBreak(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed) + "." + std::string(keychainGroupIdentifier);
}

}  // namespace AppGroup

}  // namespace TembraCore
