#include "TembraCore/Sync/SyncMutationSignal.h"

#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

namespace {

// The connections whose current transaction already carries the commit hook.
struct ArmedConnections {
    std::mutex lock;
    std::unordered_set<const SQLite::Connection*> armed;

    static ArmedConnections& shared() {
        static ArmedConnections instance;
        return instance;
    }

    bool arm(const SQLite::Connection* db) {
        std::lock_guard guard(lock);
        return armed.insert(db).second;
    }
    void disarm(const SQLite::Connection* db) {
        std::lock_guard guard(lock);
        armed.erase(db);
    }
};

struct Subscription {
    SyncMutationSignal::SubscriptionID id;
    std::string accountId;
    SyncMutationSignal::Handler handler;
};

struct Subscriptions {
    std::mutex lock;
    std::vector<Subscription> entries;
    SyncMutationSignal::SubscriptionID nextId = 1;

    static Subscriptions& shared() {
        static Subscriptions instance;
        return instance;
    }

    std::vector<SyncMutationSignal::Handler> handlers(const std::string& accountId) {
        std::lock_guard guard(lock);
        std::vector<SyncMutationSignal::Handler> found;
        for (const auto& entry : entries)
            if (entry.accountId == accountId)
                found.push_back(entry.handler);
        return found;
    }
};

}  // namespace

void SyncMutationSignal::signalAfterCommit(SQLite::Connection& db, const std::string& accountId) {
    const SQLite::Connection* identity = &db;
    if (!ArmedConnections::shared().arm(identity))
        return;
    db.afterTransaction([identity, accountId](bool committed) {
        ArmedConnections::shared().disarm(identity);
        if (!committed)
            return;
        for (const auto& handler : Subscriptions::shared().handlers(accountId))
            handler();
    });
}

SyncMutationSignal::SubscriptionID SyncMutationSignal::subscribe(std::string accountId,
                                                                 Handler handler) {
    auto& subscriptions = Subscriptions::shared();
    std::lock_guard guard(subscriptions.lock);
    const auto id = subscriptions.nextId++;
    subscriptions.entries.push_back({id, std::move(accountId), std::move(handler)});
    return id;
}

void SyncMutationSignal::unsubscribe(SubscriptionID subscription) {
    auto& subscriptions = Subscriptions::shared();
    std::lock_guard guard(subscriptions.lock);
    std::erase_if(subscriptions.entries,
                  [subscription](const Subscription& entry) { return entry.id == subscription; });
}

}  // namespace TembraCore
