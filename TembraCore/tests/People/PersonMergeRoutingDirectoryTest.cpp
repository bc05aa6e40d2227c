#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "TembraCore/People/PersonDirectoryQuery.h"
#include "TembraCore/People/PersonRouting.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace person_merge_routing_directory_test {

using Testing::PeopleStore;

class PersonMergeTest : public ::testing::Test {
  protected:
    PeopleStore store;

    PersonParticipation attended(const Person& person, const std::string& eventId,
                                 std::optional<std::int64_t> startMs) {
        return store.participation(person.id, [&](PersonParticipation& p) {
            p.sourceEventId = eventId;
            p.eventSnapshotStartMs = startMs;
        });
    }
    std::int64_t participationsOf(const std::string& personId, bool live = true) {
        return store.database.count(
            std::string("SELECT COUNT(*) FROM person_participations WHERE person_id = ? AND ") +
                (live ? "deleted_at IS NULL" : "deleted_at IS NOT NULL"),
            {personId});
    }
    Person stored(const std::string& id) { return *store.persons->fetchIncludingDeleted(id); }

    // Any write raises a version, so a refused merge must leave this sum as it was.
    std::int64_t versionSum() {
        return store.database.count(
            "SELECT (SELECT SUM(version) FROM persons) + "
            "(SELECT COALESCE(SUM(version), 0) FROM person_participations)");
    }
};

TEST_F(PersonMergeTest, UserMergeMovesLiveParticipationsAndWidensTheWinnersSpan) {
    const auto loser = store.person("a@x.org");
    const auto winner = store.person("b@x.org", [](Person& p) {
        p.firstSeenAtMs = 4'000;
        p.lastSeenAtMs = 4'000;
    });
    attended(loser, "e-1", 1'000);
    attended(loser, "shared", 5'000);
    const auto gone = attended(loser, "e-gone", 9'000);
    store.participations->softDelete(gone.id);
    attended(winner, "shared", 4'000);
    const auto outboxBefore = store.outboxRows("person_participations");

    const auto merged = store.persons->merge(loser.id, winner.id);

    EXPECT_EQ(merged.id, winner.id);
    EXPECT_EQ(merged.meetingCount, 2);  // e-1 and the shared meeting, counted once
    EXPECT_EQ(merged.firstSeenAtMs, 1'000);
    EXPECT_EQ(merged.lastSeenAtMs, 5'000);
    EXPECT_EQ(stored(winner.id), merged);
    EXPECT_EQ(stored(loser.id).mergedIntoPersonId, winner.id);
    EXPECT_EQ(stored(loser.id).version, loser.version + 1);
    EXPECT_EQ(participationsOf(winner.id), 3);  // both rows of the shared meeting stay
    EXPECT_EQ(participationsOf(loser.id), 0);
    EXPECT_EQ(participationsOf(loser.id, false), 1);  // the deleted one stays behind
    EXPECT_EQ(store.outboxRows("person_participations"), outboxBefore);  // coalesced per row
    EXPECT_EQ(store.database.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = "
                                   "'person_participations' AND operation = 'update'"),
              2);

    // The address still resolves to the survivor.
    EXPECT_EQ(store.persons->personFollowingMerges("a@x.org")->id, winner.id);
}

TEST_F(PersonMergeTest, UserMergeRefusalsWriteNothingAndChainsAreFollowed) {
    const auto a = store.person("a@x.org");
    const auto b = store.person("b@x.org");
    const auto c = store.person("c@x.org");
    const auto deleted = store.person("d@x.org");
    store.persons->softDelete(deleted.id);
    attended(a, "e-a", 10);
    const auto versions = versionSum();

    const auto kindOf = [&](const std::string& loser, const std::string& winner) {
        try {
            store.persons->merge(loser, winner);
        } catch (const TembraDatabaseError& error) {
            return error.kind();
        }
        return TembraDatabaseError::Kind::unknown;
    };
    EXPECT_EQ(kindOf(a.id, a.id), TembraDatabaseError::Kind::invariantViolation);
    EXPECT_EQ(kindOf(a.id, deleted.id), TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(kindOf(a.id, "missing"), TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(kindOf("missing", a.id), TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(versionSum(), versions);
    EXPECT_EQ(participationsOf(a.id), 1);

    store.persons->merge(a.id, b.id);
    EXPECT_EQ(kindOf(a.id, c.id), TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(kindOf(c.id, a.id), TembraDatabaseError::Kind::notFound);  // merged winner
    store.persons->merge(b.id, c.id);
    EXPECT_EQ(store.persons->person(a.id, PersonRepository::defaultMergeHops)->id, c.id);
    EXPECT_EQ(participationsOf(c.id), 1);
    EXPECT_EQ(stored(c.id).meetingCount, 1);
}

TEST_F(PersonMergeTest, NaturalKeyMergeInsertsUnknownLosersAndSavesAnUnknownWinner) {
    // The winner and one loser arrive from another device; one loser is stored and live, one
    // was merged elsewhere before.
    auto incomingWinner = Person::make("same@x.org", 1);
    incomingWinner.id = "winner-remote";
    incomingWinner.version = 3;
    auto incomingLoser = Person::make("same@x.org", 1);
    incomingLoser.id = "loser-remote";
    const auto localLoser = store.person("same@x.org");
    const auto elsewhere = store.person("old@x.org");
    const auto other = store.person("other@x.org");
    store.merge(elsewhere, other.id);
    attended(localLoser, "e-1", 100);
    attended(elsewhere, "e-2", 200);

    store.persons->mergeNaturalKeyDuplicates(
        incomingWinner, {incomingLoser, stored(localLoser.id), stored(elsewhere.id)});

    EXPECT_EQ(stored("loser-remote").mergedIntoPersonId, "winner-remote");
    EXPECT_EQ(stored(localLoser.id).mergedIntoPersonId, "winner-remote");
    EXPECT_EQ(stored(elsewhere.id).mergedIntoPersonId, other.id);  // keeps its old pointer
    const auto winner = stored("winner-remote");
    EXPECT_FALSE(winner.mergedIntoPersonId);
    EXPECT_EQ(winner.version, 4);  // saved as given, then written once with its statistics
    EXPECT_EQ(winner.meetingCount, 2);
    EXPECT_EQ(participationsOf("winner-remote"), 2);
    EXPECT_EQ(store.persons->person("same@x.org")->id, "winner-remote");
}

TEST_F(PersonMergeTest, NaturalKeyMergeIsAllOrNothing) {
    const auto winner = store.person("w@x.org");
    const auto loser = store.person("l@x.org");
    attended(loser, "e-1", 100);
    const auto refused = [&](const Person& w, const std::vector<Person>& losers) {
        const auto versions = versionSum();
        try {
            store.persons->mergeNaturalKeyDuplicates(w, losers);
        } catch (const TembraDatabaseError& error) {
            EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
            EXPECT_EQ(versionSum(), versions);
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused(winner, {}));
    EXPECT_TRUE(refused(winner, {loser, winner}));

    // A stored winner that was merged meanwhile rolls back the losers already marked.
    const auto survivor = store.person("s@x.org");
    store.merge(winner, survivor.id);
    EXPECT_TRUE(refused(winner, {loser}));
    EXPECT_FALSE(stored(loser.id).mergedIntoPersonId);
    EXPECT_EQ(participationsOf(loser.id), 1);
}

TEST_F(PersonMergeTest, CandidatesPutTheSameDomainFirstAndMatchWithoutCase) {
    const auto subject = store.person("me@corp.com");
    const auto stamp = [&](const std::string& email, std::optional<std::string> name,
                           std::int64_t updatedAt) {
        auto person = store.person(email, [&](Person& p) { p.displayName = name; });
        person.updatedAt = updatedAt;
        return store.persons->applyRemote(person, false);
    };
    const auto outsideNew = stamp("zed@other.org", "Zed", 500);
    const auto colleagueOld = stamp("ann@corp.com", "Ann Smith", 100);
    const auto colleagueNew = stamp("bob@corp.com", std::nullopt, 300);
    const auto outsideOld = stamp("ann@other.org", "ANN Jones", 50);
    store.merge(stamp("gone@corp.com", "Merged", 900), colleagueOld.id);
    store.persons->softDelete(stamp("del@corp.com", "Deleted", 950).id);

    const auto ids = [&](const std::string& query, std::int64_t limit) {
        std::vector<std::string> found;
        for (const auto& person : store.persons->mergeCandidates(subject.id, query, limit))
            found.push_back(person.id);
        return found;
    };
    EXPECT_EQ(ids("  \n", 10), (std::vector<std::string>{colleagueNew.id, colleagueOld.id,
                                                         outsideNew.id, outsideOld.id}));
    EXPECT_EQ(ids("aNn", 10), (std::vector<std::string>{colleagueOld.id, outsideOld.id}));
    EXPECT_EQ(ids("OTHER.ORG", 1), (std::vector<std::string>{outsideNew.id}));
    EXPECT_EQ(ids("", -1), std::vector<std::string>{});
    EXPECT_TRUE(store.persons->mergeCandidates("missing", "", 10).empty());
}

class PersonRoutingTest : public ::testing::Test {
  protected:
    PeopleStore store;
    Testing::LogCapture logs;
    PersonRouting routing{store.persons};
};

TEST_F(PersonRoutingTest, ById) {
    const auto a = store.person("a@x.org");
    const auto b = store.person("b@x.org");
    const auto c = store.person("c@x.org");
    store.merge(a, b.id);
    store.merge(b, c.id);
    EXPECT_EQ(routing.resolve(PersonTarget::id(a.id)), PersonRouteResult::resolved(c.id));
    EXPECT_NE(logs.text().find("navigateToPerson resolved by id (followedMerge=true)"),
              std::string::npos);
    EXPECT_EQ(routing.resolve(PersonTarget::id(c.id)), PersonRouteResult::resolved(c.id));
    EXPECT_NE(logs.text().find("navigateToPerson resolved by id (followedMerge=false)"),
              std::string::npos);

    // A survivor that is gone leaves the reference on the last live person.
    const auto d = store.person("d@x.org");
    const auto e = store.person("e@x.org");
    store.merge(d, e.id);
    store.persons->softDelete(e.id);
    EXPECT_EQ(routing.resolve(PersonTarget::id(d.id)), PersonRouteResult::resolved(d.id));
    EXPECT_EQ(routing.resolve(PersonTarget::id(e.id)), PersonRouteResult::notFound());
    EXPECT_EQ(routing.resolve(PersonTarget::id("missing")), PersonRouteResult::notFound());
    EXPECT_NE(logs.text().find("navigateToPerson: id not found"), std::string::npos);

    // A chain of 20 stops after 16 hops on a person that still points on.
    std::vector<Person> chain;
    for (int i = 0; i < 20; ++i)
        chain.push_back(store.person("chain" + std::to_string(i) + "@x.org"));
    for (int i = 0; i + 1 < 20; ++i)
        store.merge(chain[i], chain[i + 1].id);
    EXPECT_EQ(routing.resolve(PersonTarget::id(chain[0].id)),
              PersonRouteResult::resolved(chain[16].id));
    EXPECT_EQ(routing.resolve(PersonTarget::id(chain[4].id)),
              PersonRouteResult::resolved(chain[19].id));
}

TEST_F(PersonRoutingTest, ByEmailAndInBatches) {
    const auto live = store.person("live@x.org");
    const auto merged = store.person("merged@x.org");
    store.merge(merged, live.id);
    store.persons->softDelete(store.person("deleted@x.org").id);

    EXPECT_EQ(routing.resolve(PersonTarget::email(" Live@X.org ")),
              PersonRouteResult::resolved(live.id));
    EXPECT_EQ(routing.resolve(PersonTarget::email("no-at-sign")),
              PersonRouteResult::noHistory(std::nullopt));
    EXPECT_EQ(routing.resolve(PersonTarget::email("Merged@x.org")),
              PersonRouteResult::noHistory("merged@x.org"));
    EXPECT_EQ(routing.resolve(PersonTarget::email("deleted@x.org")),
              PersonRouteResult::noHistory("deleted@x.org"));
    const auto text = logs.text();
    EXPECT_NE(text.find("navigateToPerson: uncanonicalizable email"), std::string::npos);
    EXPECT_NE(text.find("navigateToPerson: no history for canonical email"), std::string::npos);
    EXPECT_NE(text.find("navigateToPerson resolved by email"), std::string::npos);

    EXPECT_EQ(
        routing.resolveByEmails({"live@x.org", "LIVE@x.org", "merged@x.org", "bad"}),
        (std::map<std::string, std::string>{{"live@x.org", live.id}, {"LIVE@x.org", live.id}}));
    EXPECT_NE(logs.text().find("navigateToPerson resolved by email batch=4 resolved=2"),
              std::string::npos);
    EXPECT_TRUE(routing.resolveByEmails({"bad", "worse"}).empty());
    EXPECT_NE(logs.text().find("batch=2 resolved=0"), std::string::npos);
    EXPECT_TRUE(routing.resolveByEmails({}).empty());
    EXPECT_EQ(logs.text().find("batch=0"), std::string::npos);

    EXPECT_EQ(std::unordered_set<PersonTarget>(
                  {PersonTarget::id("x"), PersonTarget::email("x"), PersonTarget::id("x")})
                  .size(),
              2u);
}

class PersonDirectoryTest : public ::testing::Test {
  protected:
    PeopleStore store;
    PersonDirectoryQuery directory{store.persons};

    Person named(const std::string& email, std::optional<std::string> name) {
        return store.person(email, [&](Person& p) { p.displayName = std::move(name); });
    }
    void markSelf(const Person& person) {
        store.participation(person.id, [](PersonParticipation& p) { p.isSelf = true; });
    }
    // Every page of the search, walked by the cursors.
    std::vector<PersonDirectoryRow> walk(const std::string& search, std::int64_t pageSize) {
        std::vector<PersonDirectoryRow> rows;
        std::optional<PersonDirectoryCursor> cursor;
        for (int pages = 0; pages < 100; ++pages) {
            const auto page = directory.page(search, cursor, pageSize);
            rows.insert(rows.end(), page.rows.begin(), page.rows.end());
            EXPECT_EQ(page.hasMore, page.nextCursor.has_value());
            if (!page.hasMore)
                break;
            cursor = page.nextCursor;
        }
        return rows;
    }
    static std::vector<std::string> keys(const std::vector<PersonDirectoryRow>& rows) {
        std::vector<std::string> found;
        for (const auto& row : rows)
            found.push_back(row.sortKey());
        return found;
    }
};

TEST_F(PersonDirectoryTest, PagesListEveryoneOnceInNameOrderAndNeverTheUser) {
    named("zoe@x.org", "zoe");
    named("adam@x.org", "Adam");
    named("b-twin1@x.org", "Bea");
    named("b-twin2@x.org", "bea");
    named("carl@x.org", "");  // sorts and lists by address
    named("dora@x.org", "Dora");
    named("eve@x.org", "Eve");
    store.persons->insert(Person::make(std::nullopt, 1));  // neither name nor address
    store.persons->softDelete(named("deleted@x.org", "Deleted").id);
    store.merge(named("merged@x.org", "Merged"), named("frank@x.org", "Frank").id);
    const auto me = named("me@x.org", "Me");
    markSelf(me);

    const auto everyone = walk("", 3);
    EXPECT_EQ(keys(everyone), (std::vector<std::string>{"Adam", "Bea", "bea", "carl@x.org", "Dora",
                                                        "Eve", "Frank", "zoe"}));
    std::set<std::string> ids;
    for (const auto& row : everyone)
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), everyone.size());
    EXPECT_EQ(everyone[3].displayName, std::nullopt);
    EXPECT_EQ(everyone[3].email, "carl@x.org");
    EXPECT_EQ(directory.count(""), 8);
    EXPECT_EQ(directory.count(" \n\t"), 8);
    EXPECT_EQ(walk(" \t", 8), everyone);

    // A page that takes exactly what remains says there is no more.
    const auto firstFive = directory.page("", std::nullopt, 5);
    const auto rest = directory.page("", firstFive.nextCursor, 3);
    EXPECT_EQ(rest.rows.size(), 3u);
    EXPECT_FALSE(rest.hasMore);
    EXPECT_FALSE(rest.nextCursor);
    EXPECT_TRUE(directory.page("", std::nullopt, 0).rows.empty());
}

TEST_F(PersonDirectoryTest, SearchMatchesWildcardsLiterallyAndCountsAgreeWithPages) {
    named("pct@x.org", "100% sure");
    named("nopct@x.org", "100 sure");
    named("under@x.org", "a_b");
    named("nounder@x.org", "axb");
    named("slash@x.org", "back\\slash");
    named("noslash@x.org", "backslash");
    named("mail@example.org", std::nullopt);
    markSelf(named("me@example.org", "Example Me"));

    struct Case {
        std::string search;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"%", {"100% sure"}},
        {"_", {"a_b"}},
        {"\\", {"back\\slash"}},
        {"A_B", {"a_b"}},
        {"EXAMPLE", {"mail@example.org"}},
        {"sure", {"100 sure", "100% sure"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        const auto rows = walk(c.search, 1);
        EXPECT_EQ(keys(rows), c.keys);
        EXPECT_EQ(directory.count(c.search), static_cast<std::int64_t>(rows.size()));
    }
}

TEST_F(PersonDirectoryTest, ManySelfPersonsStayOutWithoutBindingEachId) {
    std::vector<Person> selves;
    for (int i = 0; i < 600; ++i)
        selves.push_back(Person::make("self" + std::to_string(i) + "@x.org", 1));
    std::vector<PersonParticipation> marks;
    for (const auto& person : store.persons->applyBatch(selves, {}).upserts) {
        auto mark = PersonParticipation::make(person->id);
        mark.isSelf = true;
        marks.push_back(mark);
    }
    store.participations->applyBatch(marks, {});
    named("other@x.org", "Other");

    EXPECT_EQ(store.persons->selfPersonIds().size(), 600u);
    EXPECT_EQ(directory.count(""), 1);
    EXPECT_EQ(keys(walk("", 10)), std::vector<std::string>{"Other"});
}

}  // namespace person_merge_routing_directory_test
}  // namespace TembraCore
