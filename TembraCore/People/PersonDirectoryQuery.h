#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

struct PersonDirectoryRow {
    std::string id;
    std::optional<std::string> displayName;  // an empty stored name reads as absent
    std::optional<std::string> email;        // the canonical address

    // The name, else the address, else the id: what the directory sorts by.
    std::string sortKey() const;

    bool operator==(const PersonDirectoryRow&) const = default;
};

// The last row of a page; the next page starts strictly after it.
struct PersonDirectoryCursor {
    std::string sortKey;
    std::string id;

    bool operator==(const PersonDirectoryCursor&) const = default;
};

struct PersonDirectoryPage {
    std::vector<PersonDirectoryRow> rows;
    std::optional<PersonDirectoryCursor> nextCursor;
    bool hasMore = false;

    static const PersonDirectoryPage& empty();

    bool operator==(const PersonDirectoryPage&) const = default;
};

// Everyone the user has met, alphabetically (ASCII case ignored), page by page, with an optional
// search. The user's own persons, merged and deleted persons and persons with neither a name nor
// an address are never listed.
class PersonDirectoryQuery {
  public:
    // The largest page a caller gets; larger requests are cut to it.
    static constexpr std::int64_t maxPageSize = 10'000;

    explicit PersonDirectoryQuery(std::shared_ptr<PersonRepository> persons);

    // A negative limit reads as 0.
    PersonDirectoryPage page(const std::string& search,
                             const std::optional<PersonDirectoryCursor>& after,
                             std::int64_t limit) const;
    std::int64_t count(const std::string& search) const;

  private:
    struct Filter {
        std::string clauses;
        std::vector<SQLite::Value> arguments;
    };
    Filter filterClauses(const std::string& search) const;

    std::shared_ptr<PersonRepository> persons_;
};

}  // namespace TembraCore

template <>
struct std::hash<TembraCore::PersonDirectoryCursor> {
    std::size_t operator()(const TembraCore::PersonDirectoryCursor& cursor) const noexcept {
        const auto first = std::hash<std::string>{}(cursor.sortKey);
        return first ^ (std::hash<std::string>{}(cursor.id) + 0x9e3779b97f4a7c15ULL + (first << 6) +
                        (first >> 2));
    }
};
