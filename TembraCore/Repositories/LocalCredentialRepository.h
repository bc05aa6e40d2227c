#pragma once

#include <optional>
#include <string>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<LocalCredential>;

// The password hashes of local accounts (global file). A credential exists only for an existing
// known account: the reference cascades on delete and refuses an orphan.
class LocalCredentialRepository final : public BaseRepository<LocalCredential> {
  public:
    using BaseRepository::BaseRepository;

    std::optional<LocalCredential> credential(const std::string& userSub) const;
    // One reading of the clock: `createdAt` set when empty, `updatedAt` always; then the row of
    // the same `userSub` updated, or inserted. Returns what was stored.
    LocalCredential save(LocalCredential credential);
    LocalCredential insert(LocalCredential credential) override {
        return save(std::move(credential));
    }

    // For callers inside their own transaction.
    static std::optional<LocalCredential> credential(SQLite::Connection& db,
                                                     const std::string& userSub);
};

}  // namespace TembraCore
