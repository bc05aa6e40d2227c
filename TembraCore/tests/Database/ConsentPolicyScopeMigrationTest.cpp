#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

namespace TembraCore {
namespace {

using Testing::applyStepsBefore;
using Testing::openPool;
using Testing::TemporaryFolder;

// Files written before the scope key was unique may hold several rules for one pair; the step
// keeps the newest of each and then refuses a second row for any pair.
TEST(ConsentPolicyScopeMigrationTest, KeepsTheNewestRulePerPairAndThenRefusesDuplicates) {
    for (const auto tier : {DatabaseTier::account, DatabaseTier::source}) {
        SCOPED_TRACE(std::string(rawValue(tier)));
        TemporaryFolder folder;
        auto pool = openPool(folder.path() / "file.sqlite", tier);
        applyStepsBefore(*pool, tier, M0041_ConsentPolicyScopeUnique::identifier);
        pool->write([](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO consent_policies (id, scope, scope_key, rule, updated_at_ms) VALUES "
                "('g-old', 'global', NULL, 'always', 10), ('g-new', 'global', NULL, 'never', 20), "
                "('g-empty', 'global', '', 'ask', 15), "
                "('p-a', 'person', 'p1', 'always', 5), ('p-b', 'person', 'p1', 'never', 5), "
                "('p-null', 'person', 'p1', 'ask', NULL), "
                "('m-1', 'meeting', 'ev', 'never', NULL), "
                "('p-2', 'person', 'p2', 'ask', 1)");
        });

        migrate(tier, *pool);

        pool->read([](SQLite::Connection& db) {
            std::vector<std::string> kept;
            for (const auto& row : db.fetchAll("SELECT id FROM consent_policies ORDER BY id"))
                kept.push_back(row.text("id"));
            // Same instant: the greater id stays; a missing instant counts as oldest.
            EXPECT_EQ(kept, (std::vector<std::string>{"g-new", "m-1", "p-2", "p-b"}));
        });
        for (const char* duplicate :
             {"INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('x', 'global', "
              "NULL, 'ask')",
              "INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('x', 'global', "
              "'', 'ask')",
              "INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('x', 'person', "
              "'p2', 'ask')"}) {
            EXPECT_THROW(pool->write([&](SQLite::Connection& db) { db.execute(duplicate); }),
                         SQLite::Error)
                << duplicate;
        }
        pool->write([](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('y', "
                "'person', 'p3', 'ask'), ('z', 'data_handling', 'p2', 'true')");
        });
    }
}

}  // namespace
}  // namespace TembraCore
