#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/ConsentRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// Compiled once, in ConsentRepositories.cpp.
extern template class BaseRepository<ConsentPolicy>;
extern template class BaseRepository<ConsentAuditEntry>;

// The user's recording-consent rules, one live row per scope and scope key (an absent key and the
// empty key are the same pair to the table's unique index).
class ConsentPolicyRepository final : public BaseRepository<ConsentPolicy> {
  public:
    using BaseRepository::BaseRepository;
    using BaseRepository::delete_;

    // Stores a rule in one write: an empty id gets a new identifier, `updatedAtMs` is always now.
    // A policy whose id is stored updates that row; otherwise the row of its scope and key takes
    // the new rule (keeping its id), and only a new pair adds a row. So a rule set twice can never
    // leave an older rule behind to be found instead of the newer one. Returns the row as stored.
    ConsentPolicy insert(ConsentPolicy policy) override;
    // The row of a scope and key; an absent key matches only a NULL key.
    std::optional<ConsentPolicy> policy(const std::string& scope,
                                        const std::optional<std::string>& scopeKey);
    std::vector<ConsentPolicy> allPolicies();
    void delete_(const std::string& scope, const std::optional<std::string>& scopeKey);
};

// The append-only log of consent decisions and prompt answers.
class ConsentAuditRepository final : public BaseRepository<ConsentAuditEntry> {
  public:
    using BaseRepository::BaseRepository;

    // Inserts an entry without id and returns it as stored, with the table's new id.
    ConsentAuditEntry append(ConsentAuditEntry entry);
    // At most `limit` entries, newest first (same millisecond: newest id first).
    std::vector<ConsentAuditEntry> recent(std::int64_t limit);
    // Every entry in the order of appending.
    std::vector<ConsentAuditEntry> allEntries();
};

}  // namespace TembraCore
