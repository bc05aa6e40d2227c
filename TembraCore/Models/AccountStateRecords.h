#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One named setting of the account that follows the user to every device. At most one live row
// per key.
struct AccountStateEntry : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "account_state";

    std::string key;
    std::optional<std::string> value;

    static AccountStateEntry make(std::string key, std::optional<std::string> value);

    static AccountStateEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const AccountStateEntry&) const = default;
};

static_assert(UserOwnedRecord<AccountStateEntry>);

// How the settings store reads the values it keeps in account state entries.
namespace AccountStateValues {

inline constexpr std::string_view dailyCostCapUSDKey = "daily_cost_cap_usd";
inline constexpr double defaultDailyCostCapUSD = 2;

// Text to boolean as the values were always written: after leading white space, an optional sign
// and leading zeros, a text starting with Y, y, T, t or a digit 1-9 is true; anything else false.
bool boolean(std::string_view text);

// A spend cap counts only as a finite number above zero; anything else (absent, unparsable, zero,
// negative, "inf", "nan") gives the default, so a cap can never silently become unlimited.
double dailyCostCapUSD(const std::optional<std::string>& value);

}  // namespace AccountStateValues

}  // namespace TembraCore
