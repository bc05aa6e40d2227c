#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<ConnectedAccount>;

// The calendar accounts connected to this account (account file), keyed by their source subject.
class ConnectedAccountRepository : public BaseRepository<ConnectedAccount> {
  public:
    using BaseRepository::BaseRepository;

    // Every connected account, in no particular order.
    std::vector<ConnectedAccount> all();
    Async::Task<std::vector<ConnectedAccount>> allAsync();
    std::optional<ConnectedAccount> account(const std::string& sourceSub);
    Async::Task<std::optional<ConnectedAccount>> accountAsync(std::string sourceSub);
    // Stamps an empty `createdAtMs` with now, then updates the row of the same `sourceSub` or
    // inserts one. Returns what was stored.
    ConnectedAccount upsert(ConnectedAccount account);
    Async::Task<ConnectedAccount> upsertAsync(ConnectedAccount account);
    ConnectedAccount insert(ConnectedAccount account) override {
        return upsert(std::move(account));
    }

    // For callers inside their own transaction.
    static std::optional<ConnectedAccount> account(SQLite::Connection& db,
                                                   const std::string& sourceSub);
};

}  // namespace TembraCore
