#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraDesignSystem/Meetings/MeetingDayGroup.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Meetings/MeetingNotices.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/ActionItemChips.h"
#include "TembraDesignSystem/Wording/CalendarArithmetic.h"

namespace meeting_values_test {

using namespace TembraDesignSystem;
using TembraCore::UrgencyBucket;

std::string text(const std::string& key, std::vector<std::string> arguments = {}) {
    return Strings::localized(LocalizedKey{key, std::move(arguments)});
}

LocalizedCalendar zone(const std::string& id) {
    return *LocalizedCalendar::inTimeZone(id);
}

std::int64_t wall(const LocalizedCalendar& calendar, int year, int month, int day, int hour,
                  int minute) {
    return *CalendarArithmetic::wallDate(calendar, year, month, day, hour, minute);
}

MeetingListItem at(std::string id, std::optional<std::int64_t> startMs) {
    MeetingListItem item;
    item.id = std::move(id);
    item.title = "Meeting " + item.id;
    item.startMs = startMs;
    return item;
}

template <class T>
T await(Async::Task<T> task) {
    auto holder = std::make_shared<Async::Task<T>>(std::move(task));
    auto handle =
        Async::spawn(Async::MainActor::executor(), [holder] { return std::move(*holder); });
    Async::MainActor::executor().runPending();
    return handle.get();
}

// ---- values ----

TEST(MeetingListValuesTest, FilterPersonNamesAndMonogram) {
    struct Case {
        std::string displayName;
        std::string firstName;
    };
    for (const auto& c : std::vector<Case>{
             {"  Ana Maria Okafor", "Ana"}, {"Prince", "Prince"}, {"   ", "   "}, {"", ""}}) {
        MeetingFilterPerson person{"p", c.displayName, std::nullopt, 0};
        EXPECT_EQ(person.firstName(), c.firstName) << "'" << c.displayName << "'";
    }
    const MeetingFilterPerson byAddress{"p", "zoe@example.com", "zoe@example.com", 0};
    EXPECT_EQ(byAddress.monogram(),
              TembraCore::DeterministicTint::monogram(std::nullopt, byAddress.email));
    const MeetingFilterPerson named{"p", "Ana Okafor", "zoe@example.com", 0};
    EXPECT_EQ(named.monogram(), "AO");
    EXPECT_TRUE(MeetingFilterPerson::byDisplayName({"a", "adam", {}, 0}, {"b", "Bea", {}, 0}));
    EXPECT_FALSE(MeetingFilterPerson::byDisplayName({"b", "Bea", {}, 0}, {"a", "adam", {}, 0}));
}

TEST(MeetingListValuesTest, OwnerWordsAndOpenFlags) {
    MeetingActionItemRow row;
    row.assigneeName = "Ana";
    row.isSelfOwned = true;
    EXPECT_EQ(MeetingActionOwnerWords::label(row), text("meetings.detail.item.owner.you"));
    row.isSelfOwned = false;
    EXPECT_EQ(MeetingActionOwnerWords::label(row),
              text("meetings.detail.item.owner.waiting %@", {"Ana"}));
    row.assigneeName = "";
    EXPECT_EQ(MeetingActionOwnerWords::label(row), text("meetings.detail.item.owner.unassigned"));

    row.dueTone = DueTone::overdue;
    EXPECT_TRUE(row.isOverdueOpen());
    EXPECT_FALSE(row.withCompleted(true).isOverdueOpen());
    EXPECT_EQ(row.withCompleted(false), row);
    row.dueTone = DueTone::today;
    EXPECT_TRUE(row.isDueTodayOpen());
    EXPECT_FALSE(row.withCompleted(true).isDueTodayOpen());
}

TEST(MeetingListValuesTest, DetailCopiesChangeOnlyWhatTheyName) {
    MeetingDetail detail = PreviewMeetingReader::sampleDetail();
    EXPECT_EQ(detail.withTitle(detail.title), detail);
    const auto retitled = detail.withTitle("Other");
    EXPECT_EQ(retitled.title, "Other");
    EXPECT_EQ(retitled.withTitle(detail.title), detail);
    MeetingDetail flagged = detail;
    flagged.actionItemsSuppressed = true;
    EXPECT_NE(flagged, detail);
    EXPECT_EQ(detail.settingItemCompleted("no-such-item", true), detail);
    EXPECT_EQ(detail.settingItemCompleted("preview-item-3", true), detail);
    EXPECT_TRUE(detail.settingItemCompleted("preview-item-1", true).actionItems[0].isCompleted);
    EXPECT_EQ(detail.removingItem("preview-item-2").actionItems.size(), 3u);
    EXPECT_TRUE(detail.removingAllItems().actionItems.empty());
    const auto dated = detail.settingItemDue("preview-item-1", 5, "Today", DueTone::today);
    EXPECT_EQ(dated.actionItems[0].dueText, "Today");
    EXPECT_EQ(dated.actionItems[0].description, detail.actionItems[0].description);

    EXPECT_FALSE(MeetingOriginWords::key(TembraCore::TranscriptionOrigin::recorded,
                                         TembraCore::ImportSource::pdf));
    EXPECT_EQ(MeetingOriginWords::key(TembraCore::TranscriptionOrigin::imported,
                                      TembraCore::ImportSource::teams),
              "meetings.detail.importedFrom.teams");
    EXPECT_EQ(MeetingOriginWords::key(TembraCore::TranscriptionOrigin::imported, std::nullopt),
              "meetings.detail.imported");
    EXPECT_EQ(allMeetingSummaryStatuses.front(), MeetingSummaryStatus::ready);
    EXPECT_EQ(allMeetingSummaryStatuses.back(), MeetingSummaryStatus::noKey);
}

TEST(MeetingNoticesTest, FailureDisplayFlagsAndFreshNotices) {
    using Cause = TembraCore::SummaryError::Cause;
    struct Case {
        TembraCore::SummaryError error;
        SummaryFailureDisplay display;
    };
    for (const auto& c :
         std::vector<Case>{{{Cause::transient, true}, {true, false, false, false}},
                           {{Cause::unknown, false}, {false, false, false, false}},
                           {{Cause::malformedResponse, true}, {true, false, false, false}},
                           {{Cause::modelUnavailable, true}, {true, true, false, false}},
                           {{Cause::tooLong, false}, {false, false, true, false}},
                           {{Cause::updateRequired, false}, {false, false, false, true}}}) {
        EXPECT_EQ(SummaryFailureDisplay(c.error), c.display);
    }
    const MeetingEditNotice first(MeetingEditNotice::Kind::save, "Couldn't save");
    const MeetingEditNotice second(MeetingEditNotice::Kind::save, "Couldn't save");
    EXPECT_NE(first, second);
    EXPECT_NE(first.id, second.id);
}

TEST(MeetingListWordsTest, CountsAndMetaLines) {
    EXPECT_FALSE(meetingAttendeeCountText(0));
    EXPECT_FALSE(meetingAttendeeCountText(-2));
    EXPECT_EQ(meetingAttendeeCountText(1), text("meetings.meta.attendee %lld", {"1"}));
    EXPECT_EQ(meetingAttendeeCountText(2), text("meetings.meta.attendees %lld", {"2"}));
    EXPECT_EQ(meetingActionItemCountText(1), text("meetings.meta.actionItem %lld", {"1"}));
    EXPECT_EQ(meetingActionItemCountText(4), text("meetings.meta.actionItems %lld", {"4"}));
    EXPECT_EQ(meetingAttendeeCountText(1), "1 attendee");
    EXPECT_EQ(meetingActionItemCountText(4), "4 action items");

    const std::string ready = label(MeetingListStatus::summaryReady);
    EXPECT_EQ(meetingMetaLine("2:00 PM – 3:00 PM", 3, MeetingListStatus::summaryReady),
              "2:00 PM – 3:00 PM · 3 attendees · " + ready);
    EXPECT_EQ(meetingMetaLine("", 1, MeetingListStatus::summaryReady), "1 attendee · " + ready);
    EXPECT_EQ(meetingMetaLine(std::nullopt, 0, MeetingListStatus::recording),
              label(MeetingListStatus::recording));
    EXPECT_EQ(MeetingStatusWord::label(MeetingListStatus::transcriptOnly),
              text("meetings.status.transcriptOnly"));
}

// ---- day groups ----

TEST(MeetingDayGroupTest, DaysNewestFirstWithTheirWords) {
    const auto berlin = zone("Europe/Berlin");
    const std::int64_t now = wall(berlin, 2026, 3, 5, 12, 0);
    EXPECT_TRUE(MeetingDayGroup::groups({}, now, berlin).empty());

    // 23:30 and 00:30 the next day are two days, the later one first; inside a day the input
    // order stays.
    const auto groups = MeetingDayGroup::groups(
        {at("late", wall(berlin, 2026, 3, 4, 23, 30)), at("undated", std::nullopt),
         at("early", wall(berlin, 2026, 3, 5, 0, 30)),
         at("afternoon", wall(berlin, 2026, 3, 5, 15, 0)),
         at("morning", wall(berlin, 2026, 3, 5, 9, 0)), at("undated2", std::nullopt)},
        now, berlin);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].bucket, MeetingDayGroup::undatedBucket);
    EXPECT_EQ(groups[0].label, "");
    EXPECT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[1].bucket, wall(berlin, 2026, 3, 5, 0, 0));
    EXPECT_EQ(groups[1].label, text("date.word.today"));
    ASSERT_EQ(groups[1].items.size(), 3u);
    EXPECT_EQ(groups[1].items[1].id, "afternoon");
    EXPECT_EQ(groups[1].items[2].id, "morning");
    EXPECT_EQ(groups[2].label, text("date.word.yesterday"));

    struct Case {
        std::int64_t startMs;
        std::string label;
    };
    for (const auto& c :
         std::vector<Case>{{wall(berlin, 2026, 3, 6, 10, 0), text("date.word.tomorrow")},
                           {wall(berlin, 2026, 3, 7, 10, 0), "Saturday, March 7"},
                           {wall(berlin, 2026, 3, 3, 10, 0), "Tuesday, March 3"},
                           {wall(berlin, 2025, 12, 30, 10, 0), "Tuesday, December 30, 2025"}}) {
        const auto one = MeetingDayGroup::groups({at("x", c.startMs)}, now, berlin);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].label, c.label);
    }
    // The same input twice gives equal groups, so the model keeps what it stored.
    EXPECT_EQ(MeetingDayGroup::groups({at("a", now), at("b", std::nullopt)}, now, berlin),
              MeetingDayGroup::groups({at("a", now), at("b", std::nullopt)}, now, berlin));
}

// ---- due wording ----

TEST(ActionItemChipsTest, DueLabelsInTheCalendarsZoneAcrossNewYear) {
    const auto utc = zone("UTC");
    const auto tokyo = zone("Asia/Tokyo");
    const std::int64_t now = wall(utc, 2025, 12, 29, 10, 0);  // Monday
    struct Case {
        std::int64_t dueMs;
        std::string utcText;
        std::string tokyoText;
    };
    const std::string today = text("date.word.today");
    const std::string tomorrow = text("date.word.tomorrow");
    for (const auto& c : std::vector<Case>{
             {wall(utc, 2025, 12, 29, 20, 0), today, tomorrow},  // 05:00 next day in Tokyo
             {wall(utc, 2025, 12, 30, 0, 0) + 1000, tomorrow, tomorrow},
             {wall(utc, 2025, 12, 31, 12, 0), "Wed", "Wed"},
             {wall(utc, 2026, 1, 2, 12, 0), "Fri", "Fri"},  // next year, still a weekday
             {wall(utc, 2026, 1, 5, 12, 0), "Jan 5, 2026", "Jan 5, 2026"},
             {wall(utc, 2025, 12, 28, 12, 0), "Dec 28", "Dec 28"}}) {
        EXPECT_EQ(ActionItemDueDisplay::relativeDayText(c.dueMs, utc, now), c.utcText);
        EXPECT_EQ(ActionItemDueDisplay::relativeDayText(c.dueMs, tokyo, now), c.tokyoText);
    }
    const std::int64_t yesterday = wall(utc, 2025, 12, 28, 12, 0);
    EXPECT_EQ(ActionItemRelativeDay::text(yesterday, utc, now), text("date.word.yesterday"));
    EXPECT_EQ(ActionItemDueDisplay::labelText(yesterday, true, utc, now),
              text("actionItems.due.overduePrefix %@", {"Dec 28"}));

    const auto open = ActionDueDress::make(yesterday, false, UrgencyBucket::overdue, now, utc);
    EXPECT_EQ(open.text, text("actionItems.due.overduePrefix %@", {"Dec 28"}));
    EXPECT_TRUE(open.isOpenOverdue());
    const auto done = ActionDueDress::make(yesterday, true, UrgencyBucket::overdue, now, utc);
    EXPECT_EQ(done, (ActionDueDress{"Dec 28", DueTone::overdue, true}));
    EXPECT_EQ(ActionDueDress::make(std::nullopt, false, UrgencyBucket::overdue, now, utc),
              (ActionDueDress{std::nullopt, DueTone::plain, false}));
    EXPECT_EQ(ActionDueDress::make(now, false, UrgencyBucket::dueToday, now, utc).tone,
              DueTone::today);

    EXPECT_FALSE(ActionItemDueDisplay::dateText(std::nullopt, utc));
    EXPECT_EQ(ActionItemDueDisplay::dateText(now, utc), ActionDueStorageText::text(now, utc));
    EXPECT_EQ(ActionItemDueDisplay::dateText(now, utc), "Dec 29, 2025");

    const std::int64_t sixDaysAgo = wall(utc, 2025, 12, 23, 9, 5);
    const std::int64_t sevenDaysAgo = wall(utc, 2025, 12, 22, 9, 5);
    EXPECT_EQ(ActionItemWhenLine::text(sixDaysAgo, utc, now), "Tuesday 9:05 AM");
    EXPECT_EQ(ActionItemWhenLine::text(sevenDaysAgo, utc, now), "Dec 22 \u00B7 9:05 AM");
}

// ---- preview reader ----

TEST(PreviewMeetingReaderTest, AnswersFromItsFixturesAndForgetsWrites) {
    PreviewMeetingReader reader(PreviewMeetingReader::sampleList(),
                                PreviewMeetingReader::sampleDetail());
    const auto& sample = PreviewMeetingReader::sampleList();
    ASSERT_EQ(sample.size(), 3u);
    EXPECT_EQ(*sample[0].startMs - *sample[1].startMs, 100'000'000);
    EXPECT_EQ(await(reader.meetings(MeetingFilter::all, std::nullopt)), sample);
    EXPECT_EQ(await(reader.meetings(MeetingFilter::withPerson, std::nullopt)), sample);
    EXPECT_EQ(await(reader.meetings(MeetingFilter::justMe, std::nullopt)),
              std::vector<MeetingListItem>{sample[0]});
    EXPECT_EQ(await(reader.searchMeetings("", MeetingFilter::all, std::nullopt)), sample);
    EXPECT_EQ(await(reader.searchMeetings("HIRING", MeetingFilter::all, std::nullopt)),
              std::vector<MeetingListItem>{sample[2]});

    PreviewMeetingReader single({sample[1]}, PreviewMeetingReader::secondDetail());
    EXPECT_EQ(await(single.meetings(MeetingFilter::justMe, std::nullopt)).size(), 1u);
    PreviewMeetingReader none({}, PreviewMeetingReader::secondDetail());
    EXPECT_TRUE(await(none.meetings(MeetingFilter::justMe, std::nullopt)).empty());

    EXPECT_EQ(await(reader.detail("anything")), PreviewMeetingReader::sampleDetail());
    await(reader.deleteMeeting(sample[0].id, false));
    EXPECT_EQ(await(reader.meetings(MeetingFilter::all, std::nullopt)), sample);
    EXPECT_EQ(await(reader.actionItemCount(sample[0].id)), 4);
    EXPECT_EQ(await(reader.deleteAllActionItems(sample[0].id)), 4);
    EXPECT_EQ(await(reader.actionItemCount(sample[0].id)), 4);
    EXPECT_EQ(await(reader.attachableEvents(sample[0].id)).size(), 3u);
    EXPECT_EQ(await(reader.attachMeeting(sample[0].id, {})), PreviewMeetingReader::sampleDetail());
    EXPECT_EQ(await(reader.filterPeople("")).size(), 3u);
    EXPECT_EQ(await(reader.filterPeople("LIAM")).size(), 1u);
    EXPECT_FALSE(await(reader.calendarTarget("s", "e")));
    EXPECT_EQ(await(reader.personGlance("person-ana")),
              (MeetingPersonGlance{"ana@example.com", 0}));
    EXPECT_FALSE(await(reader.personGlance("nobody")));
    EXPECT_EQ(PreviewMeetingReader::detail(MeetingSummaryStatus::noKey).summaryStatus,
              MeetingSummaryStatus::noKey);
}

}  // namespace meeting_values_test
