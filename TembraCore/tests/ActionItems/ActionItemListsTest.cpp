#include <gtest/gtest.h>

#include "TembraCore/ActionItems/ActionItemExtractionSink.h"
#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_lists_test {

using Testing::outboxOperations;
using Testing::storedItem;

class ActionItemListsTest : public ::testing::Test {
  protected:
    std::string selfPerson(const std::optional<std::string>& name) {
        const auto person = store.person(name.value_or("x"), name.value_or("x") + "@example.com");
        if (!name)
            store.set("persons", "display_name = NULL", person);
        store.participation(person, [](PersonParticipation& p) { p.isSelf = true; });
        return person;
    }

    std::vector<std::string> ids(const std::vector<ActionItem>& items) {
        std::vector<std::string> result;
        for (const auto& each : items)
            result.push_back(each.id);
        return result;
    }

    Testing::RecordingStore store;
    Testing::PostedNotices notices;
    std::string meeting = store.recording();
};

TEST_F(ActionItemListsTest, TheUsersOwnPersonPrefersANameThenTheSmallestId) {
    auto pool = [&] {
        return Async::blockOn(
            [&] { return store.actionItems.assigneePoolForTranscription(std::nullopt); });
    };
    EXPECT_FALSE(pool().selfPersonId);
    const auto unnamed = selfPerson(std::nullopt);
    EXPECT_EQ(pool().selfPersonId, unnamed);
    const auto named = selfPerson("Me");  // a later, larger id
    ASSERT_GT(named, unnamed);
    EXPECT_EQ(pool().selfPersonId, named);
    selfPerson("Also me");
    EXPECT_EQ(pool().selfPersonId, named);
    EXPECT_TRUE(pool().attendees.empty());
}

TEST_F(ActionItemListsTest, ThePoolListsTheMeetingsAttendeesOnlyForALiveItemOfALiveMeeting) {
    const auto me = selfPerson("Me");
    const auto ana = store.person("Ana", "ana@example.com");
    store.participation(ana, [&](PersonParticipation& p) { p.transcriptionId = meeting; });
    store.participation(me, [&](PersonParticipation& p) {
        p.transcriptionId = meeting;
        p.isSelf = true;
    });
    const auto goneMeeting = store.recording();
    store.participation(ana, [&](PersonParticipation& p) { p.transcriptionId = goneMeeting; });
    store.set("transcriptions", "deleted_at = 9", goneMeeting);

    const auto live = store.actionItem(meeting);
    const auto deleted = store.actionItem(meeting, [](ActionItem& i) { i.deletedAt = 3; });
    const auto orphan = store.actionItem(meeting, [](ActionItem& i) { i.transcriptionId.reset(); });
    const auto ofGone = store.actionItem(goneMeeting);

    const auto pool = Async::blockOn([&] { return store.actionItems.assigneePoolForItem(live); });
    EXPECT_EQ(pool.selfPersonId, me);
    ASSERT_EQ(pool.attendees.size(), 2u);
    EXPECT_EQ(pool.attendees[0].label, "Ana");
    EXPECT_TRUE(pool.attendees[1].isSelf);  // the user's own entry stays
    for (const auto& id : {deleted, orphan, ofGone, std::string("missing")}) {
        const auto none = Async::blockOn([&] { return store.actionItems.assigneePoolForItem(id); });
        EXPECT_TRUE(none.attendees.empty()) << id;
        EXPECT_EQ(none.selfPersonId, me);
    }
    EXPECT_EQ(Async::blockOn([&] {
                  return store.actionItems.assigneePoolForTranscription(meeting);
              }).attendees.size(),
              2u);
    EXPECT_TRUE(Async::blockOn([&] {
                    return store.actionItems.assigneePoolForTranscription(goneMeeting);
                }).attendees.empty());
}

TEST_F(ActionItemListsTest, ListsKeepTheirOrdersAndAlignments) {
    const auto a = store.actionItem(meeting, [](ActionItem& i) { i.displayOrder = 1; });
    const auto b = store.actionItem(meeting, [](ActionItem& i) {
        i.displayOrder = 0;
        i.description.reset();
    });
    const auto summary = store.summary(meeting, "completed");
    const auto extracted = store.actionItem(meeting, [&](ActionItem& i) {
        i.summaryId = summary;
        i.displayOrder = 0;
    });
    const auto edited = store.actionItem(meeting, [&](ActionItem& i) {
        i.summaryId = summary;
        i.displayOrder = 1;
        i.userModifiedAtMs = 5;
    });
    store.actionItem(meeting, [&](ActionItem& i) {
        i.summaryId = summary;
        i.deletedAt = 5;
    });
    store.set("action_items", "created_at = 100", a);
    store.set("action_items", "created_at = 100", b);
    store.set("action_items", "created_at = 50", extracted);
    store.set("action_items", "created_at = 50", edited);

    EXPECT_EQ(ids(store.actionItems.allLive()),
              (std::vector<std::string>{std::max(a, b), std::min(a, b), std::max(extracted, edited),
                                        std::min(extracted, edited)}));
    const auto withSelf =
        Async::blockOn([&] { return store.actionItems.allLiveWithSelfPersonIds(); });
    EXPECT_EQ(withSelf.first.size(), 4u);
    EXPECT_TRUE(withSelf.second.empty());
    EXPECT_EQ(ids(store.actionItems.itemsForTranscription(meeting)),
              (std::vector<std::string>{extracted, b, edited, a}));
    EXPECT_EQ(ids(store.actionItems.itemsForSummary(summary)),
              (std::vector<std::string>{extracted, edited}));
    EXPECT_EQ(ids(store.actionItems.untouchedItemsForSummary(summary)),
              std::vector<std::string>{extracted});
    EXPECT_EQ(store.actionItems.manualDescriptionsForTranscription(meeting),
              (std::vector<std::string>{"", "item"}));
}

TEST_F(ActionItemListsTest, DueDaysAreKeyedByTheItemsPositionInTheSummary) {
    const std::string body =
        R"({"summary":"s","sections":[],"key_topics":[],"action_items":[)"
        R"({"description":"a","assignee_type":"team","due_date":"2026-03-05"},)"
        R"({"description":"b","assignee_type":"team","due_date":"next Friday"},)"
        R"({"description":"c","assignee_type":"unassigned","due_date":" 2024-02-29 "},)"
        R"({"description":"d","assignee_type":"unassigned"}]})";
    const auto summary = store.summary(meeting, "completed", body);
    EXPECT_EQ(store.actionItems.extractedDueDaysForSummary(summary),
              (std::map<std::int64_t, ExtractedDueDay>{{0, {2026, 3, 5}}, {2, {2024, 2, 29}}}));
    EXPECT_TRUE(store.actionItems.extractedDueDaysForSummary("missing").empty());
    EXPECT_TRUE(
        store.actionItems.extractedDueDaysForSummary(store.summary(meeting, "pending")).empty());
    const auto broken = store.summary(meeting, "completed", std::string(R"({"summary":1})"));
    EXPECT_THROW(store.actionItems.extractedDueDaysForSummary(broken), TembraDatabaseError);
    store.summaries.softDelete(summary);
    EXPECT_TRUE(store.actionItems.extractedDueDaysForSummary(summary).empty());
}

class ActionItemExtractionSinkTest : public ActionItemListsTest {
  protected:
    std::shared_ptr<ActionItemRepository> repository = std::make_shared<ActionItemRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    std::shared_ptr<Testing::PostedNotices> posted = std::make_shared<Testing::PostedNotices>();
    ActionItemExtractionSink sink{
        repository, std::shared_ptr<const ActionItemNotifying>(posted, &posted->notifier())};
    std::string summary = store.summary(meeting, "completed");
};

TEST_F(ActionItemExtractionSinkTest, StoresOneQueuedRowPerItemAndItemsOfATrashedMeetingDeleted) {
    store.actionItem(meeting);  // one open item already
    const ExtractionContext live{summary, meeting, std::nullopt, std::nullopt};
    const ExtractionContext trashedMeeting{summary, meeting, std::nullopt, 7'000};

    sink.write({"Ship it", AssigneeType::unassigned, "Priya", "2026-03-05"}, std::nullopt, 3, live);
    sink.write({"Archive it", AssigneeType::speaker, "Ana", std::nullopt}, "person-ana", 4,
               trashedMeeting);
    EXPECT_EQ(posted->counts(), (std::vector<std::int64_t>{2, 2}));

    const auto rows = store.database.rows(
        "SELECT id FROM action_items WHERE summary_id = ? ORDER BY display_order", {summary});
    ASSERT_EQ(rows.size(), 2u);
    const auto shipped = storedItem(store, rows[0].text("id"));
    EXPECT_EQ(shipped.description, "Ship it");
    EXPECT_EQ(shipped.assigneeType, "unassigned");
    EXPECT_EQ(shipped.assigneeName, "Priya");
    EXPECT_FALSE(shipped.personId);
    EXPECT_EQ(shipped.displayOrder, 3);
    EXPECT_EQ(shipped.transcriptionId, meeting);
    EXPECT_FALSE(shipped.dueDateMs);
    EXPECT_FALSE(shipped.dueDateText);  // the due day stays in the summary body
    EXPECT_FALSE(shipped.userModifiedAtMs);
    EXPECT_EQ(shipped.version, 1);
    EXPECT_EQ(outboxOperations(store, shipped.id), std::vector<std::string>{"insert"});

    const auto archived = storedItem(store, rows[1].text("id"));
    EXPECT_EQ(archived.deletedAt, 7'000);
    EXPECT_EQ(archived.deletedSource, "meeting_delete");
    EXPECT_EQ(archived.personId, "person-ana");
    EXPECT_EQ(outboxOperations(store, archived.id), std::vector<std::string>{"insert"});
}

TEST_F(ActionItemExtractionSinkTest, ExistingKeysAreTheLiveHandMadeItemsKeys) {
    store.actionItem(meeting, [](ActionItem& i) { i.description = "Call  Bob"; });
    store.actionItem(meeting, [](ActionItem& i) { i.description = "call bob"; });
    store.actionItem(meeting, [](ActionItem& i) { i.description = "  "; });
    store.actionItem(meeting, [](ActionItem& i) { i.description.reset(); });
    store.actionItem(meeting, [](ActionItem& i) {
        i.description = "Deleted";
        i.deletedAt = 4;
    });
    store.actionItem(meeting, [&](ActionItem& i) {
        i.description = "Extracted earlier";
        i.summaryId = summary;
    });
    store.actionItem(store.recording(), [](ActionItem& i) { i.description = "Elsewhere"; });
    const ExtractionContext context{summary, meeting, std::nullopt, std::nullopt};
    const auto keys = sink.existingKeys(context);
    EXPECT_EQ(keys, std::set<std::string>{"call bob"});
    EXPECT_TRUE(keys.contains(*descriptionKey(std::string("CALL BOB"))));
}

}  // namespace action_item_lists_test
}  // namespace TembraCore
