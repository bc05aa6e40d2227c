#include <gtest/gtest.h>

#include "TembraCore/ActionItems/ActionItemMaterializer.h"
#include "TembraCore/tests/Summaries/SummaryGeneratorTestSupport.h"

namespace TembraCore {
namespace action_item_materializer_test {

using Testing::GeneratorHarness;

struct Written {
    std::string description;
    std::optional<std::string> personId;
    std::optional<std::string> assigneeType;
    std::optional<std::int64_t> displayOrder;
    std::optional<std::string> summaryId;

    bool operator==(const Written&) const = default;
};

class ActionItemMaterializerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dana = harness.store.person("Dana Reyes", "dana@example.com");
        omar = harness.store.person("Omar Haddad", "omar@example.com");
        recording = harness.store.recording();
        harness.store.participation(
            dana, [&](PersonParticipation& value) { value.transcriptionId = recording; });
        harness.store.attribution(recording, "spk-B", omar);
    }

    ActionItemMaterializer materializer() {
        return {harness.summaries,          harness.actionItems,           harness.transcriptions,
                harness.attendeeResolver(), harness.attributionResolver(), harness.sink};
    }
    std::int64_t materialize() {
        auto subject = materializer();
        return Async::blockOn([&] { return subject.materialize(recording); });
    }
    std::string completedSummary(std::vector<SummaryActionItem> items) {
        SummaryBody body;
        body.summary = "Done.";
        body.actionItems = std::move(items);
        return harness.store.summary(recording, "completed", SummaryBodyCodec::encode(body),
                                     GeneratorHarness::nowMs);
    }
    std::vector<Written> liveItems() {
        std::vector<Written> written;
        for (const auto& item : harness.actionItems->itemsForTranscription(recording))
            written.push_back({item.description.value_or(""), item.personId, item.assigneeType,
                               item.displayOrder, item.summaryId});
        return written;
    }

    GeneratorHarness harness;
    std::string dana, omar, recording;
};

TEST_F(ActionItemMaterializerTest, WritesOnlyWhatTheStoreLacksAndNothingTheSecondTime) {
    harness.store.actionItem(recording, [](ActionItem& item) {
        item.description = "Call the vendor";  // typed by hand
        item.displayOrder = 100;
    });
    const auto deleted = harness.store.actionItem(recording, [](ActionItem& item) {
        item.description = "Order badges";
        item.displayOrder = 101;
    });
    harness.actionItems->softDelete(deleted);
    using Type = AssigneeType;
    const auto summary = completedSummary({
        {"Send the deck", Type::speaker, "Dana Reyes", "Friday"},
        {"send the DÉCK", Type::speaker, "Dana Reyes", std::nullopt},    // repeat: skipped
        {"Send the deck.", Type::speaker, "Omar Haddad", std::nullopt},  // punctuation counts
        {"call  the Vendor", Type::team, std::nullopt, std::nullopt},    // the hand-made item
        {"Order badges", Type::team, std::nullopt, std::nullopt},        // only a deleted twin
        {"  ", Type::speaker, "Nobody Known", std::nullopt},             // no key: always written
    });

    EXPECT_EQ(materialize(), 4);
    EXPECT_EQ(
        liveItems(),
        (std::vector<Written>{{"Send the deck", dana, "speaker", 0, summary},
                              {"Send the deck.", omar, "speaker", 2, summary},
                              {"Order badges", std::nullopt, "team", 4, summary},
                              {"  ", std::nullopt, "unassigned", 5, summary},
                              {"Call the vendor", std::nullopt, std::nullopt, 100, std::nullopt}}));

    // The second run finds every keyed entry stored; only the keyless one comes again.
    EXPECT_EQ(materialize(), 1);
    EXPECT_EQ(liveItems().size(), 6u);
}

TEST_F(ActionItemMaterializerTest, NeedsACompletedSummaryWithABody) {
    harness.store.summary(recording, "pending");
    harness.store.summary(recording, "failed");
    harness.store.summary(recording, "completed");  // no body
    EXPECT_THROW(materialize(), MaterializationError);
    EXPECT_TRUE(liveItems().empty());
}

TEST_F(ActionItemMaterializerTest, AGoneRecordingStillGetsItsItemsFromAttributedPeople) {
    completedSummary({{"Review the budget", AssigneeType::speaker, "Omar Haddad", std::nullopt},
                      {"Send the deck", AssigneeType::speaker, "Dana Reyes", std::nullopt}});
    harness.store.set("transcriptions", "deleted_at = 5, class_session_id = 'class-1'", recording);

    EXPECT_EQ(materialize(), 2);
    const auto items = liveItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].personId, omar);
    // Dana was an attendee of the now missing row, so no one of that name is in the pool.
    EXPECT_EQ(items[1].personId, std::nullopt);
    EXPECT_EQ(items[1].assigneeType, "unassigned");
}

TEST_F(ActionItemMaterializerTest, AnEmptyListReadsNothingMore) {
    completedSummary({});
    harness.store.set("transcriptions", "deleted_at = 5", recording);
    EXPECT_EQ(materialize(), 0);
}

}  // namespace action_item_materializer_test
}  // namespace TembraCore
