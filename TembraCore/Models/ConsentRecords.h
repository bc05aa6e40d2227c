#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One recording-consent rule or data-handling switch, found by its scope and scope key.
struct ConsentPolicy {
    static constexpr std::string_view databaseTableName = "consent_policies";

    // Empty until the repository assigns one.
    std::string id;
    std::string scope;
    std::optional<std::string> scopeKey;
    std::string rule;
    std::optional<std::int64_t> updatedAtMs;

    static ConsentPolicy fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ConsentPolicy&) const = default;
};

// One consent decision or prompt answer; the table numbers the entries.
struct ConsentAuditEntry {
    static constexpr std::string_view databaseTableName = "consent_audit";

    // Absent until stored.
    std::optional<std::int64_t> id;
    std::string eventType;
    std::optional<std::string> calendarEventId;
    std::optional<std::string> decision;
    std::optional<std::string> detail;
    std::int64_t createdAtMs = 0;

    static ConsentAuditEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ConsentAuditEntry&) const = default;
};

static_assert(ConfigRecord<ConsentPolicy>);
static_assert(ConfigRecord<ConsentAuditEntry>);

}  // namespace TembraCore
