#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "TembraCore/Database/SyncColumns.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

// Whether this process has a sync engine to drain the outbox. Process-wide, under its own lock.
class SyncQueueGate {
  public:
    enum class DrainAvailability { undeclared, engineLive, noEngine, engineDisabled };

    static void declare(DrainAvailability availability);
    static DrainAvailability availability();
    // False only while `noEngine` is declared: nothing drains the outbox then, so nothing is
    // queued. An undeclared, live or disabled engine lets rows be queued.
    static bool allowsOutboxWrites();
};

std::string_view rawValue(SyncQueueGate::DrainAvailability availability);

namespace SyncQueue {

// The outbox write of one synced row, inside the caller's write transaction: nothing for tables
// outside `syncedTableNames` or while the gate says `noEngine`; otherwise it drops the row's
// earlier pending entries of the same kind (an asset upload replaces only an asset upload, any
// other operation replaces every other non-asset operation), inserts the new entry with `payload()`
// and arms the commit signal for `accountId`. A failing payload or statement fails the write.
void enqueue(SQLite::Connection& db, std::string_view table, std::string_view rowId,
             MutationOp operation, const std::function<std::string()>& payload,
             const std::string& accountId);

}  // namespace SyncQueue

}  // namespace TembraCore
