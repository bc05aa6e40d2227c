#include "TembraCore/Sync/ApplyBatch.h"

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

std::vector<BatchRowFailure> applyBatchRows(SQLite::Connection& db, std::size_t count,
                                            const std::function<void(std::size_t)>& row,
                                            const TembraLogger& log, const std::string& warnLine) {
    std::vector<BatchRowFailure> failures;
    for (std::size_t index = 0; index < count; ++index) {
        try {
            // Inside the batch's transaction this is a savepoint: a row that fails half-way
            // leaves none of its writes behind.
            db.transaction(false, [&](SQLite::Connection&) { row(index); });
        } catch (...) {
            log.warn(warnLine);
            failures.push_back({index, TembraDatabaseError::from(std::current_exception())});
        }
    }
    return failures;
}

}  // namespace TembraCore
