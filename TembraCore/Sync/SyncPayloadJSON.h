#pragma once

#include <string>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// The outbox payload of a row: one JSON object of every column, keys sorted, NULL written as
// null, blobs as base64 text. Throws std::invalid_argument for a value JSON cannot hold (a
// non-finite number, text that is not UTF-8), which fails the surrounding write.
std::string syncPayloadJSON(const ColumnValues& columns);

template <PersistableModel Record>
std::string syncPayloadJSON(const Record& record) {
    return syncPayloadJSON(record.columnValues());
}

}  // namespace TembraCore
