#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/People/PersonExtractionCoordinator.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace person_extraction_test {

using namespace std::chrono_literals;
using Testing::PeopleStore;

constexpr std::int64_t hourMs = 3'600'000;
constexpr std::int64_t dayMs = 24 * hourMs;
constexpr std::int64_t windowFrom = 1'780'000'000'000;
constexpr std::int64_t windowTo = windowFrom + 10 * dayMs;

RemoteAttendee attendee(std::string email, std::string status = "accepted") {
    RemoteAttendee value;
    value.email = std::move(email);
    value.displayName = "Guest";
    value.responseStatus = std::move(status);
    return value;
}

CalendarEvent event(std::string sourceEventId, std::optional<std::string> icalUid,
                    std::int64_t startsAtMs, std::vector<RemoteAttendee> attendees) {
    CalendarEvent value;
    value.sourceSub = "google-sub";
    value.sourceEventId = std::move(sourceEventId);
    value.icalUid = std::move(icalUid);
    value.title = "Meeting " + *value.sourceEventId;
    value.startsAtMs = startsAtMs;
    value.endsAtMs = startsAtMs + hourMs;
    value.attendeesJson = attendeesJSONText(attendees);
    return value;
}

// Every synced row's version summed: any rewrite raises it.
std::int64_t writtenVersions(PeopleStore& store) {
    return store.database.count(
        "SELECT (SELECT COALESCE(SUM(version), 0) FROM persons) + "
        "(SELECT COALESCE(SUM(version), 0) FROM person_participations)");
}

// Counts the met-before reads and fails them on demand, over the real repository.
class CountingMetBefore final : public MetBeforeQuerying {
  public:
    explicit CountingMetBefore(std::shared_ptr<MetBeforeQuerying> real) : real_(std::move(real)) {}
    bool metBefore(const std::vector<std::string>& canonicalEmails, std::int64_t beforeMs,
                   const std::optional<std::string>& excludingEventId) override {
        ++reads;
        if (failing)
            throw std::runtime_error("read failed");
        return real_->metBefore(canonicalEmails, beforeMs, excludingEventId);
    }
    std::atomic<int> reads{0};
    std::atomic<bool> failing{false};

  private:
    std::shared_ptr<MetBeforeQuerying> real_;
};

class PersonExtractionTest : public ::testing::Test {
  protected:
    PeopleStore store;
    Testing::LogCapture logs;
    std::shared_ptr<CalendarEventRepository> events =
        std::make_shared<CalendarEventRepository>(store.database.pool, Testing::testIdentity(),
                                                  store.policy, false, store.database.telemetry());
    std::shared_ptr<PersonExtractor> extractor = std::make_shared<PersonExtractor>(
        events, store.persons, store.participations, store.accounts, 14, 30,
        [] { return windowFrom + 14 * dayMs; });

    ExtractionSummary extract(std::int64_t from = windowFrom, std::int64_t to = windowTo) {
        return Async::blockOn([&] { return extractor->extract(from, to); });
    }
    std::int64_t count(const std::string& sql) { return store.database.count(sql); }
};

TEST_F(PersonExtractionTest, DefaultNotifierCarriesTheIdOnlyWhenGivenAndNeverCoalesces) {
    NotificationCenter center;
    std::vector<Notification> seen;
    center.addObserver(std::string(personsChangedNotification), nullptr,
                       [&](const Notification& n) { seen.push_back(n); });
    const DefaultPersonNotifier notifier(center);
    notifier.post(personsChangedNotification, std::string("p-1"));
    notifier.post(personsChangedNotification, std::nullopt);
    notifier.post(personsChangedNotification, std::nullopt);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].userInfo, (NotificationUserInfo{{"personId", std::string("p-1")}}));
    EXPECT_EQ(seen[0].object, nullptr);
    EXPECT_TRUE(seen[1].userInfo.empty());
    EXPECT_TRUE(seen[2].userInfo.empty());
}

TEST_F(PersonExtractionTest, WindowEdgesSeriesAndBadAttendeeTextThenASecondPassWritesNothing) {
    store.connectAccount("google-sub", "Me@Example.com");
    auto allDayBefore = event("allday", std::nullopt, windowFrom - dayMs, {attendee("a@x.org")});
    allDayBefore.isAllDay = true;
    allDayBefore.endsAtMs = windowFrom + dayMs;
    auto allDayEndingAtStart =
        event("allday-gone", std::nullopt, windowFrom - dayMs, {attendee("gone@x.org")});
    allDayEndingAtStart.isAllDay = true;
    allDayEndingAtStart.endsAtMs = windowFrom;
    auto notJSON = event("bad", std::nullopt, windowFrom + hourMs, {});
    notJSON.attendeesJson = "not json [";
    auto noIds = event("unused", std::nullopt, windowFrom + 3 * hourMs, {attendee("solo@x.org")});
    noIds.sourceEventId.reset();
    events->upsertEvents({
        allDayBefore,
        allDayEndingAtStart,
        event("at-start", std::nullopt, windowFrom,
              {attendee("b@x.org"), attendee("me@example.com")}),
        event("at-end", std::nullopt, windowTo, {attendee("late@x.org")}),
        event("s-1", "series-uid", windowFrom + dayMs,
              {attendee("c@x.org", "tentative"), attendee("no-at-sign"), RemoteAttendee{}}),
        event("s-2", "series-uid", windowFrom + 2 * dayMs, {attendee("C@x.org", "declined")}),
        notJSON,
    });

    const auto first = extract();
    EXPECT_EQ(first.attendeesSeen, 7);  // 1 + 2 + 3 + 1; the series counts its guest twice
    EXPECT_EQ(first.malformedSkips, 2);
    EXPECT_EQ(first.personsCreated, 4);  // a, b, me, c
    EXPECT_EQ(first.participationsUpserted, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM persons WHERE canonical_email IN ('gone@x.org', "
                    "'late@x.org')"),
              0);

    const auto series = store.database.rows(
        "SELECT p.event_snapshot_title AS title, p.event_snapshot_start_ms AS start, "
        "p.response_status AS status FROM person_participations p JOIN "
        "persons s ON s.id = p.person_id WHERE s.canonical_email = 'c@x.org'");
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].text("title"), "Meeting s-2");
    EXPECT_EQ(series[0].integer("start"), windowFrom + 2 * dayMs);
    EXPECT_EQ(series[0].text("status"), "declined");
    EXPECT_EQ(count("SELECT COUNT(*) FROM person_participations p JOIN persons s ON s.id = "
                    "p.person_id WHERE s.canonical_email = 'me@example.com' AND p.is_self = 1"),
              1);
    EXPECT_NE(logs.text().find("extract pass: events=5 attendees=7 personsCreated=4 "
                               "personsReused=0 participationsUpserted=4 participationsSkipped=0 "
                               "malformedSkips=2"),
              std::string::npos);

    const auto versions = writtenVersions(store);
    const auto second = extract();
    EXPECT_EQ(second.personsCreated, 0);
    EXPECT_EQ(second.participationsUpserted, 0);
    EXPECT_EQ(second.participationsSkipped, 4);
    EXPECT_EQ(writtenVersions(store), versions);

    // Without iCal UID and source event id the event is a meeting of its own, keyed by its own
    // id, so a further pass finds the participation instead of adding another.
    const auto stored = events->insert(noIds);
    EXPECT_EQ(extract().personsCreated, 1);
    const std::string soloRows =
        "SELECT COUNT(*) FROM person_participations p JOIN persons s ON s.id = p.person_id WHERE "
        "s.canonical_email = 'solo@x.org'";
    EXPECT_EQ(count(soloRows), 1);
    EXPECT_EQ(
        store.database.count("SELECT COUNT(*) FROM person_participations WHERE source_event_id = ?",
                             {stored.id}),
        1);
    const auto again = extract();
    EXPECT_EQ(again.participationsUpserted, 0);
    EXPECT_EQ(again.participationsSkipped, 5);
    EXPECT_EQ(count(soloRows), 1);
}

TEST_F(PersonExtractionTest, APassAfterAUserMergeKeepsOnePersonForTheMergedAddress) {
    const auto survivor = store.person("keep@x.org");
    const auto loser = store.person("dup@x.org");
    store.merge(loser, survivor.id);
    events->upsertEvents(
        {event("m-1", std::nullopt, windowFrom + hourMs, {attendee("dup@x.org")})});

    const auto summary = extract();
    EXPECT_EQ(summary.personsCreated, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM persons"), 2);
    EXPECT_EQ(store.database.count("SELECT COUNT(*) FROM person_participations WHERE person_id = ?",
                                   {survivor.id}),
              1);
}

TEST_F(PersonExtractionTest, ABurstOfSyncNoticesGivesOnePassAndOneNoticeWithoutUserInfo) {
    NotificationCenter center;
    std::mutex lock;
    std::vector<Notification> posted;
    center.addObserver(std::string(personsChangedNotification), nullptr,
                       [&](const Notification& n) {
                           std::lock_guard guard(lock);
                           posted.push_back(n);
                       });
    events->upsertEvents(
        {event("m-1", std::nullopt, windowFrom + 15 * dayMs, {attendee("a@x.org")})});
    Async::ManualClock clock;
    auto coordinator = std::make_shared<PersonExtractionCoordinator>(
        extractor, nullptr, std::make_shared<DefaultPersonNotifier>(center), center,
        CoalescedTrigger::standardSleep(clock), 0.25);
    coordinator->start();
    auto settle = [&](std::int64_t requests) {
        while (coordinator->settledRequests() < requests)
            std::this_thread::yield();
    };

    center.post(std::string(calendarSyncCompletedNotification));
    clock.waitForPendingTimers(1);
    clock.advance(100ms);
    center.post(std::string(calendarSyncCompletedNotification));
    settle(1);
    clock.advance(100ms);
    center.post(std::string(calendarSyncCompletedNotification));
    settle(2);
    clock.advance(50ms);
    settle(3);
    // The pool's tasks hold the coordinator a moment past their last count; it must be gone from
    // them before this scope's centre is.
    while (coordinator.use_count() > 1)
        std::this_thread::yield();

    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM persons"), 1);
    std::lock_guard guard(lock);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].userInfo.empty());
}

TEST_F(PersonExtractionTest, AFailingPassStillEmptiesTheSignalCacheAndPosts) {
    NotificationCenter center;
    std::atomic<int> posted{0};
    center.addObserver(std::string(personsChangedNotification), nullptr,
                       [&](const Notification&) { ++posted; });
    auto reads = std::make_shared<CountingMetBefore>(store.participations);
    auto signal = std::make_shared<RelationshipSignalService>(reads, std::set<std::string>{}, 8);
    EXPECT_FALSE(Async::blockOn([&] { return signal->metBefore({"a@x.org"}, "e-1", windowFrom); }));
    ASSERT_EQ(Async::blockOn([&] { return signal->cache(); }).size(), 1u);

    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE calendar_events"); });
    auto coordinator = std::make_shared<PersonExtractionCoordinator>(
        extractor, signal, std::make_shared<DefaultPersonNotifier>(center), center,
        CoalescedTrigger::standardSleep(Async::ContinuousClock::shared()), 0.25);
    Async::blockOn([&] { return coordinator->runPass(windowFrom, windowTo); });

    EXPECT_TRUE(Async::blockOn([&] { return signal->cache(); }).empty());
    EXPECT_EQ(posted.load(), 1);
    EXPECT_NE(logs.text().find("extraction pass failed (will retry on next sync): "
                               "TembraDatabaseError"),
              std::string::npos);
}

TEST_F(PersonExtractionTest, ANoticeAfterTheCoordinatorIsGoneDoesNothing) {
    NotificationCenter center;
    std::atomic<int> posted{0};
    center.addObserver(std::string(personsChangedNotification), nullptr,
                       [&](const Notification&) { ++posted; });
    Async::ManualClock clock;
    auto coordinator = std::make_shared<PersonExtractionCoordinator>(
        extractor, nullptr, std::make_shared<DefaultPersonNotifier>(center), center,
        CoalescedTrigger::standardSleep(clock), 0.25);
    coordinator->start();
    std::weak_ptr<PersonExtractionCoordinator> weak = coordinator;
    coordinator.reset();
    EXPECT_TRUE(weak.expired());
    center.post(std::string(calendarSyncCompletedNotification));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(posted.load(), 0);
}

TEST_F(PersonExtractionTest, SignalCacheEvictsLeastRecentAndSkipsSelfOnlyAndFailedReads) {
    auto reads = std::make_shared<CountingMetBefore>(store.participations);
    auto ask = [&](RelationshipSignalService& service, std::vector<std::string> emails,
                   std::string id) {
        return Async::blockOn([&] { return service.metBefore(emails, id, windowTo); });
    };
    RelationshipSignalService service(reads, {"me@example.com"}, 2);
    for (const auto* id : {"A", "B", "A", "C"})
        ask(service, {"x@x.org"}, id);
    EXPECT_EQ(Async::blockOn([&] { return service.recency(); }),
              (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(reads->reads.load(), 3);

    EXPECT_FALSE(ask(service, {" ME@example.com", "me+tag@example.com", "not an address"}, "S"));
    EXPECT_EQ(reads->reads.load(), 3);

    RelationshipSignalService tiny(reads, {}, 0);
    ask(tiny, {"x@x.org"}, "A");
    ask(tiny, {"x@x.org"}, "B");
    EXPECT_EQ(Async::blockOn([&] { return tiny.recency(); }), (std::vector<std::string>{"B"}));

    const auto met = store.person("met@x.org");
    store.participation(met.id,
                        [](PersonParticipation& p) { p.eventSnapshotStartMs = windowFrom; });
    RelationshipSignalService failing(reads, {}, 8);
    reads->failing = true;
    EXPECT_FALSE(ask(failing, {"met@x.org"}, "F"));
    reads->failing = false;
    EXPECT_FALSE(ask(failing, {"met@x.org"}, "F"));
    Async::blockOn([&] { return failing.invalidate(); });
    EXPECT_TRUE(ask(failing, {"met@x.org"}, "F"));
    EXPECT_NE(logs.text().find("relationship signal failed (fail-quiet, no marker): event=F "
                               "attendees=1 error="),
              std::string::npos);
}

}  // namespace person_extraction_test
}  // namespace TembraCore
