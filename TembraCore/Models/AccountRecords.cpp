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

namespace TembraCore {

using RowReading::boolean;
using RowReading::integer;
using RowReading::optionalInteger;
using RowReading::optionalText;
using RowReading::text;
using RowReading::value;

LocalCredential LocalCredential::make(std::string userSub,
                                      std::optional<std::string> passwordHash) {
    LocalCredential record;
    record.userSub = std::move(userSub);
    record.passwordHash = std::move(passwordHash);
    return record;
}

LocalCredential LocalCredential::fromRow(const SQLite::Row& row) {
    LocalCredential record;
    record.userSub = text(row, "user_sub");
    record.passwordHash = optionalText(row, "password_hash");
    record.createdAt = optionalInteger(row, "created_at");
    record.updatedAt = optionalInteger(row, "updated_at");
    return record;
}

ColumnValues LocalCredential::columnValues() const {
    return {{"user_sub", userSub},
            {"password_hash", value(passwordHash)},
            {"created_at", value(createdAt)},
            {"updated_at", value(updatedAt)}};
}

ConnectedAccount ConnectedAccount::make(std::string sourceSub, std::optional<std::string> email,
                                        std::optional<std::string> scopes) {
    ConnectedAccount record;
    record.sourceSub = std::move(sourceSub);
    record.email = std::move(email);
    record.scopes = std::move(scopes);
    return record;
}

ConnectedAccount ConnectedAccount::fromRow(const SQLite::Row& row) {
    ConnectedAccount record;
    record.sourceSub = text(row, "source_sub");
    record.email = optionalText(row, "email");
    record.scopes = optionalText(row, "scopes");
    record.syncEnabled = boolean(row, "sync_enabled");
    record.status = text(row, "status");
    record.visibility = text(row, "visibility");
    record.hueOverride = optionalText(row, "hue_override");
    record.lastSyncAtMs = optionalInteger(row, "last_sync_at_ms");
    record.createdAtMs = optionalInteger(row, "created_at_ms");
    record.provider = text(row, "provider");
    record.needsReconsent = optionalInteger(row, "needs_reconsent");
    record.defaultRemindersJson = optionalText(row, "default_reminders_json");
    return record;
}

ColumnValues ConnectedAccount::columnValues() const {
    return {{"source_sub", sourceSub},
            {"email", value(email)},
            {"scopes", value(scopes)},
            {"sync_enabled", std::int64_t{syncEnabled}},
            {"status", status},
            {"visibility", visibility},
            {"hue_override", value(hueOverride)},
            {"last_sync_at_ms", value(lastSyncAtMs)},
            {"created_at_ms", value(createdAtMs)},
            {"provider", provider},
            {"needs_reconsent", value(needsReconsent)},
            {"default_reminders_json", value(defaultRemindersJson)}};
}

AuthSessionEntry AuthSessionEntry::fromRow(const SQLite::Row& row) {
    AuthSessionEntry record;
    record.id = optionalInteger(row, "id");
    record.userSub = optionalText(row, "user_sub");
    record.provider = optionalText(row, "provider");
    record.event = text(row, "event");
    record.createdAtMs = integer(row, "created_at_ms");
    return record;
}

ColumnValues AuthSessionEntry::columnValues() const {
    return {{"id", value(id)},
            {"user_sub", value(userSub)},
            {"provider", value(provider)},
            {"event", event},
            {"created_at_ms", createdAtMs}};
}

AuthAuditEntry AuthAuditEntry::fromRow(const SQLite::Row& row) {
    AuthAuditEntry record;
    record.id = optionalInteger(row, "id");
    record.userSub = optionalText(row, "user_sub");
    record.operation = text(row, "operation");
    record.tableName = optionalText(row, "table_name");
    record.decision = text(row, "decision");
    record.detail = optionalText(row, "detail");
    record.createdAtMs = integer(row, "created_at_ms");
    return record;
}

ColumnValues AuthAuditEntry::columnValues() const {
    return {{"id", value(id)},
            {"user_sub", value(userSub)},
            {"operation", operation},
            {"table_name", value(tableName)},
            {"decision", decision},
            {"detail", value(detail)},
            {"created_at_ms", createdAtMs}};
}

Account Account::fromRow(const SQLite::Row& row) {
    Account record;
    record.accountId = text(row, "account_id");
    record.primaryUserSub = text(row, "primary_user_sub");
    record.displayName = optionalText(row, "display_name");
    record.createdAt = integer(row, "created_at");
    return record;
}

ColumnValues Account::columnValues() const {
    return {{"account_id", accountId},
            {"primary_user_sub", primaryUserSub},
            {"display_name", value(displayName)},
            {"created_at", createdAt}};
}

AccountIdentity AccountIdentity::fromRow(const SQLite::Row& row) {
    AccountIdentity record;
    record.provider = text(row, "provider");
    record.providerSub = text(row, "provider_sub");
    record.email = optionalText(row, "email");
    record.emailVerified = boolean(row, "email_verified");
    record.accountId = text(row, "account_id");
    record.addedAt = integer(row, "added_at");
    return record;
}

ColumnValues AccountIdentity::columnValues() const {
    return {{"provider", provider},    {"provider_sub", providerSub},
            {"email", value(email)},   {"email_verified", std::int64_t{emailVerified}},
            {"account_id", accountId}, {"added_at", addedAt}};
}

}  // namespace TembraCore
