#include "TembraCore/Auth/KeychainStoreMigration.h"

#include <typeinfo>

#include "TembraCore/Auth/IdentityBootstrap.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

namespace keychain_store_migration_detail {

const TembraLogger& log() {
    static const TembraLogger logger("keychain");
    return logger;
}

// The error's own diagnostic when it is ours; otherwise only its type, which holds no value.
std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TembraError& tembra) {
        return tembra.diagnosticDescription();
    } catch (const std::exception& other) {
        return "unexpected error (" + errorTypeName(typeid(other)) + ")";
    } catch (...) {
        return "unexpected error (unknown)";
    }
}

enum class Step { moved, stale, vanished, mismatch };

Step migrateOne(const std::string& name, LegacyKeychainReading& legacy, KeychainManaging& current) {
    if (current.read(name)) {
        legacy.delete_(name);
        return Step::stale;
    }
    const auto value = legacy.load(name);
    if (!value)
        return Step::vanished;
    current.set(*value, name);
    if (current.read(name) != value)
        return Step::mismatch;
    legacy.delete_(name);
    return Step::moved;
}

}  // namespace keychain_store_migration_detail

void InMemoryLegacyKeychainStore::setLoadFailures(std::set<std::string> names) {
    std::lock_guard guard(lock_);
    loadFailures_ = std::move(names);
}

void InMemoryLegacyKeychainStore::setDeleteFailures(std::set<std::string> names) {
    std::lock_guard guard(lock_);
    deleteFailures_ = std::move(names);
}

std::map<std::string, std::string> InMemoryLegacyKeychainStore::storage() {
    std::lock_guard guard(lock_);
    return storage_;
}

std::vector<std::string> InMemoryLegacyKeychainStore::itemNames(const std::string& prefix) {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (const auto& entry : storage_)
        if (entry.first.starts_with(prefix))
            names.push_back(entry.first);
    return names;
}

std::optional<std::string> InMemoryLegacyKeychainStore::load(const std::string& account) {
    std::lock_guard guard(lock_);
    if (loadFailures_.count(account))
        throw TembraError(TembraError::Permission::keychainAccessDenied);
    const auto found = storage_.find(account);
    if (found == storage_.end())
        return std::nullopt;
    return found->second;
}

void InMemoryLegacyKeychainStore::delete_(const std::string& account) {
    std::lock_guard guard(lock_);
    if (deleteFailures_.count(account))
        throw TembraError(TembraError::Permission::keychainAccessDenied);
    storage_.erase(account);
}

namespace KeychainStoreMigration {

Outcome run(LegacyKeychainReading* legacy, KeychainManaging& current) {
    using namespace keychain_store_migration_detail;
    Outcome outcome;
    if (legacy == nullptr)
        return outcome;
    const auto names = legacy->itemNames(std::string(AppGroup::keychainItemPrefix));
    if (names.empty())
        return outcome;
    log().info("keychain migration: " + std::to_string(names.size()) + " legacy item(s) to drain");
    for (const std::string& name : names) {
        const std::string redacted = KeychainKey::redactedItemName(name);
        try {
            switch (migrateOne(name, *legacy, current)) {
                case Step::moved:
                    ++outcome.moved;
                    break;
                case Step::stale:
                    ++outcome.retiredAsStale;
                    break;
                case Step::vanished:
                    ++outcome.vanished;
                    break;
                case Step::mismatch:
                    log().error("keychain migration: read-back mismatch key=" + redacted);
                    ++outcome.failed;
                    break;
            }
        } catch (...) {
            log().error("keychain migration: " + errorText(std::current_exception()) +
                        " key=" + redacted);
            ++outcome.failed;
        }
    }
    log().info("keychain migration: moved=" + std::to_string(outcome.moved) +
               " stale=" + std::to_string(outcome.retiredAsStale) + " vanished=" +
               std::to_string(outcome.vanished) + " failed=" + std::to_string(outcome.failed));
    return outcome;
}

}  // namespace KeychainStoreMigration

}  // namespace TembraCore
