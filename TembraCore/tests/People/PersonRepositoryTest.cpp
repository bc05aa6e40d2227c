#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace person_repository_test {

using Testing::PeopleStore;

class PersonRepositoryTest : public ::testing::Test {
  protected:
    PeopleStore store;
    PersonRepository& persons = *store.persons;

    std::int64_t personRows() { return store.database.count("SELECT COUNT(*) FROM persons"); }
};

TEST_F(PersonRepositoryTest, ResolveOrCreateFromNameOrAddress) {
    const auto named = persons.resolveOrCreate("  Ann Lee \n", std::nullopt);
    EXPECT_EQ(named.displayName, "Ann Lee");
    EXPECT_EQ(named.canonicalEmail, std::nullopt);
    EXPECT_EQ(named.rawEmail, std::nullopt);
    EXPECT_EQ(named.version, 1);

    EXPECT_THROW(
        {
            try {
                persons.resolveOrCreate("   ", " \t");
            } catch (const TembraDatabaseError& error) {
                EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
                throw;
            }
        },
        TembraDatabaseError);

    // An unnamed holder of an address gets the name; a named one keeps its own.
    const auto unnamed = persons.resolveOrCreate(std::nullopt, " Bo.B+x@GoogleMail.com ");
    EXPECT_EQ(unnamed.canonicalEmail, "bob@gmail.com");
    EXPECT_EQ(unnamed.rawEmail, "Bo.B+x@GoogleMail.com");
    EXPECT_EQ(unnamed.canonicalizationVersion, 1);
    const auto namedNow = persons.resolveOrCreate("Bob", "bob@gmail.com");
    EXPECT_EQ(namedNow.id, unnamed.id);
    EXPECT_EQ(namedNow.displayName, "Bob");
    EXPECT_EQ(namedNow.version, 2);
    const auto unchanged = persons.resolveOrCreate("Robert", "b.o.b@gmail.com");
    EXPECT_EQ(unchanged, namedNow);

    // Without a canonical form every call creates a person of its own.
    const auto first = persons.resolveOrCreate("Cy", "not an address");
    const auto second = persons.resolveOrCreate("Cy", "not an address");
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.rawEmail, "not an address");
    EXPECT_EQ(first.canonicalEmail, std::nullopt);
}

TEST_F(PersonRepositoryTest, AddressHeldOnlyByMergedPersonsResolvesToTheSurvivor) {
    const auto survivor =
        store.person("ann@work.example", [](Person& p) { p.displayName = "Ann"; });
    const auto loser = store.person("ann@home.example");
    store.merge(loser, survivor.id);

    // The unique index no longer guards the merged address, so creating it again would succeed;
    // the lookup must land on the survivor instead.
    EXPECT_EQ(persons.person("ann@home.example"), std::nullopt);
    EXPECT_EQ(persons.resolveOrCreate("Annie", "Ann@Home.example").id, survivor.id);
    EXPECT_EQ(persons.personFollowingMerges("ann@home.example")->id, survivor.id);
    EXPECT_EQ(personRows(), 2);

    // A chain beyond the hop bound names no survivor; a new holder is made.
    std::vector<Person> chain{store.person("link0@example.com")};
    for (int index = 1; index <= PersonRepository::defaultMergeHops + 1; ++index) {
        chain.push_back(store.person("link" + std::to_string(index) + "@example.com"));
        store.merge(chain[index - 1], chain[index].id);
    }
    EXPECT_EQ(persons.personFollowingMerges("link0@example.com"), std::nullopt);
    EXPECT_EQ(persons.personFollowingMerges("link1@example.com")->id, chain.back().id);
}

TEST_F(PersonRepositoryTest, PersonByIdFollowsMergePointersWithinTheHopLimit) {
    const auto c = store.person("c@example.com");
    const auto b = store.person("b@example.com");
    const auto a = store.person("a@example.com");
    store.merge(b, c.id);
    store.merge(a, b.id);
    EXPECT_EQ(persons.person(a.id, 8)->id, c.id);
    EXPECT_EQ(persons.person(a.id, 1)->id, b.id);
    EXPECT_EQ(persons.person(a.id, 0)->id, a.id);

    persons.softDelete(b.id);
    EXPECT_EQ(persons.person(a.id, 8), std::nullopt);
    EXPECT_EQ(persons.person("missing", 8), std::nullopt);
}

TEST_F(PersonRepositoryTest, BatchReadsSkipMergedAndDeletedAndSpanManyParts) {
    std::set<std::string> ids;
    std::vector<std::string> emails;
    const auto count = PersonRepository::maxBoundValuesPerStatement * 2 + 7;
    for (std::size_t index = 0; index < count; ++index) {
        const auto email = "p" + std::to_string(index) + "@example.com";
        ids.insert(store.person(email).id);
        emails.push_back(email);
    }
    const auto merged = store.person("merged@example.com");
    store.merge(merged, *ids.begin());
    const auto deleted = store.person("deleted@example.com");
    persons.softDelete(deleted.id);
    ids.insert({merged.id, deleted.id, "unknown"});
    emails.insert(emails.end(), {"merged@example.com", "deleted@example.com"});

    const auto byId = Async::blockOn([&] { return persons.persons(ids); });
    EXPECT_EQ(byId.size(), count);
    EXPECT_FALSE(byId.contains(merged.id));
    EXPECT_FALSE(byId.contains(deleted.id));
    const auto byEmail = persons.persons(emails);
    EXPECT_EQ(byEmail.size(), count);
    EXPECT_EQ(byEmail.at("p3@example.com").canonicalEmail, "p3@example.com");
    EXPECT_TRUE(Async::blockOn([&] { return persons.persons(std::set<std::string>{}); }).empty());
    EXPECT_TRUE(persons.persons(std::vector<std::string>{}).empty());
}

TEST_F(PersonRepositoryTest, SearchMatchesNamesAndAddressesWithoutCase) {
    store.person("zoe@example.com", [](Person& p) { p.displayName = "Zoë Quinn"; });
    store.person("max@example.com");
    auto raw = Person::make(std::nullopt, 1);
    raw.rawEmail = "Someone@Raw.example";
    persons.insert(raw);

    EXPECT_EQ(persons.persons("ZOË", 10).size(), 1u);
    EXPECT_EQ(persons.persons("  RAW.example ", 10).size(), 1u);
    EXPECT_EQ(persons.persons("example", 10).size(), 3u);
    // Blank: the most recently updated first, up to the limit.
    const auto latest = persons.persons(" ", 2);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest.front().rawEmail, "Someone@Raw.example");
    EXPECT_TRUE(persons.persons("", -1).empty());
}

TEST_F(PersonRepositoryTest, SelfPersonsPreferANamedPersonAndCountDistinctMeetings) {
    // The unnamed one is stored first, so its time-ordered id is the smaller.
    const auto unnamed = store.person("me@home.example");
    const auto named = store.person("me@work.example", [](Person& p) { p.displayName = "Me"; });
    for (const auto* self : {&unnamed, &named})
        store.participation(self->id, [](PersonParticipation& pp) { pp.isSelf = true; });
    EXPECT_EQ(persons.selfPersonIds(), (std::set<std::string>{unnamed.id, named.id}));
    EXPECT_EQ(Async::blockOn([&] { return persons.selfPersonIdsAsync(); }).size(), 2u);
    EXPECT_EQ(persons.selfPersonId(), named.id);

    // Two rows of one series are one meeting; a row without keys counts by itself.
    const auto other = store.person("other@example.com");
    for (const auto start : {1000, 3000})
        store.participation(other.id, [&](PersonParticipation& pp) {
            pp.icalUid = "series";
            pp.eventSnapshotStartMs = start;
        });
    store.participation(other.id, [](PersonParticipation& pp) { pp.sourceEventId = "e1"; });
    store.participation(other.id, [](PersonParticipation&) {});
    EXPECT_EQ(persons.distinctMeetingCount(other.id), 3);
    const auto span = store.database.pool->read(
        [&](SQLite::Connection& db) { return PersonRepository::meetingSpan(other.id, db); });
    EXPECT_EQ(span, (PersonRepository::MeetingSpan{1000, 3000}));
}

TEST_F(PersonRepositoryTest, RenameWritesOneSyncedUpdateAndRefusesMergedPersons) {
    const auto person = store.person("ann@example.com", [](Person& p) { p.displayName = "Ann"; });
    const auto renamed = persons.rename(person.id, "  Ann Lee ");
    EXPECT_EQ(renamed.displayName, "Ann Lee");
    EXPECT_EQ(renamed.version, 2);
    EXPECT_EQ(persons.fetch(person.id), renamed);
    EXPECT_EQ(persons.rename(person.id, "   ").displayName, std::nullopt);
    const auto operations = store.database.rows(
        "SELECT operation FROM sync_queue WHERE table_name = 'persons' AND row_id = ?",
        {person.id});
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations.front().text("operation"), "update");

    const auto loser = store.person("old@example.com");
    store.merge(loser, person.id);
    for (const auto& id : {loser.id, std::string("missing")}) {
        try {
            persons.rename(id, "X");
            ADD_FAILURE() << id;
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::notFound);
        }
    }
}

TEST_F(PersonRepositoryTest, TwoThreadsRacingOnOneAddressEndWithOnePerson) {
    constexpr int rounds = 25;
    for (int round = 0; round < rounds; ++round) {
        const auto email = "race" + std::to_string(round) + "@example.com";
        std::latch start(2);
        std::string ids[2];
        auto racer = [&](int index) {
            start.arrive_and_wait();
            ids[index] = persons.resolveOrCreate("Racer", email).id;
        };
        std::thread first(racer, 0);
        std::thread second(racer, 1);
        first.join();
        second.join();
        EXPECT_EQ(ids[0], ids[1]) << email;
    }
    EXPECT_EQ(personRows(), rounds);
}

}  // namespace person_repository_test
}  // namespace TembraCore
