#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "TembraCore/Summaries/MeetingAttendeeResolver.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace meeting_attendee_resolver_test {

// Sorting follows the current locale; the tests pin it and put the previous one back.
class PinnedLocale {
  public:
    explicit PinnedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~PinnedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
};

class MeetingAttendeeResolverTest : public ::testing::Test {
  protected:
    std::map<std::string, std::vector<ResolvedAttendee>> byTranscription(
        const std::vector<std::string>& ids, const std::string& userSub = "user-sub") {
        return store.database.pool->read([&](SQLite::Connection& db) {
            return MeetingAttendeeResolver::attendeesByTranscription(db, ids, userSub);
        });
    }

    std::vector<std::string> labels(const std::vector<ResolvedAttendee>& attendees) {
        std::vector<std::string> result;
        for (const auto& attendee : attendees)
            result.push_back(attendee.label);
        return result;
    }

    PinnedLocale locale{"en_US"};
    Testing::RecordingStore store;
    std::shared_ptr<PersonRepository> persons = std::make_shared<PersonRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    MeetingAttendeeResolver resolver{persons};
};

TEST_F(MeetingAttendeeResolverTest, FollowsAllThreeLinksAndListsAPersonOnce) {
    const auto meeting = store.recording([](Transcription& t) {
        t.sourceEventId = "event-1";
        t.icalUid = "uid-1";
    });
    const auto direct = store.person("Direct", "direct@example.com");
    const auto byEvent = store.person("By Event", "event@example.com");
    const auto byUid = store.person("By Uid", "uid@example.com");
    const auto twice = store.person("Twice", "twice@example.com");
    store.participation(direct, [&](auto& p) { p.transcriptionId = meeting; });
    store.participation(byEvent, [](auto& p) { p.sourceEventId = "event-1"; });
    store.participation(byUid, [](auto& p) { p.icalUid = "uid-1"; });
    store.participation(twice, [&](auto& p) { p.transcriptionId = meeting; });
    store.participation(twice, [](auto& p) {
        p.sourceEventId = "event-1";
        p.isSelf = true;
    });

    auto transcription = *store.transcriptions.fetch(meeting);
    const auto attendees = resolver.attendees(transcription);
    EXPECT_EQ(labels(attendees),
              (std::vector<std::string>{"By Event", "By Uid", "Direct", "Twice"}));
    for (const auto& attendee : attendees)
        EXPECT_EQ(attendee.isSelf, attendee.personId == twice) << attendee.label;
}

TEST_F(MeetingAttendeeResolverTest, LeavesOutPersonsAndLinksThatDoNotCount) {
    const auto meeting = store.recording([](Transcription& t) { t.sourceEventId = "event-1"; });
    const auto kept = store.person("Kept", "kept@example.com");
    const auto merged = store.person("Merged", "merged@example.com");
    const auto deleted = store.person("Deleted", "deleted@example.com");
    const auto goneLink = store.person("Gone Link", "gone@example.com");
    const auto foreign = store.person("Foreign", "foreign@example.com");
    for (const auto& id : {kept, merged, deleted, foreign})
        store.participation(id, [&](auto& p) { p.transcriptionId = meeting; });
    const auto link = store.participation(goneLink, [&](auto& p) { p.transcriptionId = meeting; });
    store.set("persons", "merged_into_person_id = ?", merged, {kept});
    store.persons.softDelete(deleted);
    store.participations.softDelete(link);
    store.set("persons", "user_sub = 'someone-else'", foreign);
    const auto unlinked = store.person("Unlinked", "unlinked@example.com");
    store.participation(unlinked, [](auto& p) { p.sourceEventId = "event-2"; });

    const auto result = byTranscription({meeting});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(labels(result.at(meeting)), std::vector<std::string>{"Kept"});

    const auto trashed = store.recording();
    store.participation(kept, [&](auto& p) { p.transcriptionId = trashed; });
    store.transcriptions.softDelete(trashed);
    EXPECT_TRUE(byTranscription({trashed, "no-such-recording"}).empty());
    EXPECT_TRUE(byTranscription({}).empty());
    EXPECT_EQ(labels(byTranscription({meeting}, "someone-else").at(meeting)),
              std::vector<std::string>{"Foreign"});
}

TEST_F(MeetingAttendeeResolverTest, LabelsSortIgnoringCaseThenByPersonId) {
    const auto meeting = store.recording();
    const auto first = store.person("bob", "bob1@example.com");
    const auto second = store.person("Bob", "bob2@example.com");
    const auto blank = store.person("  \n", "");
    const auto mailOnly = store.person("", "alice@example.com");
    const auto emilie = store.person("\xC3\x89milie", "emilie@example.com");  // "Émilie"
    const auto zed = store.person("zed", "zed@example.com");
    for (const auto& id : {zed, emilie, second, blank, first, mailOnly})
        store.participation(id, [&](auto& p) { p.transcriptionId = meeting; });

    const auto attendees = byTranscription({meeting}).at(meeting);
    EXPECT_EQ(labels(attendees),
              (std::vector<std::string>{"", "alice", "bob", "Bob", "\xC3\x89milie", "zed"}));
    EXPECT_EQ(attendees[2].personId, std::min(first, second));
    EXPECT_EQ(attendees[3].personId, std::max(first, second));
}

TEST(AttendeeLabelTest, NameThenAddressThenNothing) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> email;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  Ada Lovelace\n", "ada@example.com", "Ada Lovelace"},
        {"\xE2\x80\x83", "ada@example.com", "ada"},  // an em space is white space too
        {std::nullopt, "@example.com", "example.com"},
        {std::nullopt, "no-at-sign", "no-at-sign"},
        {std::nullopt, "@@", ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingAttendeeResolver::attendeeLabel(c.name, c.email), c.expected)
            << c.name.value_or("null") << " / " << c.email.value_or("null");
}

TEST(ConfirmedOneToOneTest, CountsTheOthersAndNamesTheOnlyOne) {
    const ResolvedAttendee self{"me", "Me", true};
    const ResolvedAttendee ada{"p1", "Ada", false};
    const ResolvedAttendee unnamed{"p2", "", false};
    struct Case {
        std::vector<ResolvedAttendee> attendees;
        std::optional<std::int64_t> count;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt},
        {{self}, 0, std::nullopt},
        {{self, ada}, 1, "Ada"},
        {{ada}, 1, "Ada"},
        {{self, unnamed}, 1, std::nullopt},
        {{self, ada, unnamed}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        const ConfirmedOneToOne summary(c.attendees);
        EXPECT_EQ(summary.otherAttendeeCount, c.count) << c.attendees.size();
        EXPECT_EQ(summary.otherAttendeeName, c.name) << c.attendees.size();
    }
}

TEST(CaptureOccurrenceTest, DatesTheStartInItsOwnZone) {
    constexpr std::int64_t lateEvening = 1'765'927'800'000;  // 2025-12-16T23:30:00Z, a Tuesday
    EXPECT_EQ((CaptureOccurrence{lateEvening, "Africa/Cairo"}.promptLine()),
              "Recorded: Wednesday, 2025-12-17 (Africa/Cairo)");
    EXPECT_EQ((CaptureOccurrence{lateEvening, "UTC"}.promptLine()),
              "Recorded: Tuesday, 2025-12-16 (UTC)");
    EXPECT_EQ((CaptureOccurrence{lateEvening, "America/New_York"}.promptLine()),
              "Recorded: Tuesday, 2025-12-16 (America/New_York)");
    EXPECT_NE((CaptureOccurrence{lateEvening, "UTC"}), (CaptureOccurrence{lateEvening, "Etc/GMT"}));
}

}  // namespace meeting_attendee_resolver_test
}  // namespace TembraCore
