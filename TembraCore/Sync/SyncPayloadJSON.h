#pragma once

#include <span>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// The Boolean columns of a synced table: the row stores them as 0/1, but the payload is what
// other devices read field by field, so it writes them as true/false. Empty for other tables.
std::span<const std::string_view> syncPayloadBooleanColumns(std::string_view table);

// The outbox payload of a row: one compact JSON object of every column, keys sorted, NULL written
// as null, the given Boolean columns as true/false, "/" escaped as "\/", blobs as base64 text.
// Throws std::invalid_argument for a value JSON cannot hold (a non-finite number, text that is not
// UTF-8), which fails the surrounding write.
std::string syncPayloadJSON(const ColumnValues& columns,
                            std::span<const std::string_view> booleanColumns = {});

// One text as a JSON string literal under the payload's rules ("/" as "\/", other characters as
// themselves). Throws std::invalid_argument for text that is not UTF-8.
std::string syncPayloadStringLiteral(std::string_view text);

template <PersistableModel Record>
std::string syncPayloadJSON(const Record& record) {
    return syncPayloadJSON(record.columnValues(),
                           syncPayloadBooleanColumns(Record::databaseTableName));
}

}  // namespace TembraCore
