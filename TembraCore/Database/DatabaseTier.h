#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// The three kinds of database file: one global file, one per account, one cache per calendar
// source. The raw text names the file's pool label and its schema list.
enum class DatabaseTier { global, account, source };

std::string_view rawValue(DatabaseTier tier);

// Any text other than the three raw values yields no tier.
std::optional<DatabaseTier> databaseTierFromRawValue(std::string_view text);

}  // namespace TembraCore
