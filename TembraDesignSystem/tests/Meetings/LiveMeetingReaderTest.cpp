#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemNotifying.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/MeetingFlow/MeetingEditor.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraDesignSystem/Meetings/LiveMeetingReader.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/ActionItemChips.h"

namespace TembraDesignSystem::live_meeting_reader_test {

using TembraCore::TembraDatabaseError;
namespace Testing = TembraCore::Testing;

template <class T>
std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Resolves local ids against the account's calendar table.
class TableResolver final : public TembraCore::MeetingEventResolving {
  public:
    explicit TableResolver(TembraCore::CalendarEventRepository& events) : events_(events) {}
    Async::Task<TembraCore::ResolvedMeetingEvent> resolveEventId(std::string eventId) override {
        const auto row = events_.event(eventId);
        if (!row)
            throw TembraCore::MeetingSessionStartError(
                TembraCore::MeetingSessionStartError::Kind::sessionCreateFailed);
        TembraCore::ResolvedMeetingEvent event;
        event.id = row->id;
        event.title = row->title.value_or("");
        event.sourceSub = row->sourceSub;
        event.sourceEventId = row->sourceEventId;
        event.startsAtMs = row->startsAtMs;
        co_return event;
    }
    Async::Task<TembraCore::ResolvedMeetingEvent> resolveQuickRecord(
        std::optional<std::string>) override {
        throw TembraCore::MeetingSessionStartError(
            TembraCore::MeetingSessionStartError::Kind::sessionCreateFailed);
    }

  private:
    TembraCore::CalendarEventRepository& events_;
};

class NoParticipations final : public TembraCore::MeetingParticipationRecording {
  public:
    Async::Task<void> recordParticipation(TembraCore::ResolvedMeetingEvent,
                                          TembraCore::TranscriptionId) override {
        co_return;
    }
};

// 2026-03-11 15:00 UTC.
constexpr std::int64_t nowMs = 1'773'241'200'000;
constexpr std::int64_t dayMs = 86'400'000;

// A migrated account file seeded through the repositories, with a reader over all of it.
struct Account {
    Testing::RecordingStore store;
    TembraCore::CalendarEventRepository events{store.database.pool, Testing::testIdentity(),
                                               store.policy, false, store.database.telemetry()};
    TembraCore::NotificationCenter center;
    std::vector<std::string> deleted;
    int itemNotices = 0;
    LiveMeetingReader::Services services;

    explicit Account(bool withEditor = true) {
        center.addObserver(
            std::string(TembraCore::MeetingNotificationName::meetingDeleted), nullptr,
            [this](const TembraCore::Notification&) { deleted.push_back("deleted"); });
        center.addObserver(std::string(TembraCore::actionItemsChangedNotification), nullptr,
                           [this](const TembraCore::Notification&) { ++itemNotices; });
        services.transcriptions = borrowed(store.transcriptions);
        services.summaries = borrowed(store.summaries);
        services.segments = borrowed(store.segments);
        services.actionItems = borrowed(store.actionItems);
        services.persons = borrowed(store.persons);
        services.participations = borrowed(store.participations);
        services.actionItemNotifier =
            std::make_shared<TembraCore::DefaultActionItemNotifier>(center);
        services.calendar = *LocalizedCalendar::inTimeZone("UTC", "en_US");
        services.nowMs = [] { return nowMs; };
        if (withEditor) {
            services.editor = std::make_shared<TembraCore::MeetingEditor>(
                borrowed(store.transcriptions), borrowed(store.actionItems), borrowed(events),
                std::make_shared<TableResolver>(events), std::make_shared<NoParticipations>(),
                std::make_shared<TembraCore::DefaultMeetingDeletionNotifier>(center),
                [] { return nowMs; });
        }
    }
    LiveMeetingReader reader() { return LiveMeetingReader(services); }

    std::string meeting(const std::string& title, std::int64_t startMs,
                        const std::function<void(TembraCore::Transcription&)>& shape = {}) {
        return store.recording([&](TembraCore::Transcription& t) {
            t.eventSnapshotTitle = title;
            t.eventSnapshotStartMs = startMs;
            t.startedAtMs = startMs;
            if (shape)
                shape(t);
        });
    }
    std::string summaryBody(const std::string& overview) {
        TembraCore::SummaryBody body;
        body.summary = overview;
        body.sections = {{"  Decisions ", {{" Ship it ", {" by Friday "}}}}};
        body.keyTopics = {"launch"};
        return TembraCore::SummaryBodyCodec::encode(body);
    }
};

template <class Make>
auto run(Make make) {
    return Async::blockOn(std::move(make));
}

template <class Make>
TembraDatabaseError::Kind databaseFailure(Make make) {
    try {
        run(std::move(make));
    } catch (const TembraDatabaseError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no TembraDatabaseError";
    return TembraDatabaseError::Kind::unknown;
}

const MeetingListItem& row(const std::vector<MeetingListItem>& items, const std::string& id) {
    for (const auto& item : items)
        if (item.id == id)
            return item;
    throw std::runtime_error("no row " + id);
}

// --- Listing, search and status ---------------------------------------------------------------

TEST(LiveMeetingReaderList, StatusFollowsRecordingStateThenPendingThenCompleted) {
    Account account;
    const std::string live =
        account.meeting("Live", nowMs - 1000, [](auto& t) { t.state = "recording"; });
    account.store.summary(live, "completed", account.summaryBody("old"), nowMs - 5000);
    const std::string pending = account.meeting("Pending", nowMs - 2000);
    account.store.summary(pending, "pending");
    const std::string ready = account.meeting("Ready", nowMs - 3000);
    account.store.summary(ready, "completed", account.summaryBody("done"));
    const std::string bare = account.meeting("Bare", nowMs - 4000);

    auto reader = account.reader();
    const auto items = run([&] { return reader.meetings(MeetingFilter::all, std::nullopt); });
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.front().id, live);  // newest first
    EXPECT_EQ(row(items, live).status, MeetingListStatus::recording);
    EXPECT_EQ(row(items, pending).status, MeetingListStatus::summarizing);
    EXPECT_EQ(row(items, ready).status, MeetingListStatus::summaryReady);
    EXPECT_EQ(row(items, bare).status, MeetingListStatus::transcriptOnly);
}

TEST(LiveMeetingReaderList, HueComesFromFactsElseFromTheSourceIdAndNeverFromAnEmptyOne) {
    Account account;
    const std::string known =
        account.meeting("Known", nowMs - 1000, [](auto& t) { t.sourceSub = "google:work"; });
    const std::string derived =
        account.meeting("Derived", nowMs - 2000, [](auto& t) { t.sourceSub = "ab"; });
    const std::string empty =
        account.meeting("Empty", nowMs - 3000, [](auto& t) { t.sourceSub = ""; });
    account.services.sourceFacts = []() -> Async::Task<DashboardSourceFactsMap> {
        co_return DashboardSourceFactsMap{
            {"google:work", DashboardSourceFacts{"Work", Palette::EventHue::plum}}};
    };

    auto reader = account.reader();
    const auto items = run([&] { return reader.meetings(MeetingFilter::all, std::nullopt); });
    EXPECT_EQ(row(items, known).hue, Palette::EventHue::plum);
    // 'a' + 'b' = 195, 195 % 8 = 3: the fourth hue of the derivation order.
    EXPECT_EQ(row(items, derived).hue, Palette::EventHue::rose);
    EXPECT_EQ(row(items, empty).hue, std::nullopt);
    EXPECT_EQ(LiveMeetingReader::hue(std::nullopt, {}), std::nullopt);
}

TEST(LiveMeetingReaderList, SearchUnderAFilterKeepsOnlyThatFiltersMeetings) {
    Account account;
    const std::string mine = account.meeting("Budget review", nowMs - 1000,
                                             [](auto& t) { t.sourceEventId = "evt-mine"; });
    const std::string theirs = account.meeting("Budget planning", nowMs - 2000);
    account.meeting("Hiring", nowMs - 3000);
    const std::string me = account.store.person("Me", "me@example.com");
    account.store.participation(me, [](TembraCore::PersonParticipation& p) {
        p.sourceEventId = "evt-mine";
        p.isSelf = true;
        p.isOrganizer = true;
    });

    auto reader = account.reader();
    const auto all =
        run([&] { return reader.searchMeetings("budget", MeetingFilter::all, std::nullopt); });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, mine);
    EXPECT_EQ(all[1].id, theirs);
    const auto justMe =
        run([&] { return reader.searchMeetings("budget", MeetingFilter::justMe, std::nullopt); });
    ASSERT_EQ(justMe.size(), 1u);
    EXPECT_EQ(justMe[0].id, mine);
    // With no person chosen the person filter lists everything.
    EXPECT_EQ(run([&] {
                  return reader.searchMeetings("budget", MeetingFilter::withPerson, std::nullopt);
              }).size(),
              2u);
}

// --- Detail ---------------------------------------------------------------------------------

TEST(LiveMeetingReaderDetail, PendingSummaryBesideAnOlderCompletedOneReadsReady) {
    Account account;
    const std::string id = account.meeting("Planning", nowMs - dayMs, [](auto& t) {
        t.sourceSub = "google:work";
        t.sourceEventId = "evt-1";
        t.endedAtMs = nowMs - dayMs + 3'600'000;
        t.durationSeconds = 3600;
        t.origin = "imported";
        t.importSource = "vtt";
    });
    account.store.summary(id, "completed", account.summaryBody("We agreed."), nowMs - dayMs);
    account.store.summary(id, "pending", std::nullopt, nowMs);
    account.services.sourceFacts = []() -> Async::Task<DashboardSourceFactsMap> {
        co_return DashboardSourceFactsMap{
            {"google:work", DashboardSourceFacts{"Work", Palette::EventHue::teal}}};
    };

    auto reader = account.reader();
    const MeetingDetail detail = run([&] { return reader.detail(id); });
    EXPECT_EQ(detail.summaryStatus, MeetingSummaryStatus::ready);
    EXPECT_EQ(detail.overview, "We agreed.");
    ASSERT_EQ(detail.sections.size(), 1u);
    EXPECT_EQ(detail.sections[0].heading, "Decisions");
    EXPECT_EQ(detail.sections[0].bullets[0].text, "Ship it");
    EXPECT_EQ(detail.sections[0].bullets[0].children, std::vector<std::string>{"by Friday"});
    EXPECT_EQ(detail.keyTopics, std::vector<std::string>{"launch"});
    EXPECT_EQ(detail.title, "Planning");
    EXPECT_EQ(detail.sourceLabel, "Work");
    EXPECT_EQ(detail.hue, Palette::EventHue::teal);
    EXPECT_FALSE(detail.isStandalone);
    EXPECT_TRUE(detail.sourceDisconnected);  // no calendar row carries "evt-1"
    EXPECT_EQ(detail.origin, TembraCore::TranscriptionOrigin::imported);
    EXPECT_EQ(detail.importSource, TembraCore::ImportSource::vtt);
    EXPECT_TRUE(detail.summaryGateEligible);
}

TEST(LiveMeetingReaderDetail, OnlyPendingSummarizesAndNoSummaryIsNotGeneratedYet) {
    Account account;
    const std::string pending = account.meeting("A", nowMs);
    account.store.summary(pending, "pending");
    const std::string bare =
        account.meeting("", nowMs, [](auto& t) { t.eventSnapshotTitle.reset(); });
    auto reader = account.reader();
    EXPECT_EQ(run([&] { return reader.detail(pending); }).summaryStatus,
              MeetingSummaryStatus::summarizing);
    const MeetingDetail detail = run([&] { return reader.detail(bare); });
    EXPECT_EQ(detail.summaryStatus, MeetingSummaryStatus::notGeneratedYet);
    EXPECT_EQ(detail.title, "Untitled meeting");
    EXPECT_TRUE(detail.isStandalone);
    EXPECT_FALSE(detail.sourceDisconnected);
}

TEST(LiveMeetingReaderDetail, SeriesOfOneIsEmptyAndLongerSeriesCountEarlierMeetings) {
    Account account;
    const std::string lone =
        account.meeting("Lone", nowMs, [](auto& t) { t.icalUid = "uid-lone"; });
    const std::string first =
        account.meeting("Weekly", nowMs - 14 * dayMs, [](auto& t) { t.icalUid = "uid-weekly"; });
    const std::string second =
        account.meeting("Weekly", nowMs - 7 * dayMs, [](auto& t) { t.icalUid = "uid-weekly"; });
    const std::string third = account.meeting("Weekly", nowMs, [](auto& t) {
        t.icalUid = "uid-weekly";
        t.state = "recording";
    });

    auto reader = account.reader();
    const MeetingDetail alone = run([&] { return reader.detail(lone); });
    EXPECT_TRUE(alone.seriesRecordings.empty());
    EXPECT_EQ(alone.earlierInSeriesCount, 0);

    const MeetingDetail middle = run([&] { return reader.detail(second); });
    ASSERT_EQ(middle.seriesRecordings.size(), 3u);
    EXPECT_EQ(middle.seriesRecordings[0].id, third);  // newest first
    EXPECT_EQ(middle.seriesRecordings[0].status, MeetingListStatus::recording);
    EXPECT_EQ(middle.seriesRecordings[2].id, first);
    EXPECT_EQ(middle.earlierInSeriesCount, 1);
}

TEST(LiveMeetingReaderDetail, MissingMeetingIsNotFound) {
    Account account;
    auto reader = account.reader();
    EXPECT_EQ(databaseFailure([&] { return reader.detail("missing"); }),
              TembraDatabaseError::Kind::notFound);
}

// --- Action items -----------------------------------------------------------------------------

TEST(LiveMeetingReaderItems, OverdueOpenItemAndTheSameItemCompleted) {
    Account account;
    const std::string id = account.meeting("Items", nowMs - 2 * dayMs);
    const std::string self = account.store.person("Me", "me@example.com");
    account.store.participation(self, [&](TembraCore::PersonParticipation& p) {
        p.transcriptionId = id;
        p.isSelf = true;
    });
    const std::string open = account.store.actionItem(id, [&](TembraCore::ActionItem& item) {
        item.description = "Send the deck";
        item.dueDateMs = nowMs - dayMs;
        item.personId = self;
        item.assigneeName = "Ana Lima";
        item.assigneeType = "speaker";
        item.displayOrder = 0;
    });
    const std::string done = account.store.actionItem(id, [&](TembraCore::ActionItem& item) {
        item.dueDateMs = nowMs - dayMs;
        item.completedAtMs = nowMs - 1000;
        item.displayOrder = 1;
        item.assigneeType = "someone";
    });

    auto reader = account.reader();
    const MeetingDetail detail = run([&] { return reader.detail(id); });
    ASSERT_EQ(detail.actionItems.size(), 2u);
    const auto calendar = *account.services.calendar;
    const std::string day = ActionItemDueDisplay::relativeDayText(nowMs - dayMs, calendar, nowMs);

    const MeetingActionItemRow& overdue = detail.actionItems[0];
    EXPECT_EQ(overdue.id, open);
    EXPECT_EQ(overdue.dueTone, DueTone::overdue);
    EXPECT_EQ(overdue.dueText,
              Strings::localized(LocalizedKey{"actionItems.due.overduePrefix %@", {day}}));
    EXPECT_EQ(overdue.assigneeType, TembraCore::AssigneeType::speaker);
    EXPECT_EQ(overdue.assigneeInitials, "AL");
    EXPECT_EQ(overdue.assigneeTintIndex, TembraCore::DeterministicTint::tintIndex(self));
    EXPECT_TRUE(overdue.isSelfOwned);
    EXPECT_TRUE(overdue.isManual);

    const MeetingActionItemRow& completed = detail.actionItems[1];
    EXPECT_EQ(completed.id, done);
    EXPECT_EQ(completed.dueTone, DueTone::today);
    EXPECT_EQ(completed.dueText, day);
    EXPECT_TRUE(completed.isCompleted);
    EXPECT_EQ(completed.assigneeType, TembraCore::AssigneeType::unassigned);
    EXPECT_EQ(completed.assigneeInitials, std::nullopt);
    // Neither person nor name: the item's own id picks the slot.
    EXPECT_EQ(completed.assigneeTintIndex, TembraCore::DeterministicTint::tintIndex(done));
    EXPECT_FALSE(completed.isSelfOwned);
}

TEST(LiveMeetingReaderItems, WritesReachTheStoreAndNotify) {
    Account account;
    const std::string id = account.meeting("Items", nowMs);
    const std::string item = account.store.actionItem(id);
    auto reader = account.reader();

    run([&] { return reader.setActionItemCompleted(item, true); });
    EXPECT_EQ(account.store.actionItems.fetch(item)->completedAtMs, nowMs);
    run([&] { return reader.setActionItemCompleted(item, false); });
    EXPECT_EQ(account.store.actionItems.fetch(item)->completedAtMs, std::nullopt);
    run([&] { return reader.setActionItemDue(item, nowMs + dayMs, "Mar 12, 2026"); });
    EXPECT_EQ(account.store.actionItems.fetch(item)->dueDateText, "Mar 12, 2026");

    run([&] { return reader.createActionItem(id, "  Book the room \n"); });
    EXPECT_EQ(run([&] { return reader.actionItemCount(id); }), 2);
    run([&] { return reader.deleteActionItem(item); });
    EXPECT_EQ(run([&] { return reader.actionItemCount(id); }), 1);
    EXPECT_EQ(run([&] { return reader.deleteAllActionItems(id); }), 1);
    EXPECT_EQ(run([&] { return reader.actionItemCount(id); }), 0);
    EXPECT_GE(account.itemNotices, 5);
}

TEST(LiveMeetingReaderItems, BlankNewItemFailsWithoutWriting) {
    Account account;
    const std::string id = account.meeting("Items", nowMs);
    auto reader = account.reader();
    const int noticesBefore = account.itemNotices;
    EXPECT_EQ(databaseFailure([&] { return reader.createActionItem(id, " \n\t "); }),
              TembraDatabaseError::Kind::invariantViolation);
    EXPECT_EQ(account.store.count("SELECT COUNT(*) FROM action_items"), 0);
    EXPECT_EQ(account.itemNotices, noticesBefore);
}

// --- People -----------------------------------------------------------------------------------

TEST(LiveMeetingReaderPeople, FilterPeopleNeverOffersTheUserAndCountsMeetings) {
    Account account;
    const std::string id = account.meeting("Sync", nowMs);
    const std::string me = account.store.person("Sam Self", "sam@example.com");
    const std::string other = account.store.person("Sam Other", "other@example.com");
    account.store.participation(me, [&](TembraCore::PersonParticipation& p) {
        p.transcriptionId = id;
        p.isSelf = true;
    });
    account.store.participation(
        other, [&](TembraCore::PersonParticipation& p) { p.transcriptionId = id; });

    auto reader = account.reader();
    const auto people = run([&] { return reader.filterPeople("sam"); });
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].id, other);
    EXPECT_EQ(people[0].displayName, "Sam Other");
    EXPECT_EQ(people[0].email, "other@example.com");
    EXPECT_EQ(people[0].meetingCount, 1);

    const auto glance = run([&] { return reader.personGlance(other); });
    ASSERT_TRUE(glance.has_value());
    EXPECT_EQ(glance->email, "other@example.com");
    EXPECT_EQ(run([&] { return reader.personGlance("nobody"); }), std::nullopt);

    const MeetingDetail detail = run([&] { return reader.detail(id); });
    ASSERT_EQ(detail.attendees.size(), 2u);
}

// --- Editor -----------------------------------------------------------------------------------

TEST(LiveMeetingReaderEditor, RenameAttachAndDeleteGoThroughTheEditor) {
    Account account;
    const std::string id = account.meeting("Quick recording", nowMs);
    TembraCore::CalendarEvent event("", std::string("Quarterly planning"));
    event.sourceSub = "sub-1";
    event.sourceEventId = "remote-1";
    event.startsAtMs = nowMs;
    const std::string eventId = account.events.insert(event).id;
    auto reader = account.reader();

    run([&] { return reader.renameMeeting(id, "  Budget sync "); });
    EXPECT_EQ(account.store.transcriptions.fetch(id)->eventSnapshotTitle, "Budget sync");
    EXPECT_THROW(run([&] { return reader.renameMeeting(id, "  "); }), TembraCore::MeetingEditError);

    const MeetingDetail attached =
        run([&] { return reader.attachMeeting(id, TembraCore::CalendarEventRef::local(eventId)); });
    EXPECT_EQ(attached.sourceEventId, "remote-1");
    EXPECT_FALSE(attached.isStandalone);

    run([&] { return reader.deleteMeeting(id, false); });
    EXPECT_EQ(account.deleted.size(), 1u);
    EXPECT_TRUE(run([&] { return reader.meetings(MeetingFilter::all, std::nullopt); }).empty());
}

TEST(LiveMeetingReaderEditor, WithoutAnEditorEditsAreNotFound) {
    Account account(false);
    const std::string id = account.meeting("Kept", nowMs);
    auto reader = account.reader();
    EXPECT_EQ(databaseFailure([&] { return reader.renameMeeting(id, "New"); }),
              TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(databaseFailure([&] { return reader.deleteMeeting(id, true); }),
              TembraDatabaseError::Kind::notFound);
    EXPECT_EQ(account.store.transcriptions.fetch(id)->eventSnapshotTitle, "Kept");
    EXPECT_TRUE(run([&] { return reader.attachableEvents(id); }).empty());
    EXPECT_EQ(run([&] { return reader.calendarTarget("sub", "evt"); }), std::nullopt);
}

}  // namespace TembraDesignSystem::live_meeting_reader_test
