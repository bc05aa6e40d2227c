#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TembraCore/Queries/MeetingAnalyticsQuery.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace {

std::string body(const std::string& prose, std::vector<std::string> topics) {
    return SummaryBodyCodec::encode({prose, {}, std::move(topics), {}});
}

// The window is [1000, 2000): one meeting on each edge, one inside, one without a start.
class MeetingAnalyticsQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        atFrom = meeting(" \n ", 1000, "event-1", "series-1");
        inside = meeting("Inside", 1500, "event-2", std::nullopt);
        atTo = meeting("At to", 2000, std::nullopt, std::nullopt);
        unstarted = meeting("Unstarted", std::nullopt, std::nullopt, std::nullopt);
        const auto lecture = store.recording([](Transcription& value) {
            value.eventSnapshotStartMs = 1200;
            value.classSessionId = "session-1";
        });
        store.summary(lecture, "completed", body("lecture", {"x"}), 50);
        store.actionItem(lecture);

        // Two completed summaries: topics from the newest, prose from both.
        store.summary(atFrom, "completed", body("older prose", {"old"}), 10);
        store.summary(atFrom, "completed", body("newer prose", {"budget", "hiring"}), 20);
        store.summary(atFrom, "pending", body("pending", {"no"}), 99);
        // Stored bypassing the writers, whose search index refuses a body that is not JSON.
        store.set("summaries",
                  "status = 'completed', body_json = '{not json', generated_at_ms = 30",
                  store.summary(inside, "failed"));
        store.summary(atTo, "completed", body("outside", {"later"}), 40);

        const auto ana = store.person("Ana", "ana@example.com");
        const auto bo = store.person("Bo", "bo@example.com");
        const auto merged = store.person("Merged", "merged@example.com");
        self = store.person("Me", "me@example.com");
        store.set("persons", "merged_into_person_id = ?", merged, {ana});
        store.participation(ana, [&](auto& value) { value.transcriptionId = atFrom; });
        store.participation(ana, [&](auto& value) { value.sourceEventId = "event-1"; });
        store.participation(bo, [&](auto& value) { value.icalUid = "series-1"; });
        store.participation(bo, [&](auto& value) { value.transcriptionId = inside; });
        store.participation(merged, [&](auto& value) { value.transcriptionId = inside; });
        store.participation(self, [&](auto& value) {
            value.sourceEventId = "event-2";
            value.isSelf = true;
        });
        credits = {{atFrom, ana}, {atFrom, bo}, {inside, bo}};
        std::sort(credits.begin(), credits.end());

        // The user's items: three on `atFrom`, one done; someone else's does not count.
        for (int index = 0; index < 3; ++index)
            store.actionItem(atFrom, [&](ActionItem& item) {
                item.personId = self;
                if (index == 0)
                    item.completedAtMs = 5;
            });
        store.actionItem(atFrom, [&](ActionItem& item) { item.personId = ana; });
        store.actionItems.softDelete(
            store.actionItem(inside, [&](ActionItem& item) { item.personId = self; }));
    }

    std::string meeting(const std::string& title, std::optional<std::int64_t> start,
                        std::optional<std::string> sourceEventId,
                        std::optional<std::string> icalUid) {
        return store.recording([&](Transcription& value) {
            value.eventSnapshotTitle = title;
            value.eventSnapshotStartMs = start;
            value.sourceEventId = sourceEventId;
            value.icalUid = icalUid;
        });
    }

    Testing::RecordingStore store;
    MeetingAnalyticsQuery query{store.transcriptions};
    std::string self;
    std::string atFrom, inside, atTo, unstarted;
    std::vector<std::pair<std::string, std::string>> credits;
};

TEST_F(MeetingAnalyticsQueryTest, MeetingsOfTheWindowIncludeFromAndExcludeTo) {
    const auto rows = query.meetings(1000, 2000);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, inside);
    EXPECT_EQ(rows[0].attendeeCount, 3);  // Bo, the merged person and the user
    EXPECT_TRUE(rows[0].hasSummary);
    EXPECT_EQ(rows[1], (MeetingAnalyticsRow{atFrom, " \n ", 1000, std::nullopt, std::nullopt,
                                            "event-1", true, 2}));

    const auto all = query.allMeetings();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().id, unstarted);
    for (const auto& row : all)
        EXPECT_EQ(row.attendeeCount, 0);
}

TEST_F(MeetingAnalyticsQueryTest, CreditsAttendeesOncePerMeetingWithoutTheUser) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& credit : query.attendeeCredits(1000, 2000))
        found.emplace_back(credit.transcriptionId, credit.id);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, credits);
}

TEST_F(MeetingAnalyticsQueryTest, TopicsAndProseComeFromCompletedBodiesThatDecode) {
    const auto topics = query.keyTopics(1000, 2000);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0], (MeetingTopicsRow{atFrom, {"budget", "hiring"}}));

    auto prose = query.summaryProseRows(1000, 2000);
    std::sort(prose.begin(), prose.end(),
              [](const auto& a, const auto& b) { return a.prose < b.prose; });
    EXPECT_EQ(prose, (std::vector<SummaryProseRow>{{atFrom, std::nullopt, "newer prose", 20},
                                                   {atFrom, std::nullopt, "older prose", 10}}));
    EXPECT_EQ(query.latestSummaryGeneratedAt(1000, 2000), 30);
    EXPECT_EQ(query.latestSummaryGeneratedAt(5000, 6000), std::nullopt);

    // The newest body that decodes wins; a body that does not decode is passed over.
    store.summary(atTo, "completed", "[]", 90);
    const std::map<std::string, std::string> expected{{atFrom, "newer prose"}, {atTo, "outside"}};
    EXPECT_EQ(query.summaryProse({atFrom, inside, atTo, "missing"}), expected);
    EXPECT_TRUE(query.summaryProse({}).empty());
}

TEST_F(MeetingAnalyticsQueryTest, ActionItemStatsAndCounts) {
    EXPECT_TRUE(query.selfActionItemStats({}, 0, 10000).empty());
    const std::map<std::string, SelfActionItemStats> stats{{atFrom, {2, 3}}};
    EXPECT_EQ(query.selfActionItemStats({self, "another-self"}, 1000, 2000), stats);
    EXPECT_TRUE(query.selfActionItemStats({self}, 1001, 2000).empty());

    EXPECT_TRUE(query.actionItemCounts({}).empty());
    // Long id lists are read in batches within one read.
    std::vector<std::string> ids(1200, "missing");
    ids[3] = atFrom;
    ids[1100] = inside;
    const std::map<std::string, std::int64_t> counts{{atFrom, 4}};
    EXPECT_EQ(query.actionItemCounts(ids), counts);
}

TEST_F(MeetingAnalyticsQueryTest, AnEmptyWindowGivesNothing) {
    EXPECT_TRUE(query.meetings(5000, 6000).empty());
    EXPECT_TRUE(query.attendeeCredits(5000, 6000).empty());
    EXPECT_TRUE(query.keyTopics(5000, 6000).empty());
    EXPECT_TRUE(query.summaryProseRows(5000, 6000).empty());
    EXPECT_TRUE(query.selfActionItemStats({self}, 5000, 6000).empty());
}

}  // namespace
}  // namespace TembraCore
