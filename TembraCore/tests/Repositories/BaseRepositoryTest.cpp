#include <gtest/gtest.h>

#include <stdexcept>

#include "TembraCore/Repositories/BaseRepository.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

struct Item {
    static constexpr std::string_view databaseTableName = "test_items";
    std::string id;
    std::string value;

    static Item fromRow(const SQLite::Row& row) { return {row.text("id"), row.text("value")}; }
    ColumnValues columnValues() const { return {{"id", id}, {"value", value}}; }
    bool operator==(const Item&) const = default;
};

class DenyingPolicy final : public AuthorizationPolicy {
  public:
    void authorize(const AuthorizationRequest&) const override {
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    }
    void record(const AuthorizationRequest& request, AuthorizationDecision decision,
                SQLite::Connection& db) const override {
        PermissiveLoggingPolicy().record(request, decision, db);
    }
};

class BaseRepositoryTest : public ::testing::Test {
  protected:
    BaseRepositoryTest() {
        database.pool->write([](SQLite::Connection& db) {
            db.execute("CREATE TABLE test_items (id TEXT PRIMARY KEY NOT NULL, value TEXT)");
        });
    }

    BaseRepository<Item> repository(bool hasAuditLog,
                                    std::shared_ptr<const AuthorizationPolicy> policy =
                                        std::make_shared<PermissiveLoggingPolicy>()) {
        return BaseRepository<Item>(database.pool, Testing::testIdentity(), std::move(policy),
                                    hasAuditLog, database.telemetry());
    }

    Testing::AccountDatabase database;
};

TEST_F(BaseRepositoryTest, ReadsAndWritesWithTelemetry) {
    auto repo = repository(true);
    EXPECT_FALSE(repo.fetch("a").has_value());
    EXPECT_TRUE(repo.fetchAll().empty());
    EXPECT_TRUE(database.events.empty());

    EXPECT_EQ(repo.insert({"a", "1"}), (Item{"a", "1"}));
    EXPECT_EQ(repo.fetch("a"), (Item{"a", "1"}));
    repo.delete_("a");
    repo.delete_("a");  // no row: still a success
    EXPECT_FALSE(repo.fetch("a").has_value());

    ASSERT_EQ(database.events.size(), 3u);
    EXPECT_EQ(database.events[2].op, MutationOp::delete_);
    EXPECT_TRUE(database.events[2].success);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM authorization_audit_log WHERE decision = "
                             "'allow'"),
              3);
}

TEST_F(BaseRepositoryTest, FailuresAreConvertedWithTheirSQLiteCode) {
    auto repo = repository(true);
    repo.insert({"a", "1"});
    database.events.clear();

    struct Case {
        std::function<void()> run;
        TembraDatabaseError::Kind kind;
        std::optional<std::int64_t> code;
    };
    const std::vector<Case> cases{
        {[&] {
             repo.insert({"a", "2"});
         },
         TembraDatabaseError::Kind::constraintViolation, 19},
        {[&] {
             repo.write(MutationOp::update, [](SQLite::Connection&) {
                 throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
             });
         },
         TembraDatabaseError::Kind::notFound, std::nullopt},
        {[&] {
             repo.write(MutationOp::update,
                        [](SQLite::Connection& db) { db.execute("SELECT * FROM nowhere"); });
         },
         TembraDatabaseError::Kind::unknown, 1},
        {[&] {
             repo.write(MutationOp::update,
                        [](SQLite::Connection&) { throw std::runtime_error("other"); });
         },
         TembraDatabaseError::Kind::unknown, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        try {
            cases[i].run();
            ADD_FAILURE() << "case " << i << " did not fail";
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), cases[i].kind) << i;
        }
        ASSERT_EQ(database.events.size(), i + 1);
        EXPECT_FALSE(database.events[i].success) << i;
        EXPECT_EQ(database.events[i].sqliteCode, cases[i].code) << i;
        EXPECT_EQ(database.events[i].failure->kind(), cases[i].kind) << i;
    }
    // The allow rows of the failed writes rolled back with them.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM authorization_audit_log"), 1);
}

TEST_F(BaseRepositoryTest, DenialIsRecordedInItsOwnTransactionAndBodyNeverRuns) {
    for (const bool hasAuditLog : {true, false}) {
        auto repo = repository(hasAuditLog, std::make_shared<DenyingPolicy>());
        bool ran = false;
        try {
            repo.write(MutationOp::insert, [&](SQLite::Connection&) { ran = true; });
            ADD_FAILURE() << "write was not denied";
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
        }
        EXPECT_FALSE(ran);
    }
    const auto audit = database.rows("SELECT decision FROM authorization_audit_log");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("decision"), "deny");
}

}  // namespace
}  // namespace TembraCore
