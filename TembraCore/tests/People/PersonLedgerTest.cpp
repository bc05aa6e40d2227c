#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/People/PersonLedgerService.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace person_ledger_test {

constexpr std::int64_t nowMs = 1'780'000'000'000;  // a Thursday afternoon, UTC
constexpr std::int64_t dayMs = 86'400'000;

// The person store with the action items beside it, on one account file.
struct LedgerStore : Testing::PeopleStore {
    std::shared_ptr<ActionItemRepository> actionItems = std::make_shared<ActionItemRepository>(
        database.pool, Testing::testIdentity(), policy, database.telemetry());
    PersonLedgerService service{actionItems, persons, [] { return nowMs; },
                                [] { return *GregorianCalendar::inTimeZone("UTC"); }};
    std::int64_t nextOrder = 0;

    ActionItem item(const std::function<void(ActionItem&)>& shape) {
        ActionItem value(std::string("item"));
        value.displayOrder = nextOrder++;
        shape(value);
        return actionItems->insert(value);
    }
    void markSelf(const Person& person, std::optional<std::string> eventId = std::nullopt) {
        participation(person.id, [&](PersonParticipation& p) {
            p.isSelf = true;
            p.sourceEventId = eventId;
        });
    }
    void attended(const Person& person, const std::string& eventId) {
        participation(person.id, [&](PersonParticipation& p) { p.sourceEventId = eventId; });
    }
    std::string meeting(const std::string& eventId, const std::string& title) {
        return recording([&](Transcription& t) {
            t.sourceEventId = eventId;
            t.eventSnapshotTitle = title;
        });
    }
    CorpusLedger corpus() {
        return Async::blockOn([this] { return service.corpusLedger(); });
    }
    PersonLedgerService::PersonLedger ledger(const std::string& personId) {
        return Async::blockOn([this, personId] { return service.ledger(personId); });
    }
};

std::vector<std::string> idsOf(const std::vector<LedgerItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

std::map<std::string, std::vector<std::string>> idsOf(const LedgerByPerson& ledgers) {
    std::map<std::string, std::vector<std::string>> ids;
    for (const auto& entry : ledgers)
        ids[entry.first] = idsOf(entry.second);
    return ids;
}

using Ids = std::vector<std::string>;

TEST(PersonLedgerTest, AnItemOfAMergedChainIsInEveryAliasLedgerAndUnderTheSurvivorInTheCorpus) {
    LedgerStore store;
    const auto a = store.person("a@x.org");
    const auto b = store.person("b@x.org");
    const auto c = store.person("c@x.org");
    const auto item = store.item([&](ActionItem& i) { i.personId = b.id; });
    store.persons->merge(b.id, a.id);
    store.persons->merge(a.id, c.id);

    for (const auto* person : {&a, &b, &c}) {
        EXPECT_EQ(idsOf(store.service.theyOweYou(person->id)), Ids{item.id});
        EXPECT_EQ(idsOf(store.ledger(person->id).first), Ids{item.id});
    }
    const auto corpus = store.corpus();
    EXPECT_EQ(idsOf(corpus.theyOweYou), (std::map<std::string, Ids>{{c.id, {item.id}}}));
    EXPECT_TRUE(corpus.youOweThem.empty());  // no self person yet
    EXPECT_EQ(corpus.personIds(), std::set<std::string>{c.id});

    // A chain that ends in a deleted person belongs to nobody in the corpus.
    store.persons->softDelete(c.id);
    EXPECT_TRUE(store.corpus().theyOweYou.empty());
}

TEST(PersonLedgerTest, CreditorsMeetingsAndCounts) {
    LedgerStore store;
    const auto me = store.person("me@x.org");
    const auto pat = store.person("pat@x.org");
    const auto quinn = store.person("quinn@x.org");
    const auto standup = store.meeting("ev-1", "Standup");
    const auto removed = store.meeting("ev-2", "Removed");
    store.attended(pat, "ev-1");
    store.attended(quinn, "ev-1");
    store.attended(pat, "ev-2");

    const auto mine = [&](const std::function<void(ActionItem&)>& shape) {
        return store.item([&](ActionItem& i) {
            i.personId = me.id;
            shape(i);
        });
    };
    const auto fromMeeting = mine([&](ActionItem& i) {
        i.transcriptionId = standup;
        i.dueDateMs = nowMs + dayMs;
        i.summaryId = "summary-1";
    });
    const auto toQuinn = mine([&](ActionItem& i) {
        i.transcriptionId = standup;
        i.owedToPersonId = quinn.id;
    });
    const auto toPat = mine([&](ActionItem& i) {
        i.owedToPersonId = pat.id;
        i.dueDateMs = nowMs - 2 * dayMs;
    });
    const auto undated = mine([&](ActionItem& i) {
        i.transcriptionId = standup;
        i.description.reset();
    });
    mine([&](ActionItem& i) {
        i.transcriptionId = standup;
        i.completedAtMs = nowMs;
    });
    store.actionItems->softDelete(mine([&](ActionItem& i) { i.transcriptionId = standup; }).id);
    const auto ofRemovedMeeting = mine([&](ActionItem& i) { i.transcriptionId = removed; });
    store.transcriptions.softDelete(removed);
    const auto patsLate = store.item([&](ActionItem& i) {
        i.personId = pat.id;
        i.dueDateMs = nowMs - dayMs;
    });
    const auto patsOpen = store.item([&](ActionItem& i) { i.personId = pat.id; });
    static_cast<void>(ofRemovedMeeting);

    // Without a self person nothing is owed by the user.
    EXPECT_TRUE(store.service.youOweThem(pat.id).empty());
    EXPECT_EQ(store.service.openItemsCount(pat.id), (OpenItemsCount{2, 0, 2}));
    EXPECT_TRUE(store.corpus().youOweThem.empty());

    store.markSelf(me, "ev-1");
    const auto forPat = store.service.youOweThem(pat.id);
    EXPECT_EQ(idsOf(forPat), (Ids{toPat.id, fromMeeting.id, undated.id}));
    EXPECT_EQ(forPat[0].urgency, UrgencyBucket::overdue);
    EXPECT_EQ(forPat[1].urgency, UrgencyBucket::thisWeek);
    EXPECT_EQ(forPat[1].meetingLabel, "Standup");
    EXPECT_TRUE(forPat[1].isExtracted);
    EXPECT_FALSE(forPat[0].meetingLabel);
    EXPECT_EQ(forPat[2].text, "");
    EXPECT_EQ(forPat[2].urgency, UrgencyBucket::none);
    EXPECT_EQ(idsOf(store.service.youOweThem(quinn.id)),
              (Ids{fromMeeting.id, toQuinn.id, undated.id}));
    EXPECT_EQ(store.service.openItemsCount(pat.id), (OpenItemsCount{5, 3, 2}));
    EXPECT_EQ(idsOf(store.ledger(pat.id).second), idsOf(forPat));
    EXPECT_EQ(idsOf(store.ledger(pat.id).first), (Ids{patsLate.id, patsOpen.id}));

    // The person statements keep the user's own persons; the corpus leaves them out.
    EXPECT_EQ(idsOf(store.service.youOweThem(me.id)), (Ids{fromMeeting.id, undated.id}));
    const auto corpus = store.corpus();
    EXPECT_EQ(idsOf(corpus.youOweThem),
              (std::map<std::string, Ids>{{pat.id, idsOf(forPat)},
                                          {quinn.id, {fromMeeting.id, toQuinn.id, undated.id}}}));
    EXPECT_EQ(idsOf(corpus.theyOweYou),
              (std::map<std::string, Ids>{{pat.id, {patsLate.id, patsOpen.id}}}));
}

// Builds a varied account: merges, a deleted survivor, meetings, creditors and every kind of
// item, from a fixed seed.
void fillVariedAccount(LedgerStore& store, std::vector<Person>& people) {
    for (int i = 0; i < 10; ++i)
        people.push_back(store.person("p" + std::to_string(i) + "@x.org"));
    store.markSelf(people[0], "ev-0");
    store.markSelf(people[1], "ev-1");
    store.persons->merge(people[2].id, people[3].id);
    store.persons->merge(people[3].id, people[4].id);
    store.persons->merge(people[5].id, people[6].id);
    store.persons->softDelete(people[6].id);
    std::vector<std::string> recordings;
    for (int e = 0; e < 4; ++e) {
        recordings.push_back(store.meeting("ev-" + std::to_string(e), "M" + std::to_string(e)));
        for (int p = 2; p < 10; ++p)
            if ((p + e) % 3 != 0)
                store.attended(people[p], "ev-" + std::to_string(e));
    }
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 8) % bound;
    };
    for (int n = 0; n < 80; ++n)
        store.item([&](ActionItem& i) {
            i.personId = people[next(10)].id;
            if (next(3) == 0)
                i.owedToPersonId = people[next(10)].id;
            if (next(4) != 0)
                i.transcriptionId = recordings[next(4)];
            if (next(2) == 0)
                i.dueDateMs = nowMs + (static_cast<std::int64_t>(next(20)) - 10) * dayMs;
            if (next(8) == 0)
                i.completedAtMs = nowMs;
        });
}

TEST(PersonLedgerTest, TheCorpusAgreesWithThePersonStatementsForEveryoneButTheUser) {
    LedgerStore store;
    std::vector<Person> people;
    fillVariedAccount(store, people);

    const auto check = [&] {
        const auto selfIds = store.persons->selfPersonIds();
        const auto corpus = store.corpus();
        int compared = 0;
        for (const auto& person : store.persons->fetchAll()) {
            if (person.mergedIntoPersonId || selfIds.contains(person.id))
                continue;
            SCOPED_TRACE(person.canonicalEmail.value_or(person.id));
            const auto theirs = corpus.theyOweYou.find(person.id);
            const auto ours = corpus.youOweThem.find(person.id);
            EXPECT_EQ(theirs == corpus.theyOweYou.end() ? Ids{} : idsOf(theirs->second),
                      idsOf(store.service.theyOweYou(person.id)));
            EXPECT_EQ(ours == corpus.youOweThem.end() ? Ids{} : idsOf(ours->second),
                      idsOf(store.service.youOweThem(person.id)));
            ++compared;
        }
        EXPECT_EQ(compared, 4);  // four of the ten are neither the user, merged nor deleted
        EXPECT_FALSE(corpus.youOweThem.empty());
        for (const auto& id : selfIds) {
            EXPECT_FALSE(corpus.theyOweYou.contains(id));
            EXPECT_FALSE(corpus.youOweThem.contains(id));
        }
    };
    check();

    // Past the bound-parameter budget the id lists are bound as one array; answers stay the same.
    std::vector<Person> extraSelves;
    for (int i = 0; i < 600; ++i)
        extraSelves.push_back(Person::make("self" + std::to_string(i) + "@x.org", 1));
    std::vector<PersonParticipation> marks;
    for (const auto& person : store.persons->applyBatch(extraSelves, {}).upserts) {
        auto mark = PersonParticipation::make(person->id);
        mark.isSelf = true;
        marks.push_back(mark);
    }
    store.participations->applyBatch(marks, {});
    ASSERT_GT(store.persons->selfPersonIds().size(), PersonLedgerSQL::maxBoundIds);
    check();
}

}  // namespace person_ledger_test
}  // namespace TembraCore
