#include <gtest/gtest.h>

#include <condition_variable>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Summaries/SummaryRegenerationService.h"
#include "TembraCore/tests/Summaries/SummaryGeneratorTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace summary_regeneration_service_test {

using Testing::GeneratorHarness;

// Holds every run at its start until the test lets it through, then runs the real generator.
class HeldGenerator final : public SummaryGenerating {
  public:
    explicit HeldGenerator(std::shared_ptr<SummaryGenerating> inner) : inner_(std::move(inner)) {}

    Async::Task<SummaryOutcome> generate(std::string transcriptionId) override {
        {
            std::lock_guard guard(lock_);
            ++calls_;
        }
        changed_.notify_all();
        auto hold = [this](Async::Continuation<void> pass) {
            std::unique_lock guard(lock_);
            if (!open_) {
                waiting_.push_back(std::move(pass));
                return;
            }
            guard.unlock();
            pass.resume();
        };
        auto gate = Async::withContinuation<void>(std::move(hold));
        co_await gate;
        auto run = inner_->generate(transcriptionId);
        SummaryOutcome outcome = co_await std::move(run);
        co_return outcome;
    }

    void open() {
        std::vector<Async::Continuation<void>> waiting;
        {
            std::lock_guard guard(lock_);
            open_ = true;
            waiting.swap(waiting_);
        }
        for (auto& pass : waiting)
            pass.resume();
    }
    void waitForCalls(int count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return calls_ >= count; });
    }
    int calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

  private:
    std::shared_ptr<SummaryGenerating> inner_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    int calls_ = 0;
    std::vector<Async::Continuation<void>> waiting_;
};

class SummaryRegenerationServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        omar = harness.store.person("Omar Haddad", "omar@example.com");
        recording = harness.store.recording();
        harness.segment(recording, "system", "spk-B", "Budget looks fine.", 0);
    }

    std::shared_ptr<SummaryRegenerationService> service(
        std::shared_ptr<SummaryGenerating> generator) {
        return std::make_shared<SummaryRegenerationService>(
            std::move(generator), harness.summaries, harness.actionItems, harness.transcriptions,
            harness.attendeeResolver(), harness.attributionResolver(), harness.itemNotifier);
    }
    std::string item(std::function<void(ActionItem&)> shape) {
        return harness.store.actionItem(recording, std::move(shape));
    }

    GeneratorHarness harness;
    std::shared_ptr<Testing::ScriptedSummaryBackend> backend =
        std::make_shared<Testing::ScriptedSummaryBackend>();
    std::string omar, recording;
};

TEST_F(SummaryRegenerationServiceTest, OneRunPerRecordingThenTheReconcileIsLogged) {
    // The old summary's items: one untouched, one the user edited.
    const auto old = harness.store.summary(recording, "completed", std::nullopt, 1);
    const auto untouched = item([&](ActionItem& value) {
        value.summaryId = old;
        value.description = "Book the room";
    });
    const auto edited = item([&](ActionItem& value) {
        value.summaryId = old;
        value.description = "Send the deck";
        value.userModifiedAtMs = 5;
    });
    SummaryResult reply;
    reply.body.actionItems = {{"send the deck", AssigneeType::team, std::nullopt, std::nullopt},
                              {"Plan the offsite", AssigneeType::team, std::nullopt, std::nullopt}};
    backend->service->answer(reply);
    auto held = std::make_shared<HeldGenerator>(harness.generator(backend));
    auto subject = service(held);
    Testing::LogCapture logs;

    auto first = Async::spawn(Async::ThreadPool::shared(),
                              [subject, this] { return subject->regenerate(recording); });
    held->waitForCalls(1);
    // The second request arrives while the first awaits its run.
    EXPECT_EQ(Async::blockOn([&] { return subject->regenerate(recording); }), std::nullopt);
    held->open();
    EXPECT_EQ(first.get(), SummaryOutcome::completed(recording));
    EXPECT_EQ(held->calls(), 1);

    EXPECT_NE(logs.text().find("summary regenerated relinked=1 superseded=1 deduped=1"),
              std::string::npos);
    EXPECT_EQ(harness.store.count("SELECT COUNT(*) FROM action_items WHERE id = ? AND deleted_at "
                                  "IS NOT NULL",
                                  {untouched}),
              1);
    const auto latest = harness.summaries->latestCompletedSummary(recording);
    ASSERT_TRUE(latest);
    EXPECT_EQ(Testing::storedItem(harness.store, edited).summaryId, latest->id);

    // The recording is free again once the run ended.
    const auto again = Async::blockOn([&] { return subject->regenerate(recording); });
    EXPECT_EQ(again, SummaryOutcome::completed(recording));
    EXPECT_EQ(held->calls(), 2);
}

TEST_F(SummaryRegenerationServiceTest, AnOutcomeOtherThanCompletedIsReturnedWithoutReconcile) {
    auto subject =
        service(harness.generator(std::make_shared<Testing::ScriptedSummaryBackend>(0.000001)));
    Testing::LogCapture logs;
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(Async::blockOn([&] { return subject->regenerate(recording); }),
                  SummaryOutcome::capReached())
            << round;
    EXPECT_EQ(logs.text().find("summary regenerated"), std::string::npos);
}

TEST_F(SummaryRegenerationServiceTest, ReattributionLinksOnlyUntouchedItemsToNamedVoices) {
    const auto summary = harness.store.summary(recording, "completed", std::nullopt, 1);
    const auto untouched = item([&](ActionItem& value) {
        value.summaryId = summary;
        value.assigneeName = " Omar Haddad ";
        value.assigneeType = "unassigned";
    });
    const auto edited = item([&](ActionItem& value) {
        value.summaryId = summary;
        value.assigneeName = "Omar Haddad";
        value.assigneeType = "unassigned";
        value.userModifiedAtMs = 7;
    });
    const auto unnamed = item([&](ActionItem& value) { value.assigneeName = "   "; });
    auto subject = service(harness.generator(backend));

    // No voice named yet: nothing to match against.
    Async::blockOn([&] { return subject->reattribute(recording); });
    EXPECT_TRUE(harness.itemNotices.counts().empty());

    harness.store.attribution(recording, "spk-B", omar);
    const auto pool = Async::blockOn([&] { return subject->assigneePool(recording); });
    EXPECT_EQ(pool, (std::vector<ResolvedAttendee>{{omar, "Omar Haddad", false}}));
    Async::blockOn([&] { return subject->reattribute(recording); });

    const auto linked = Testing::storedItem(harness.store, untouched);
    EXPECT_EQ(linked.personId, omar);
    EXPECT_EQ(linked.assigneeType, "speaker");
    EXPECT_EQ(linked.version, 2);
    EXPECT_EQ(Testing::storedItem(harness.store, edited).personId, std::nullopt);
    EXPECT_EQ(Testing::storedItem(harness.store, unnamed).version, 1);
    EXPECT_EQ(harness.itemNotices.counts().size(), 1u);

    // Already linked: nothing is written or told again.
    Async::blockOn([&] { return subject->reattribute(recording); });
    EXPECT_EQ(Testing::storedItem(harness.store, untouched).version, 2);
    EXPECT_EQ(harness.itemNotices.counts().size(), 1u);
}

}  // namespace summary_regeneration_service_test
}  // namespace TembraCore
