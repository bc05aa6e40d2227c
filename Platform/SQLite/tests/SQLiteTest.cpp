#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Platform/SQLite/SQLite.h"

using namespace SQLite;
namespace fs = std::filesystem;

namespace {

class TempDatabase {
  public:
    TempDatabase() {
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() /
                  ("tembra-sqlite-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(folder_);
    }
    ~TempDatabase() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path file() const { return folder_ / "test.sqlite"; }

  private:
    fs::path folder_;
};

std::shared_ptr<Pool> openPool(const fs::path& file) {
    return Pool::open(file, Configuration{.label = "test"});
}

}  // namespace

TEST(Connection, BindsValuesAndReadsRowsByColumnName) {
    Connection db(":memory:", false);
    db.execute(
        "CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, x REAL, b BLOB, note TEXT);"
        "CREATE INDEX t_n ON t(n);");
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
               {std::string("a'); DROP TABLE t; --"), std::int64_t{7}, 1.5, Blob{1, 2}, nullptr});
    db.execute("INSERT INTO t (id, n) VALUES (:id, :n)",
               Arguments({{"id", std::string("b")}, {"n", std::int64_t{9}}}));

    const auto rows = db.fetchAll("SELECT * FROM t ORDER BY n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("id"), "a'); DROP TABLE t; --");
    EXPECT_EQ(rows[0].integer("n"), 7);
    EXPECT_EQ(rows[0].real("x"), 1.5);
    EXPECT_EQ(rows[0].blob("b"), (Blob{1, 2}));
    EXPECT_TRUE(rows[0].isNull("note"));
    EXPECT_EQ(rows[1].optionalText("note"), std::nullopt);
    EXPECT_EQ(db.fetchInteger("SELECT count(*) FROM t WHERE n > ?", {std::int64_t{8}}), 1);
    EXPECT_THROW(rows[0]["missing"], std::out_of_range);
}

TEST(Connection, ReportsSQLiteErrorsWithTheirExtendedCodes) {
    Connection db(":memory:", false);
    db.execute("CREATE TABLE t (id TEXT PRIMARY KEY)");
    db.execute("INSERT INTO t VALUES ('a')");
    try {
        db.execute("INSERT INTO t VALUES ('a')");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_NE(error.message().find("UNIQUE"), std::string::npos);
    }
    EXPECT_THROW(db.execute("SELEC nonsense"), Error);
    EXPECT_THROW(db.execute("SELECT ?; SELECT 1", {std::int64_t{1}}), Error);  // one statement only
}

TEST(Connection, SavesByPrimaryKey) {
    Connection db(":memory:", false);
    db.execute("CREATE TABLE prefs (key TEXT, scope TEXT, value TEXT, PRIMARY KEY (key, scope))");
    db.save("prefs",
            {{"key", std::string("k")}, {"scope", std::string("s")}, {"value", std::string("1")}},
            {"key", "scope"});
    db.save("prefs",
            {{"key", std::string("k")}, {"scope", std::string("s")}, {"value", std::string("2")}},
            {"key", "scope"});
    EXPECT_EQ(db.fetchText("SELECT value FROM prefs"), "2");
    EXPECT_EQ(db.fetchInteger("SELECT count(*) FROM prefs"), 1);
    EXPECT_FALSE(db.update("prefs", {{"key", std::string("x")}, {"scope", std::string("s")}},
                           {"key", "scope"}));
}

TEST(Connection, CallbacksRunAfterTheOutermostTransactionEnds) {
    Connection db(":memory:", false);
    db.execute("CREATE TABLE t (n INTEGER)");
    std::vector<std::string> events;
    db.transaction(true, [&](Connection& c) {
        c.execute("INSERT INTO t VALUES (1)");
        c.afterTransaction(
            [&](bool committed) { events.push_back(committed ? "commit" : "rollback"); });
        try {
            c.transaction(true, [&](Connection& inner) {
                inner.execute("INSERT INTO t VALUES (2)");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(events.empty());
    });
    EXPECT_EQ(events, std::vector<std::string>{"commit"});
    EXPECT_EQ(db.fetchText("SELECT group_concat(n) FROM t"), "1");

    EXPECT_THROW(db.transaction(true,
                                [&](Connection& c) {
                                    c.execute("INSERT INTO t VALUES (3)");
                                    c.afterTransaction([&](bool committed) {
                                        events.push_back(committed ? "commit" : "rollback");
                                    });
                                    throw std::runtime_error("outer");
                                }),
                 std::runtime_error);
    EXPECT_EQ(events, (std::vector<std::string>{"commit", "rollback"}));
    EXPECT_EQ(db.fetchInteger("SELECT count(*) FROM t"), 1);
}

TEST(Pool, SerialisesWritersAndLetsReadersSeeCommittedData) {
    TempDatabase temp;
    auto pool = openPool(temp.file());
    pool->write([](Connection& c) {
        c.execute("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0)");
    });
    EXPECT_EQ(pool->writeWithoutTransaction(
                  [](Connection& c) { return c.fetchText("PRAGMA journal_mode"); }),
              "wal");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                pool->write([](Connection& c) {
                    const auto n = c.fetchInteger("SELECT n FROM counter").value();
                    c.execute("UPDATE counter SET n = ?", {n + 1});
                });
                pool->read([](Connection& c) { return c.fetchInteger("SELECT n FROM counter"); });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(pool->read([](Connection& c) { return c.fetchInteger("SELECT n FROM counter"); }),
              200);
    EXPECT_THROW(pool->read([](Connection& c) { c.execute("INSERT INTO counter VALUES (1)"); }),
                 Error);
}

TEST(Pool, ASingleConnectionQueueReadsOnItsWriter) {
    TempDatabase temp;
    auto queue = Pool::open(temp.file(), Configuration{.label = "queue", .maximumReaderCount = 0});
    queue->write([](Connection& c) { c.execute("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (4)"); });
    EXPECT_EQ(queue->read([](Connection& c) {
        EXPECT_FALSE(c.isReadOnly());
        return c.fetchInteger("SELECT n FROM t");
    }),
              4);
}

TEST(Pool, RefusesWorkWhileSuspendedAndResumes) {
    TempDatabase temp;
    auto pool = openPool(temp.file());
    pool->write([](Connection& c) { c.execute("CREATE TABLE t (n INTEGER)"); });
    postSuspendNotification();
    try {
        pool->read([](Connection& c) { return c.fetchInteger("SELECT count(*) FROM t"); });
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_INTERRUPT);
    }
    TempDatabase other;
    auto later = openPool(other.file());
    EXPECT_TRUE(later->isSuspended());
    postResumeNotification();
    EXPECT_EQ(pool->read([](Connection& c) { return c.fetchInteger("SELECT count(*) FROM t"); }),
              0);
    EXPECT_FALSE(later->isSuspended());
}

TEST(Migrator, AppliesPendingStepsOnceInOrderAndRollsBackAFailingOne) {
    TempDatabase temp;
    auto pool = openPool(temp.file());
    Migrator migrator;
    migrator.registerMigration(
        "0001_a", [](Connection& c) { c.execute("CREATE TABLE a (id INTEGER PRIMARY KEY)"); });
    migrator.registerMigration("0002_b", [](Connection& c) {
        c.execute("CREATE TABLE b (a_id INTEGER REFERENCES a(id))");
    });
    migrator.migrate(*pool);
    migrator.migrate(*pool);
    auto applied = pool->read([](Connection& c) { return Migrator::appliedIdentifiers(c); });
    EXPECT_EQ(applied, (std::vector<std::string>{"0001_a", "0002_b"}));

    Migrator failing = migrator;
    failing.registerMigration("0003_bad", [](Connection& c) {
        c.execute("CREATE TABLE c (n INTEGER)");
        c.execute("INSERT INTO nowhere VALUES (1)");
    });
    EXPECT_THROW(failing.migrate(*pool), Error);
    EXPECT_FALSE(pool->read([](Connection& c) {
        return c.fetchInteger("SELECT 1 FROM sqlite_master WHERE name = 'c'").has_value();
    }));
    EXPECT_EQ(pool->read([](Connection& c) { return Migrator::appliedIdentifiers(c); }).size(), 2u);

    Migrator dangling = migrator;
    dangling.registerMigration("0003_dangling",
                               [](Connection& c) { c.execute("INSERT INTO b VALUES (42)"); });
    EXPECT_THROW(dangling.migrate(*pool), Error);  // the foreign-key check fails the step
    EXPECT_EQ(pool->read([](Connection& c) { return c.fetchInteger("SELECT count(*) FROM b"); }),
              0);

    Migrator older;
    older.registerMigration("0001_a", [](Connection&) {});
    EXPECT_TRUE(pool->read([&](Connection& c) { return older.hasBeenSuperseded(c); }));
    EXPECT_FALSE(pool->read([&](Connection& c) { return migrator.hasBeenSuperseded(c); }));
}
