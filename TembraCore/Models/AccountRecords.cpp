#include "TembraCore/Models/AccountRecords.h"

#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {

KnownAccount KnownAccount::make(std::string userSub, std::string provider, std::int64_t addedAt) {
    KnownAccount account;
    account.userSub = std::move(userSub);
    account.provider = std::move(provider);
    account.addedAt = addedAt;
    return account;
}

KnownAccount KnownAccount::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "user_sub"),
            text(row, "provider"),
            optionalText(row, "display_name"),
            optionalText(row, "email"),
            integer(row, "added_at"),
            optionalInteger(row, "last_active_at")};
}

ColumnValues KnownAccount::columnValues() const {
    using RowReading::value;
    return {
        {"user_sub", userSub},   {"provider", provider}, {"display_name", value(displayName)},
        {"email", value(email)}, {"added_at", addedAt},  {"last_active_at", value(lastActiveAt)}};
}

}  // namespace TembraCore
