#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// An account that has signed in on this device (global file).
struct KnownAccount {
    static constexpr std::string_view databaseTableName = "known_accounts";
    static constexpr std::string_view primaryKeyColumn = "user_sub";

    std::string userSub;
    std::string provider;
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    std::int64_t addedAt = 0;
    std::optional<std::int64_t> lastActiveAt;

    static KnownAccount make(std::string userSub, std::string provider, std::int64_t addedAt);

    static KnownAccount fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const KnownAccount&) const = default;
};

static_assert(ConfigRecord<KnownAccount>);

}  // namespace TembraCore
