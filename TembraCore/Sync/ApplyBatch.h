#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Database/TembraDatabaseError.h"

namespace SQLite {
class Connection;
}

namespace TembraCore {

class TembraLogger;

// One row of a batch write that failed and was rolled back whole.
struct BatchRowFailure {
    std::size_t index = 0;
    TembraDatabaseError error{TembraDatabaseError::Kind::unknown};

    bool operator==(const BatchRowFailure&) const = default;
};

// The result of a batch write: per upsert the row as stored or nothing when it failed, per soft
// delete whether a row was found and soft-deleted, and the failed rows with their errors.
template <class Record>
struct BatchWriteOutcome {
    std::vector<std::optional<Record>> upserts;
    std::vector<bool> softDeletes;
    std::vector<BatchRowFailure> upsertFailures;
    std::vector<BatchRowFailure> softDeleteFailures;

    std::size_t upsertedCount() const {
        std::size_t count = 0;
        for (const auto& upsert : upserts)
            count += upsert.has_value() ? 1 : 0;
        return count;
    }
    std::size_t skippedUpsertCount() const { return upserts.size() - upsertedCount(); }

    bool operator==(const BatchWriteOutcome&) const = default;
};

// Runs `row(index)` for every index below `count`, each inside its own savepoint of the open
// transaction on `db`: a row that fails is rolled back whole, logged at warn level with
// `warnLine` and reported in the returned list, and the next row goes on.
std::vector<BatchRowFailure> applyBatchRows(SQLite::Connection& db, std::size_t count,
                                            const std::function<void(std::size_t)>& row,
                                            const TembraLogger& log, const std::string& warnLine);

}  // namespace TembraCore
