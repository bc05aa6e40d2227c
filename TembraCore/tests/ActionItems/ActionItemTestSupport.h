#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore::Testing {

// The real notifier on a private centre, with every "tembra.actionItemsChanged" it posted.
class PostedNotices {
  public:
    PostedNotices() {
        center_.addObserver(std::string(actionItemsChangedNotification), nullptr,
                            [this](const Notification& notification) {
                                std::lock_guard guard(lock_);
                                const auto& count = notification.userInfo.at(
                                    std::string(actionItemsPendingCountKey));
                                counts_.push_back(std::get<std::int64_t>(count));
                            });
    }

    const ActionItemNotifying& notifier() const { return notifier_; }

    std::vector<std::int64_t> counts() const {
        std::lock_guard guard(lock_);
        return counts_;
    }

  private:
    NotificationCenter center_;
    DefaultActionItemNotifier notifier_{center_};
    mutable std::mutex lock_;
    std::vector<std::int64_t> counts_;
};

// The outbox rows of one action item, oldest first, as "operation" texts.
inline std::vector<std::string> outboxOperations(RecordingStore& store, const std::string& rowId,
                                                 const std::string& table = "action_items") {
    std::vector<std::string> operations;
    for (const auto& row : store.database.rows(
             "SELECT operation FROM sync_queue WHERE table_name = ? AND row_id = ? ORDER BY id",
             {table, rowId}))
        operations.push_back(row.text("operation"));
    return operations;
}

inline std::string outboxPayload(RecordingStore& store, const std::string& rowId) {
    const auto rows = store.database.rows(
        "SELECT payload_json FROM sync_queue WHERE row_id = ? ORDER BY id DESC LIMIT 1", {rowId});
    return rows.empty() ? std::string() : rows.front().text("payload_json");
}

// Makes every outbox insert fail, as a full disk or a damaged file would.
inline void refuseOutbox(RecordingStore& store) {
    store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_queue BEGIN SELECT "
            "RAISE(ABORT, 'outbox refused'); END;");
    });
}

inline ActionItem storedItem(RecordingStore& store, const std::string& id) {
    return store.database.pool->read([&](SQLite::Connection& db) {
        return ActionItem::fromRow(*db.fetchOne("SELECT * FROM action_items WHERE id = ?", {id}));
    });
}

}  // namespace TembraCore::Testing
