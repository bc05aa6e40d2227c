#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One article of the user's wiki. Entries arrive through sync and are only read here.
struct WikiEntry : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "wiki_entries";

    std::optional<std::string> kind;
    std::optional<std::string> title;
    std::optional<std::string> canonicalTitle;
    std::optional<std::string> bodyMarkdown;
    bool isPinned = false;
    std::optional<std::string> sourceSummaryIds;  // as stored: a JSON array of summary ids

    static WikiEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const WikiEntry&) const = default;
};

static_assert(UserOwnedRecord<WikiEntry>);

}  // namespace TembraCore
