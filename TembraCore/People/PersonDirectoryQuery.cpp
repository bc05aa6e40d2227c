#include "TembraCore/People/PersonDirectoryQuery.h"

#include <algorithm>
#include <utility>

#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace person_directory_detail {

constexpr std::string_view sortKeySQL = "COALESCE(NULLIF(p.display_name, ''), p.canonical_email)";

// The user's own persons, for a set too large to bind: the same rule as
// PersonRepository::selfPersonIds, evaluated once for the statement.
constexpr std::string_view selfPersonsSubquery =
    "SELECT s.id FROM persons s JOIN person_participations sp ON sp.person_id = s.id WHERE "
    "s.deleted_at IS NULL AND s.merged_into_person_id IS NULL AND sp.deleted_at IS NULL AND "
    "sp.is_self = 1";

}  // namespace person_directory_detail

std::string PersonDirectoryRow::sortKey() const {
    if (displayName && !displayName->empty())
        return *displayName;
    if (email)
        return *email;
    return id;
}

const PersonDirectoryPage& PersonDirectoryPage::empty() {
    static const PersonDirectoryPage page;
    return page;
}

PersonDirectoryQuery::PersonDirectoryQuery(std::shared_ptr<PersonRepository> persons)
    : persons_(std::move(persons)) {}

PersonDirectoryQuery::Filter PersonDirectoryQuery::filterClauses(const std::string& search) const {
    using person_directory_detail::sortKeySQL;
    Filter filter;
    filter.clauses =
        "p.deleted_at IS NULL AND p.merged_into_person_id IS NULL AND (NULLIF(p.display_name, "
        "'') IS NOT NULL OR p.canonical_email IS NOT NULL)";
    const auto selfIds = persons_->selfPersonIds();  // sorted ascending
    if (selfIds.size() > PersonRepository::maxBoundValuesPerStatement) {
        filter.clauses +=
            " AND p.id NOT IN (" + std::string(person_directory_detail::selfPersonsSubquery) + ")";
    } else if (!selfIds.empty()) {
        filter.clauses += " AND p.id NOT IN (" + placeholders(selfIds.size()) + ")";
        for (const auto& id : selfIds)
            filter.arguments.emplace_back(id);
    }
    const auto trimmed = trimmedWhiteSpace(search);
    if (!trimmed.empty()) {
        filter.clauses += " AND (" + std::string(sortKeySQL) +
                          " LIKE ? ESCAPE '\\' COLLATE NOCASE OR p.canonical_email LIKE ? "
                          "ESCAPE '\\' COLLATE NOCASE)";
        const auto pattern = containsPattern(trimmed);
        filter.arguments.emplace_back(pattern);
        filter.arguments.emplace_back(pattern);
    }
    return filter;
}

PersonDirectoryPage PersonDirectoryQuery::page(const std::string& search,
                                               const std::optional<PersonDirectoryCursor>& after,
                                               std::int64_t limit) const {
    using person_directory_detail::sortKeySQL;
    const auto size = std::clamp<std::int64_t>(limit, 0, maxPageSize);
    auto filter = filterClauses(search);
    auto arguments = std::move(filter.arguments);
    std::string where = filter.clauses;
    if (after) {
        where += " AND (" + std::string(sortKeySQL) + " > ? COLLATE NOCASE OR (" +
                 std::string(sortKeySQL) + " = ? COLLATE NOCASE AND p.id > ?))";
        arguments.emplace_back(after->sortKey);
        arguments.emplace_back(after->sortKey);
        arguments.emplace_back(after->id);
    }
    arguments.emplace_back(size + 1);
    const auto sql =
        "SELECT p.id AS id, NULLIF(p.display_name, '') AS display_name, "
        "p.canonical_email AS email FROM persons p WHERE " +
        where + " ORDER BY " + std::string(sortKeySQL) + " COLLATE NOCASE ASC, p.id ASC LIMIT ?";
    const auto found = persons_->read(
        [&](SQLite::Connection& db) { return db.fetchAll(sql, SQLite::Arguments(arguments)); });

    PersonDirectoryPage page;
    for (const auto& row : found)
        page.rows.push_back(
            {row.text("id"), row.optionalText("display_name"), row.optionalText("email")});
    if (static_cast<std::int64_t>(page.rows.size()) > size) {
        page.rows.pop_back();
        page.hasMore = true;
        if (!page.rows.empty())
            page.nextCursor =
                PersonDirectoryCursor{page.rows.back().sortKey(), page.rows.back().id};
    }
    return page;
}

std::int64_t PersonDirectoryQuery::count(const std::string& search) const {
    auto filter = filterClauses(search);
    const auto sql = "SELECT COUNT(*) FROM persons p WHERE " + filter.clauses;
    return persons_->read([&](SQLite::Connection& db) {
        return db.fetchInteger(sql, SQLite::Arguments(filter.arguments)).value_or(0);
    });
}

}  // namespace TembraCore
