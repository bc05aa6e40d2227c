#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

// A row that cannot become a record: a required column is missing, NULL or of another type. The
// whole read fails; no record is half-built or repaired.
class RowDecodingError : public std::runtime_error {
  public:
    explicit RowDecodingError(const std::string& key)
        : std::runtime_error("row decoding failed for key " + key), key_(key) {}
    const std::string& key() const { return key_; }

  private:
    std::string key_;
};

// Column readers for config records: required fields refuse NULL and missing columns (the access
// layer's own readers would quietly give "" or 0), optional fields read a missing column as absent.
namespace RowReading {

std::string text(const SQLite::Row& row, std::string_view key);
std::int64_t integer(const SQLite::Row& row, std::string_view key);
bool boolean(const SQLite::Row& row, std::string_view key);
std::optional<std::string> optionalText(const SQLite::Row& row, std::string_view key);
std::optional<std::int64_t> optionalInteger(const SQLite::Row& row, std::string_view key);

// NULL for an absent value.
template <class T>
SQLite::Value value(const std::optional<T>& optional) {
    if (!optional)
        return nullptr;
    return SQLite::Value(*optional);
}

}  // namespace RowReading

}  // namespace TembraCore
