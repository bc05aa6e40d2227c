#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraCore {

// The keychain of a previous layout, drained by KeychainStoreMigration.
class LegacyKeychainReading {
  public:
    virtual ~LegacyKeychainReading() = default;

    // Names that begin with the prefix; never throws (a listing failure is an empty list).
    virtual std::vector<std::string> itemNames(const std::string& prefix) = 0;
    // Nothing when no such item exists.
    virtual std::optional<std::string> load(const std::string& account) = 0;
    virtual void delete_(const std::string& account) = 0;
};

// A previous layout in memory, for tests: names listed in ascending order, and names whose load
// or delete fails with TembraError permission `keychainAccessDenied`.
class InMemoryLegacyKeychainStore final : public LegacyKeychainReading {
  public:
    explicit InMemoryLegacyKeychainStore(std::map<std::string, std::string> storage = {})
        : storage_(std::move(storage)) {}

    void setLoadFailures(std::set<std::string> names);
    void setDeleteFailures(std::set<std::string> names);
    std::map<std::string, std::string> storage();

    std::vector<std::string> itemNames(const std::string& prefix) override;
    std::optional<std::string> load(const std::string& account) override;
    void delete_(const std::string& account) override;

  private:
    std::mutex lock_;
    std::map<std::string, std::string> storage_;  // item name to value
    std::set<std::string> loadFailures_;
    std::set<std::string> deleteFailures_;
};

// Moves every "ai.tembra.shared." item of a previous layout into the current store, once per
// launch before the device identity is read. An item leaves the old place only after its copy
// has been read back equal, so an interrupted pass loses nothing: the next one finds the copy and
// retires the old item as stale.
namespace KeychainStoreMigration {

struct Outcome {
    std::int64_t moved = 0;
    std::int64_t retiredAsStale = 0;
    std::int64_t vanished = 0;
    std::int64_t failed = 0;

    bool isNoop() const {
        return moved == 0 && retiredAsStale == 0 && vanished == 0 && failed == 0;
    }
    bool isClean() const { return failed == 0; }
    bool operator==(const Outcome&) const = default;
};

// Never throws: each failing item is counted, logged and left for the next launch. Without a
// legacy store there is nothing to do.
Outcome run(LegacyKeychainReading* legacy, KeychainManaging& current);

}  // namespace KeychainStoreMigration

}  // namespace TembraCore
