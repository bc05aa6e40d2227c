#include "TembraCore/Database/DatabaseTier.h"

namespace TembraCore {

std::string_view rawValue(DatabaseTier tier) {
    switch (tier) {
        case DatabaseTier::global:
            return "global";
        case DatabaseTier::account:
            return "account";
        case DatabaseTier::source:
            return "source";
    }
    return "global";
}

std::optional<DatabaseTier> databaseTierFromRawValue(std::string_view text) {
    for (auto tier : {DatabaseTier::global, DatabaseTier::account, DatabaseTier::source}) {
        if (rawValue(tier) == text) {
            return tier;
        }
    }
    return std::nullopt;
}

}  // namespace TembraCore
