#include <gtest/gtest.h>

#include <algorithm>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Voiceprints/VoiceprintTestSupport.h"

namespace TembraCore {
namespace voiceprint_service_test {

using Testing::voiceAlong;
using Testing::voiceNear;

class VoiceprintServiceTest : public ::testing::Test {
  protected:
    Testing::VoiceprintStore store;
    VoiceprintService& service = store.service;

    // `hops` merges ending in a named survivor; returns the first person's id and the survivor.
    std::pair<std::string, Person> chain(int hops) {
        std::vector<Person> people;
        for (int hop = 0; hop <= hops; ++hop)
            people.push_back(store.named("Hop " + std::to_string(hop)));
        for (int hop = 0; hop < hops; ++hop)
            store.merge(people[hop], people[hop + 1].id);
        return {people.front().id, people.back()};
    }
};

TEST_F(VoiceprintServiceTest, EnrolmentAddsThenRefinesTheSamePersonsVoice) {
    const auto ana = store.named("  Ana  ");
    const auto probe = voiceNear(0.1f);
    service.enrollOnConfirm(ana.id, probe);
    auto rows = store.known->all();
    ASSERT_EQ(rows.size(), 1u);
    const auto first = rows[0];
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(first.name, "Ana");
    EXPECT_EQ(first.personId, ana.id);
    EXPECT_EQ(first.embedding, VoiceprintEncoding::encode(probe));

    // A second probe of the same voice blends in: same row, moved 30 % and normalised.
    auto louder = voiceAlong(0);
    louder[0] = 3.0f;
    service.enrollOnConfirm(ana.id, louder);
    rows = store.known->all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, first.id);
    EXPECT_EQ(rows[0].createdAtMs, first.createdAtMs);
    EXPECT_GE(rows[0].updatedAtMs, first.updatedAtMs);
    EXPECT_EQ(store.vectorOf(first.id), VoiceprintPolicy::blend(probe, louder));
}

TEST_F(VoiceprintServiceTest, EnrolmentNeverRewritesAnotherPersonsVoice) {
    const auto ana = store.named("Ana");
    const auto ben = store.named("Ben");
    const auto bens = store.storedVoice(ben.id, voiceAlong(0), "Ben");
    const auto nobodys = store.storedVoice(std::nullopt, voiceAlong(5), "unknown");

    // Ana's voice sounds like Ben's stored one: Ana gets her own row, Ben's stays as it was.
    service.enrollOnConfirm(ana.id, voiceNear(0.1f));
    EXPECT_EQ(store.known->fetch(bens.id), bens);
    ASSERT_EQ(store.known->count(), 3);
    const auto rows = store.known->all();
    const auto anas = *std::find_if(rows.begin(), rows.end(),
                                    [&](const KnownSpeaker& r) { return r.personId == ana.id; });
    EXPECT_EQ(anas.embedding, VoiceprintEncoding::encode(voiceNear(0.1f)));

    // A stored voice of nobody is taken over by the confirmed person.
    service.enrollOnConfirm(ben.id, voiceNear(0.1f, 5));
    const auto claimed = *store.known->fetch(nobodys.id);
    EXPECT_EQ(claimed.personId, ben.id);
    EXPECT_EQ(claimed.name, "Ben");
    EXPECT_EQ(store.known->count(), 3);

    // A probe equally close to two rows of one person is ambiguous: a further row.
    const auto cara = store.named("Cara");
    store.storedVoice(cara.id, voiceNear(0.2f, 10));
    auto mirrored = voiceNear(0.2f, 10);
    std::swap(mirrored[10], mirrored[11]);
    store.storedVoice(cara.id, mirrored);
    auto between = voiceAlong(10);
    between[11] = 1.0f;
    service.enrollOnConfirm(cara.id, between);
    EXPECT_EQ(store.known->count(), 6);
}

TEST_F(VoiceprintServiceTest, EnrolmentIsQuietlyRefused) {
    const auto ana = store.named("Ana");
    const auto blank = store.persons->insert(Person::make(std::nullopt, 1));
    const auto hops = chain(9);
    struct Case {
        const char* name;
        std::string personId;
        std::vector<float> probe;
        bool consent;
    };
    const std::vector<Case> cases = {
        {"consent off", ana.id, voiceAlong(0), false},
        {"unusable probe", ana.id, std::vector<float>(256, 0.0f), true},
        {"missing person", "no-such-person", voiceAlong(0), true},
        {"empty label", blank.id, voiceAlong(0), true},
        {"merge chain of 9 hops", hops.first, voiceAlong(0), true},
    };
    Testing::LogCapture log;
    for (const auto& c : cases) {
        store.settings->setEnrollsVoiceprints(c.consent);
        service.enrollOnConfirm(c.personId, c.probe);
        EXPECT_EQ(store.known->count(), 0) << c.name;
    }
    EXPECT_EQ(log.text().find("voiceprint "), std::string::npos);
}

TEST_F(VoiceprintServiceTest, LabelsComeFromTheNameElseTheAddress) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> canonical;
        std::optional<std::string> raw;
        std::string label;
    };
    const std::vector<Case> cases = {
        {std::string(" \n"), std::string("dora@example.org"), std::string("D@x"), "dora"},
        {std::nullopt, std::nullopt, std::string("eve@example.org"), "eve"},
        {std::nullopt, std::nullopt, std::string("@frank@example.org"), "frank"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto person = Person::make(cases[i].canonical, 1);
        person.displayName = cases[i].name;
        person.rawEmail = cases[i].raw;
        person = store.persons->insert(person);
        service.enrollOnConfirm(person.id, voiceAlong(20 * i));
        const auto rows = store.known->all();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const KnownSpeaker& r) {
            return r.personId == person.id;
        });
        ASSERT_NE(row, rows.end()) << i;
        EXPECT_EQ(row->name, cases[i].label) << i;
    }
}

TEST_F(VoiceprintServiceTest, IdentificationFollowsMergesAndLeavesOutDeclinedPeople) {
    const auto merged = chain(8);
    const auto tooFar = chain(9);
    const auto ana = store.named("Ana");
    const auto ben = store.named("Ben");
    store.storedVoice(merged.first, voiceAlong(0));
    store.storedVoice(tooFar.first, voiceAlong(2));
    store.storedVoice(ana.id, voiceNear(0.10f, 4));
    store.storedVoice(ben.id, voiceNear(0.12f, 4));

    Testing::LogCapture log;
    EXPECT_EQ(service.identify(voiceNear(0.237f), {}), merged.second.id);
    EXPECT_NE(log.text().find("voiceprint match distanceCenti=24"), std::string::npos);
    EXPECT_EQ(service.identify(voiceAlong(2), {}), std::nullopt);
    EXPECT_EQ(service.identify(voiceAlong(4), {}), std::nullopt);
    EXPECT_EQ(service.identify(voiceAlong(4), {ana.id}), ben.id);
    EXPECT_EQ(service.identify(voiceAlong(0), {merged.second.id}), std::nullopt);
    EXPECT_EQ(service.identify(std::vector<float>(255, 1.0f), {}), std::nullopt);

    EXPECT_EQ(service.storedPrints(merged.second.id),
              (std::vector<std::vector<float>>{voiceAlong(0)}));
    EXPECT_EQ(service.storedPrints(merged.first), service.storedPrints(merged.second.id));
    EXPECT_TRUE(service.storedPrints(tooFar.second.id).empty());
    EXPECT_TRUE(service.storedPrints(tooFar.first).empty());
}

TEST_F(VoiceprintServiceTest, InventoryListsNewestFirstAndForgettingRemovesRows) {
    const auto merged = chain(1);
    const auto tooFar = chain(9);
    auto row = [&](const std::string& id, std::int64_t createdAtMs,
                   std::optional<std::string> personId, std::size_t bytes) {
        KnownSpeaker speaker(id, "stored " + id, SQLite::Blob(bytes, 0), std::move(personId));
        speaker.createdAtMs = createdAtMs;
        return store.known->insert(speaker);
    };
    const auto a = row("a", 1000, merged.first, 1024);
    const auto b = row("b", 1000, tooFar.first, 1024);
    const auto c = row("c", 2000, std::nullopt, 7);

    VoiceprintInventory inventory{store.known, store.persons};
    EXPECT_EQ(inventory.rows(),
              (std::vector<VoiceprintRow>{
                  {"c", std::nullopt, std::nullopt, "stored c", 2000, c.updatedAtMs},
                  {"b", std::nullopt, std::nullopt, "stored b", 1000, b.updatedAtMs},
                  {"a", merged.second.id, std::string("Hop 1"), "stored a", 1000, a.updatedAtMs},
              }));
    EXPECT_EQ(inventory.count(), 3);

    Testing::LogCapture log;
    service.forget("c");
    EXPECT_EQ(inventory.count(), 2);
    EXPECT_EQ(service.forgetAll(), 2);
    EXPECT_EQ(service.forgetAll(), 0);
    const auto text = log.text();
    EXPECT_NE(text.find("voiceprint forgotten"), std::string::npos);
    EXPECT_NE(text.find("voiceprints forgotten count=2"), std::string::npos);
    EXPECT_NE(text.find("voiceprints forgotten count=0"), std::string::npos);

    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE known_speakers"); });
    EXPECT_THROW(service.identify(voiceAlong(0), {}), TembraDatabaseError);
    EXPECT_THROW(inventory.rows(), TembraDatabaseError);
}

}  // namespace voiceprint_service_test
}  // namespace TembraCore
