#include "TembraCore/Models/RecordRowReading.h"

#include <variant>

namespace TembraCore::RowReading {

namespace {

const SQLite::Value& required(const SQLite::Row& row, std::string_view key) {
    if (!row.hasColumn(key) || row.isNull(key))
        throw RowDecodingError(std::string(key));
    return row[key];
}

}  // namespace

std::string text(const SQLite::Row& row, std::string_view key) {
    const auto& value = required(row, key);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    throw RowDecodingError(std::string(key));
}

std::int64_t integer(const SQLite::Row& row, std::string_view key) {
    const auto& value = required(row, key);
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return *number;
    throw RowDecodingError(std::string(key));
}

bool boolean(const SQLite::Row& row, std::string_view key) {
    return integer(row, key) != 0;
}

std::optional<std::string> optionalText(const SQLite::Row& row, std::string_view key) {
    if (!row.hasColumn(key) || row.isNull(key))
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&row[key]))
        return *text;
    throw RowDecodingError(std::string(key));
}

std::optional<std::int64_t> optionalInteger(const SQLite::Row& row, std::string_view key) {
    if (!row.hasColumn(key) || row.isNull(key))
        return std::nullopt;
    if (const auto* number = std::get_if<std::int64_t>(&row[key]))
        return *number;
    throw RowDecodingError(std::string(key));
}

}  // namespace TembraCore::RowReading
