#include "TembraCore/Models/UserOwnedRowReading.h"

#include <variant>

namespace TembraCore::RowReading {

std::optional<double> optionalReal(const SQLite::Row& row, std::string_view key) {
    if (!row.hasColumn(key) || row.isNull(key))
        return std::nullopt;
    const auto& value = row[key];
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*number);
    throw RowDecodingError(std::string(key));
}

SQLite::Blob blob(const SQLite::Row& row, std::string_view key) {
    if (!row.hasColumn(key) || row.isNull(key))
        throw RowDecodingError(std::string(key));
    const auto& value = row[key];
    if (const auto* bytes = std::get_if<SQLite::Blob>(&value))
        return *bytes;
    throw RowDecodingError(std::string(key));
}

}  // namespace TembraCore::RowReading
