#include <gtest/gtest.h>

#include "TembraCore/Repositories/BaseRepository.h"
#include "TembraCore/Sync/NaturalKeyQueries.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace natural_key_queries_test {

namespace Keys = NaturalKeyQueries;
const std::string one("\x01");

class NaturalKeyQueriesTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;

    void SetUp() override {
        // Twins arrive from two devices; the unique indexes that keep one device's writes apart
        // are not what this reads.
        database.pool->write([](SQLite::Connection& db) {
            db.execute("DROP INDEX IF EXISTS ux_persons_dedup");
            db.execute("DROP INDEX IF EXISTS ux_account_state_key");
            db.execute("DROP INDEX IF EXISTS ux_event_reminder_overrides_event");
            db.execute("DROP INDEX IF EXISTS ux_action_item_prefs_ical");
        });
    }

    template <class Record>
    void insert(Record record, const std::string& id, bool deleted = false) {
        record.id = id;
        record.userSub = "user-sub";
        record.originDeviceId = "device-1";
        record.createdAt = 1;
        record.updatedAt = 1;
        record.version = 1;
        if (deleted)
            record.deletedAt = 2;
        const auto columns = record.columnValues();
        std::vector<SQLite::Value> values;
        for (const auto& column : columns)
            values.push_back(column.second);
        database.pool->write([&](SQLite::Connection& db) {
            db.execute(repositoryInsertStatement(Record::databaseTableName, columns,
                                                 InsertConflict::abort),
                       SQLite::Arguments(std::move(values)));
        });
    }

    template <class Query>
    auto query(Query body) {
        return database.pool->read(body);
    }

    template <class Record>
    static std::vector<std::string> ids(const std::vector<Record>& records) {
        std::vector<std::string> found;
        for (const auto& record : records)
            found.push_back(record.id);
        return found;
    }
};

TEST_F(NaturalKeyQueriesTest, KeysAreBuiltAndParsedStrictly) {
    EXPECT_EQ(Keys::participationNaturalKey("p", "X", "S"), "p" + one + "i" + one + "X");
    EXPECT_EQ(Keys::participationNaturalKey("p", "", "S"), "p" + one + "s" + one + "S");
    EXPECT_EQ(Keys::participationNaturalKey("p", std::nullopt, ""), std::nullopt);
    EXPECT_EQ(Keys::leadTimeNaturalKey("o", 10), "o" + one + "10");
    EXPECT_EQ(Keys::leadTimeNaturalKey("o", -5), "o" + one + "-5");

    EXPECT_EQ(Keys::parseParticipationNaturalKey("p" + one + "s" + one + "S"),
              (Keys::ParticipationKey{"p", std::nullopt, "S"}));
    const std::vector<std::string> badParticipations = {
        "p" + one + "x" + one + "S", "p" + one + "i" + one + "X" + one + "Y", "p" + one + "i", ""};
    for (const auto& key : badParticipations)
        EXPECT_EQ(Keys::parseParticipationNaturalKey(key), std::nullopt);

    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> leadCases = {
        {"10", 10},
        {"+7", 7},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"10m", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [minutes, expected] : leadCases) {
        const auto parsed = Keys::parseLeadTimeNaturalKey("o" + one + minutes);
        EXPECT_EQ(parsed ? std::optional(parsed->leadMinutes) : std::nullopt, expected) << minutes;
    }
    EXPECT_EQ(Keys::parseLeadTimeNaturalKey("o" + one + "1" + one + "2"), std::nullopt);
}

TEST_F(NaturalKeyQueriesTest, PersonsMergedOrDeletedAreNeitherFoundNorTwins) {
    insert(Person::make("a@example.com", 1), "p3");
    insert(Person::make("a@example.com", 1), "p1");
    auto merged = Person::make("a@example.com", 1);
    merged.mergedIntoPersonId = "p1";
    insert(merged, "p2");
    insert(Person::make("a@example.com", 1), "p0", true);
    insert(Person::make("b@example.com", 1), "p4");

    EXPECT_EQ(ids(query([](auto& db) { return Keys::livePersons(db, "a@example.com"); })),
              (std::vector<std::string>{"p1", "p3"}));
    EXPECT_EQ(query([](auto& db) { return Keys::duplicateCanonicalEmails(db); }),
              (std::vector<std::string>{"a@example.com"}));
}

TEST_F(NaturalKeyQueriesTest, ParticipationsPreferTheICalUID) {
    insert(Person::make("p@example.com", 1), "p");
    auto both = PersonParticipation::make("p");
    both.icalUid = "X";
    both.sourceEventId = "S";
    insert(both, "a2");
    insert(both, "a1");
    insert(both, "a0", true);
    auto bySource = PersonParticipation::make("p");
    bySource.sourceEventId = "S";
    insert(bySource, "b1");
    auto emptyUid = PersonParticipation::make("p");
    emptyUid.icalUid = "";
    emptyUid.sourceEventId = "S";
    insert(emptyUid, "c1");
    insert(emptyUid, "c2");

    const std::string iKey = "p" + one + "i" + one + "X";
    const std::string sKey = "p" + one + "s" + one + "S";
    EXPECT_EQ(ids(query([&](auto& db) { return Keys::liveParticipations(db, iKey); })),
              (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(ids(query([&](auto& db) { return Keys::liveParticipations(db, sKey); })),
              (std::vector<std::string>{"b1"}));
    EXPECT_TRUE(query([&](auto& db) {
                    return Keys::liveParticipations(db, "p" + one + "q" + one + "X");
                }).empty());
    EXPECT_EQ(query([](auto& db) { return Keys::duplicateParticipationKeys(db); }),
              (std::vector<std::string>{iKey}));
}

TEST_F(NaturalKeyQueriesTest, SingleColumnKeysAndLeadTimes) {
    insert(AccountStateEntry::make("theme", "dark"), "s2");
    insert(AccountStateEntry::make("theme", "light"), "s1");
    insert(AccountStateEntry::make("", "x"), "s3");
    insert(AccountStateEntry::make("", "y"), "s4");
    insert(EventReminderOverride::make("ev", true), "o1");
    insert(EventReminderOverride::make("ev", false), "o2");
    insert(EventReminderOverride::make(std::nullopt, false), "o3");
    insert(EventReminderOverride::make(std::nullopt, false), "o4");
    insert(EventReminderLeadTime::make("o1", 10), "l1");
    insert(EventReminderLeadTime::make("o1", 10), "l2");
    insert(EventReminderLeadTime::make("o1", 10), "l3");
    insert(EventReminderLeadTime::make("o1", -5), "l4");
    insert(ActionItemPref("uid", true), "a1");
    insert(ActionItemPref("uid", false), "a2");
    insert(ActionItemPref("", true), "a3");
    insert(ActionItemPref("", true), "a4");

    EXPECT_EQ(ids(query([](auto& db) { return Keys::liveAccountState(db, "theme"); })),
              (std::vector<std::string>{"s1", "s2"}));
    auto stateKeys = query([](auto& db) { return Keys::duplicateAccountStateKeys(db); });
    std::sort(stateKeys.begin(), stateKeys.end());
    EXPECT_EQ(stateKeys, (std::vector<std::string>{"", "theme"}));
    EXPECT_EQ(ids(query([](auto& db) { return Keys::liveOverrides(db, "ev"); })),
              (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(query([](auto& db) { return Keys::duplicateOverrideEventIds(db); }),
              (std::vector<std::string>{"ev"}));

    const std::string leadKey = Keys::leadTimeNaturalKey("o1", 10);
    EXPECT_EQ(ids(query([&](auto& db) { return Keys::liveLeadTimes(db, leadKey); })),
              (std::vector<std::string>{"l1", "l2", "l3"}));
    EXPECT_TRUE(
        query([&](auto& db) { return Keys::liveLeadTimes(db, "o1" + one + "10m"); }).empty());
    EXPECT_EQ(query([](auto& db) { return Keys::duplicateLeadTimeKeys(db); }),
              (std::vector<std::string>{leadKey}));

    EXPECT_EQ(ids(query([](auto& db) { return Keys::liveActionItemPrefs(db, "uid"); })),
              (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(query([](auto& db) { return Keys::duplicateActionItemPrefUids(db); }),
              (std::vector<std::string>{"uid"}));

    const NaturalKeyReader reader(database.pool);
    EXPECT_EQ(ids(reader.liveActionItemPrefs("uid")), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(ids(reader.liveAccountState("theme")), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(ids(reader.liveOverrides("ev")), (std::vector<std::string>{"o1", "o2"}));
    EXPECT_TRUE(reader.livePersons("nobody@example.com").empty());
    database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE action_item_prefs"); });
    EXPECT_THROW(reader.liveActionItemPrefs("uid"), TembraDatabaseError);
}

}  // namespace natural_key_queries_test
}  // namespace TembraCore
