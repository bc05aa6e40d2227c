#include "TembraCore/Auth/KeychainManaging.h"

#include <array>

namespace TembraCore {

namespace keychain_key_detail {

constexpr std::array<std::string_view, 4> googleSlotNames = {"refresh", "access", "id",
                                                             "expiresAt"};
constexpr std::array<std::string_view, 3> gatewaySlotNames = {"access", "refresh", "expiresAt"};
constexpr std::string_view prefix = "ai.tembra.shared.";

std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(name.substr(start));
            return parts;
        }
        parts.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
}

// The first `count` characters (code points, so a subject is never cut inside a character).
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace keychain_key_detail

std::string KeychainKey::itemName() const {
    using keychain_key_detail::prefix;
    const std::string base(prefix);
    switch (kind_) {
        case Kind::googleToken:
            return base + "auth.google." + payload_ + ".token." +
                   std::string(rawValue(static_cast<GoogleTokenSlot>(slot_)));
        case Kind::gatewayToken:
            return base + "auth.gateway." + payload_ + ".token." +
                   std::string(rawValue(static_cast<GatewayTokenSlot>(slot_)));
        case Kind::appleIDToken:
            return base + "auth.apple." + payload_ + ".token.id";
        case Kind::appleCredentialUser:
            return base + "auth.apple." + payload_ + ".credential_user";
        case Kind::test:
            return base + "test." + payload_;
        case Kind::deviceId:
            return base + "device_id";
        case Kind::installId:
            return base + "install_id";
        case Kind::openaiApiKey:
            return base + "openai_api_key";
        case Kind::geminiApiKey:
            return base + "gemini_api_key";
    }
    return base;
}

std::string KeychainKey::redactedItemName(std::string_view itemName) {
    const auto parts = keychain_key_detail::components(itemName);
    if (parts.size() <= 6 || parts[3] != "auth")
        return std::string(itemName);
    // "ai", the product word, "shared", "auth" and the provider come before the subject; the
    // subject may itself hold dots.
    constexpr std::size_t subjectStart = 5;
    const std::size_t subjectEnd =
        parts.back() == "credential_user" ? parts.size() - 1 : parts.size() - 2;
    if (subjectEnd <= subjectStart)
        return std::string(itemName);
    std::string subject;
    for (std::size_t i = subjectStart; i < subjectEnd; ++i) {
        if (i > subjectStart)
            subject += '.';
        subject += parts[i];
    }
    std::string redacted;
    for (std::size_t i = 0; i < subjectStart; ++i)
        redacted += std::string(parts[i]) + ".";
    redacted += keychain_key_detail::firstCharacters(subject, 4) + "\u2026";
    for (std::size_t i = subjectEnd; i < parts.size(); ++i)
        redacted += "." + std::string(parts[i]);
    return redacted;
}

const std::vector<KeychainKey::GoogleTokenSlot>& allGoogleTokenSlots() {
    using Slot = KeychainKey::GoogleTokenSlot;
    static const std::vector<Slot> all = {Slot::refresh, Slot::access, Slot::id, Slot::expiresAt};
    return all;
}

const std::vector<KeychainKey::GatewayTokenSlot>& allGatewayTokenSlots() {
    using Slot = KeychainKey::GatewayTokenSlot;
    static const std::vector<Slot> all = {Slot::access, Slot::refresh, Slot::expiresAt};
    return all;
}

std::string_view rawValue(KeychainKey::GoogleTokenSlot slot) {
    return keychain_key_detail::googleSlotNames.at(static_cast<std::size_t>(slot));
}

std::string_view rawValue(KeychainKey::GatewayTokenSlot slot) {
    return keychain_key_detail::gatewaySlotNames.at(static_cast<std::size_t>(slot));
}

std::optional<KeychainKey::GoogleTokenSlot> googleTokenSlotFromRawValue(std::string_view text) {
    for (const auto slot : allGoogleTokenSlots())
        if (rawValue(slot) == text)
            return slot;
    return std::nullopt;
}

std::optional<KeychainKey::GatewayTokenSlot> gatewayTokenSlotFromRawValue(std::string_view text) {
    for (const auto slot : allGatewayTokenSlots())
        if (rawValue(slot) == text)
            return slot;
    return std::nullopt;
}

void InMemoryKeychainManager::set(const std::string& value, const std::string& account) {
    std::lock_guard guard(lock_);
    storage_[account] = value;
}

std::optional<std::string> InMemoryKeychainManager::read(const std::string& account) {
    std::lock_guard guard(lock_);
    const auto found = storage_.find(account);
    if (found == storage_.end())
        return std::nullopt;
    return found->second;
}

void InMemoryKeychainManager::delete_(const std::string& account) {
    std::lock_guard guard(lock_);
    storage_.erase(account);
}

std::map<std::string, std::string> InMemoryKeychainManager::storage() {
    std::lock_guard guard(lock_);
    return storage_;
}

}  // namespace TembraCore
