#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraCore {

std::string KeychainKey::itemName() const {
    switch (kind_) {
        case Kind::openaiApiKey:
            return "ai.tembra.shared.openai_api_key";
        case Kind::geminiApiKey:
            return "ai.tembra.shared.gemini_api_key";
    }
    return {};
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

}  // namespace TembraCore
