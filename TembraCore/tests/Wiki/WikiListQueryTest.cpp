#include <gtest/gtest.h>

#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Wiki/WikiListQuery.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace wiki_list_query_test {

TEST(WikiListQuery, PinnedFirstThenNewestThenTheGreaterId) {
    AccountDatabase database;
    WikiEntryRepository entries(database.pool, testIdentity(),
                                std::make_shared<PermissiveLoggingPolicy>(), database.telemetry());
    WikiListQuery query(entries);
    EXPECT_TRUE(query.allEntries().empty());

    struct Row {
        const char* id;
        bool pinned;
        std::int64_t updatedAt;
        bool deleted;
    };
    for (const auto& row : std::vector<Row>{{"b-old-pinned", true, 10, false},
                                            {"c-new", false, 900, false},
                                            {"a-tie-pinned", true, 500, false},
                                            {"z-tie-pinned", true, 500, false},
                                            {"d-older", false, 100, false},
                                            {"e-deleted", true, 999, true}}) {
        database.pool->write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO wiki_entries (id, user_sub, origin_device_id, created_at, updated_at, "
                "deleted_at, schema_version, is_pinned, kind, title, body_markdown, "
                "source_summary_ids) VALUES (?, 'u', 'd', 1, ?, ?, 1, ?, 'person', 'T', 'B', "
                "'[\"s1\"]')",
                {std::string(row.id), row.updatedAt,
                 row.deleted ? SQLite::Value(std::int64_t{5}) : SQLite::Value(nullptr),
                 std::int64_t{row.pinned ? 1 : 0}});
        });
    }
    database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO wiki_entries (id, user_sub, origin_device_id, created_at, updated_at, "
            "schema_version) VALUES ('f-bare', 'u', 'd', 1, 50, 1)");
    });

    const auto rows = query.allEntries();
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"z-tie-pinned", "a-tie-pinned", "b-old-pinned",
                                             "c-new", "d-older", "f-bare"}));
    EXPECT_EQ(rows[0], (WikiEntryRow{"z-tie-pinned", "T", "person", "B", "[\"s1\"]", true, 500}));
    EXPECT_EQ(rows.back(), (WikiEntryRow{"f-bare", std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, false, 50}));
}

}  // namespace wiki_list_query_test
