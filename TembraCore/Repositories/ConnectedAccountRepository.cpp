#include "TembraCore/Repositories/ConnectedAccountRepository.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<ConnectedAccount>;

std::vector<ConnectedAccount> ConnectedAccountRepository::all() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM connected_accounts");
    });
}

Async::Task<std::vector<ConnectedAccount>> ConnectedAccountRepository::allAsync() {
    return readAsync([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM connected_accounts");
    });
}

std::optional<ConnectedAccount> ConnectedAccountRepository::account(const std::string& sourceSub) {
    return read([&](SQLite::Connection& db) { return account(db, sourceSub); });
}

Async::Task<std::optional<ConnectedAccount>> ConnectedAccountRepository::accountAsync(
    std::string sourceSub) {
    return readAsync([sourceSub = std::move(sourceSub)](SQLite::Connection& db) {
        return account(db, sourceSub);
    });
}

std::optional<ConnectedAccount> ConnectedAccountRepository::account(SQLite::Connection& db,
                                                                    const std::string& sourceSub) {
    return fetchRecord(db, "SELECT * FROM connected_accounts WHERE source_sub = ?", {sourceSub});
}

ConnectedAccount ConnectedAccountRepository::upsert(ConnectedAccount account) {
    if (!account.createdAtMs)
        account.createdAtMs = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, account);
        return account;
    });
}

Async::Task<ConnectedAccount> ConnectedAccountRepository::upsertAsync(ConnectedAccount account) {
    if (!account.createdAtMs)
        account.createdAtMs = UTCClock::nowMillis();
    return writeAsync(MutationOp::insert,
                      [this, account = std::move(account)](SQLite::Connection& db) {
                          saveRow(db, account);
                          return account;
                      });
}

}  // namespace TembraCore
