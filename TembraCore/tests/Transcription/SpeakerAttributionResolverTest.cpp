#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Transcription/SpeakerAttributionResolver.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace speaker_attribution_resolver_test {

using Assigned = PersonAttributionMap::AssignedPerson;
using Strings = std::map<std::string, std::string>;

class SpeakerAttributionResolverTest : public ::testing::Test {
  protected:
    Testing::PeopleStore store;
    std::shared_ptr<SpeakerAttributionRepository> attributions =
        std::make_shared<SpeakerAttributionRepository>(store.database.pool, Testing::testIdentity(),
                                                       store.policy, store.database.telemetry());
    SpeakerAttributionResolver resolver{attributions, store.persons};
    std::string recording = store.recording();

    Person named(const std::optional<std::string>& email, const std::optional<std::string>& name,
                 const std::optional<std::string>& rawEmail = std::nullopt) {
        auto value = Person::make(email, 1);
        value.displayName = name;
        value.rawEmail = rawEmail;
        return store.persons->insert(value);
    }

    // `length` merges, each person into the next; returns the first and the last person.
    std::pair<Person, Person> chain(int length, const std::string& tag) {
        std::vector<Person> people;
        for (int hop = 0; hop <= length; ++hop)
            people.push_back(named(std::nullopt, tag + std::to_string(hop)));
        for (int hop = 0; hop < length; ++hop)
            store.merge(people[hop], people[hop + 1].id);
        return {people.front(), people.back()};
    }
};

TEST_F(SpeakerAttributionResolverTest, ResolvesEachVoiceToItsSurvivingLabelledPerson) {
    const auto twiceMerged = chain(2, "Carla ");
    const auto eightHops = chain(8, "Eight ");
    const auto nineHops = chain(9, "Nine ");
    const auto rawOnly = named(std::nullopt, std::string(" \n\t"), "dana@example.org");
    const auto nameless = named(std::nullopt, std::string(""));
    const auto withoutEmail = named(std::nullopt, std::string("  Erik  "));
    const auto gone = named(std::nullopt, std::string("Gone"));
    store.persons->softDelete(gone.id);

    attributions->assign(recording, "merged", twiceMerged.first.id);
    attributions->assign(recording, "eight", eightHops.first.id);
    attributions->assign(recording, "nine", nineHops.first.id);
    attributions->assign(recording, "raw", rawOnly.id);
    attributions->assign(recording, "nameless", nameless.id);
    attributions->assign(recording, "no-email", withoutEmail.id);
    attributions->assign(recording, "deleted", gone.id);
    attributions->assign(recording, "missing", std::string("no-such-person"));
    attributions->assign(recording, "unassigned", std::nullopt);
    const auto trashed = attributions->assign(recording, "trashed", withoutEmail.id);
    attributions->softDelete(trashed.id);
    attributions->assign(store.recording(), "other-recording", withoutEmail.id);

    const auto carla = *store.persons->fetch(twiceMerged.second.id);
    const std::map<std::string, Assigned> expected = {
        {"merged", {carla.id, "Carla 2", carla.canonicalEmail}},
        {"eight", {eightHops.second.id, "Eight 8", std::nullopt}},
        {"raw", {rawOnly.id, "dana", std::string("dana@example.org")}},
        {"no-email", {withoutEmail.id, "Erik", std::nullopt}},
    };
    EXPECT_EQ(resolver.resolve(recording).assigned, expected);
    EXPECT_EQ(
        resolver.labels(recording),
        (Strings{
            {"merged", "Carla 2"}, {"eight", "Eight 8"}, {"raw", "dana"}, {"no-email", "Erik"}}));
    EXPECT_EQ(resolver.emails(recording), (Strings{{"raw", "dana@example.org"}}));
    EXPECT_EQ(resolver.personIds(recording), (Strings{{"merged", carla.id},
                                                      {"eight", eightHops.second.id},
                                                      {"raw", rawOnly.id},
                                                      {"no-email", withoutEmail.id}}));
}

TEST_F(SpeakerAttributionResolverTest, CanonicalAddressWinsOverRawAndAnEmptyRecordingGivesNothing) {
    const auto person = named(std::string("ana@example.org"), std::nullopt, "Ana@Example.ORG");
    const auto empty = store.recording();
    attributions->assign(recording, "voice", person.id);

    EXPECT_EQ(resolver.resolve(recording).assigned,
              (std::map<std::string, Assigned>{
                  {"voice", {person.id, "ana", std::string("ana@example.org")}}}));
    EXPECT_TRUE(resolver.resolve(empty).assigned.empty());
    EXPECT_TRUE(resolver.labels(empty).empty());
    EXPECT_TRUE(resolver.emails(empty).empty());
    EXPECT_TRUE(resolver.personIds(empty).empty());
}

TEST_F(SpeakerAttributionResolverTest, ReadFailuresAreThrownAsDatabaseErrors) {
    attributions->assign(recording, "voice", named(std::nullopt, std::string("Ana")).id);
    store.database.pool->write([](SQLite::Connection& db) { db.execute("DROP TABLE persons"); });
    EXPECT_THROW(resolver.resolve(recording), TembraDatabaseError);
    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE speaker_attributions"); });
    EXPECT_THROW(resolver.labels(recording), TembraDatabaseError);
}

TEST(SubSpeakerNumbersTest, NumbersDistinctIdsByFirstAppearance) {
    using Ids = std::vector<std::optional<std::string>>;
    using Numbers = std::map<std::string, std::int64_t>;
    const std::vector<std::pair<Ids, Numbers>> cases = {
        {{}, {}},
        {{std::nullopt, std::string("")}, {}},
        {{std::string("b"), std::nullopt, std::string("a"), std::string("b"), std::string(""),
          std::string("c")},
         {{"b", 1}, {"a", 2}, {"c", 3}}},
    };
    for (const auto& [ids, numbers] : cases)
        EXPECT_EQ(subSpeakerNumbers(ids), numbers);
}

TEST(SpeakerAssignmentRosterTest, KeepsOtherAttendeesWithAPersonInOrder) {
    const std::vector<ResolvedAttendee> attendees = {
        {std::string("me"), "Me", true},
        {std::nullopt, "Guest", false},
        {std::string("p2"), "Bo", false},
        {std::string("p1"), "Al", false},
    };
    EXPECT_EQ(SpeakerAssignmentRoster::assignable(attendees),
              (std::vector<ResolvedAttendee>{attendees[2], attendees[3]}));
    EXPECT_TRUE(SpeakerAssignmentRoster::assignable({}).empty());
}

TEST(DefaultSpeakerAttributionNotifierTest, PostsTheRecordingIdBeforeReturning) {
    NotificationCenter center;
    std::vector<Notification> seen;
    center.addObserver(std::string(speakerAttributionsChangedNotification), nullptr,
                       [&](const Notification& notice) { seen.push_back(notice); });
    DefaultSpeakerAttributionNotifier(center).attributionsChanged("rec-1");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "tembra.speakerAttributionsChanged");
    EXPECT_EQ(seen[0].object, nullptr);
    EXPECT_EQ(seen[0].userInfo,
              (NotificationUserInfo{{"transcriptionId", NotificationValue(std::string("rec-1"))}}));
}

}  // namespace speaker_attribution_resolver_test
}  // namespace TembraCore
