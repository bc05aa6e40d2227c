#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace SQLite {
class Connection;
}

namespace TembraCore {

// Wakes an account's sync engine once per committed transaction that queued outbox rows, and
// never for a transaction that rolled back.
class SyncMutationSignal {
  public:
    using Handler = std::function<void()>;
    using SubscriptionID = std::uint64_t;

    // Inside an open write transaction on `db`: arms a one-shot hook that, when the transaction
    // commits, calls every handler subscribed for `accountId`. Arms at most once per transaction.
    static void signalAfterCommit(SQLite::Connection& db, const std::string& accountId);

    static SubscriptionID subscribe(std::string accountId, Handler handler);
    static void unsubscribe(SubscriptionID subscription);
};

}  // namespace TembraCore
