#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/MeetingFlow/SummaryConsentModel.h"

namespace summary_consent_model_test {

using namespace TembraDesignSystem;
using Snapshot = SummaryConsentSnapshot;

// Every read and write waits until the test answers it, so each interleaving is scripted.
class ScriptedConsent final : public SummaryConsentControlling {
  public:
    struct Read {
        std::string id;
        Async::Continuation<Snapshot> reply;
    };
    struct Write {
        std::string id;
        bool grant = false;
        Async::Continuation<void> reply;
    };

    std::vector<Read> reads;
    std::vector<Write> writes;

    Async::Task<Snapshot> snapshot(std::string transcriptionId) override {
        auto park = [this, transcriptionId](Async::Continuation<Snapshot> reply) {
            reads.push_back({transcriptionId, std::move(reply)});
        };
        auto awaiter = Async::withContinuation<Snapshot>(std::move(park));
        co_return co_await awaiter;
    }
    Async::Task<void> grant(std::string transcriptionId) override {
        return write(std::move(transcriptionId), true);
    }
    Async::Task<void> revoke(std::string transcriptionId) override {
        return write(std::move(transcriptionId), false);
    }

  private:
    Async::Task<void> write(std::string transcriptionId, bool grant) {
        auto park = [this, transcriptionId, grant](Async::Continuation<void> reply) {
            writes.push_back({transcriptionId, grant, std::move(reply)});
        };
        auto awaiter = Async::withContinuation<void>(std::move(park));
        co_await awaiter;
    }
};

std::exception_ptr storeFailure() {
    return std::make_exception_ptr(std::runtime_error("disk I/O error"));
}

constexpr Snapshot notOptedIn{false, false, true};

struct Harness {
    std::shared_ptr<ScriptedConsent> controls = std::make_shared<ScriptedConsent>();
    std::shared_ptr<SummaryConsentModel> model = SummaryConsentModel::make(controls);

    void run() { Async::MainActor::executor().runPending(); }
    void load(const std::string& id) {
        Async::spawn(Async::MainActor::executor(), [model = model, id] { return model->load(id); });
        run();
    }
    // As a click does: the write task starts on the next turn of the main loop.
    void toggle() {
        model->toggle();
        run();
    }
    void answerRead(std::size_t index, Snapshot snapshot) {
        controls->reads.at(index).reply.resume(snapshot);
        run();
    }
    void failRead(std::size_t index) {
        controls->reads.at(index).reply.resumeThrowing(storeFailure());
        run();
    }
    void answerWrite(std::size_t index) {
        controls->writes.at(index).reply.resume();
        run();
    }
    void failWrite(std::size_t index) {
        controls->writes.at(index).reply.resumeThrowing(storeFailure());
        run();
    }
    void loaded(const std::string& id, Snapshot snapshot) {
        load(id);
        answerRead(controls->reads.size() - 1, snapshot);
    }
};

TEST(SummaryConsentModelTest, LoadsReadOnceAndIgnoreEmptyIdsAndMissingControls) {
    Harness h;
    h.load("");
    EXPECT_TRUE(h.controls->reads.empty());
    EXPECT_FALSE(h.model->transcriptionId().has_value());

    h.loaded("m1", notOptedIn);
    h.load("m1");
    EXPECT_EQ(h.controls->reads.size(), 1u);
    EXPECT_EQ(h.model->snapshot(), notOptedIn);

    auto bare = SummaryConsentModel::make(nullptr);
    Async::blockOn([&] { return bare->load("m1"); });
    bare->toggle();
    EXPECT_FALSE(bare->transcriptionId().has_value());
    EXPECT_FALSE(bare->snapshot().has_value());
    EXPECT_FALSE(bare->writeInFlight());
}

TEST(SummaryConsentModelTest, DerivedFlagsFollowTheSnapshot) {
    struct Case {
        Snapshot snapshot;
        bool showsOptIn;
        bool willSummarize;
    };
    const std::vector<Case> cases = {
        {{true, false, true}, false, true},    // global opt-in: every meeting is summarised
        {{true, true, true}, false, true},     // a grant changes nothing under the global opt-in
        {{true, false, false}, false, false},  // no key: nothing is summarised
        {{false, false, true}, true, false},  {{false, true, true}, true, true},
        {{false, true, false}, true, false},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_FALSE(h.model->willSummarize());
        EXPECT_FALSE(h.model->showsOptIn());
        h.loaded("m1", c.snapshot);
        EXPECT_EQ(h.model->showsOptIn(), c.showsOptIn) << c.snapshot.globalOptIn;
        EXPECT_EQ(h.model->willSummarize(), c.willSummarize) << c.snapshot.keyPresent;
        EXPECT_EQ(h.model->granted(), c.snapshot.granted);
    }
}

TEST(SummaryConsentModelTest, AFailedReadLeavesNoSnapshotAndIsNotRetriedForTheSameMeeting) {
    Harness h;
    h.load("m1");
    h.failRead(0);
    EXPECT_FALSE(h.model->snapshot().has_value());
    EXPECT_FALSE(h.model->willSummarize());
    h.load("m1");
    EXPECT_EQ(h.controls->reads.size(), 1u);
    h.loaded("m2", notOptedIn);
    EXPECT_TRUE(h.model->showsOptIn());
}

TEST(SummaryConsentModelTest, AGrantShowsAtOnceAndStandsAfterTheWrite) {
    Harness h;
    h.loaded("m1", notOptedIn);
    h.toggle();
    EXPECT_TRUE(h.model->willSummarize());
    EXPECT_TRUE(h.model->writeInFlight());
    ASSERT_EQ(h.controls->writes.size(), 1u);
    EXPECT_EQ(h.controls->writes[0].id, "m1");
    EXPECT_TRUE(h.controls->writes[0].grant);

    h.toggle();  // ignored while the write runs
    EXPECT_EQ(h.controls->writes.size(), 1u);

    h.answerWrite(0);
    EXPECT_FALSE(h.model->writeInFlight());
    EXPECT_TRUE(h.model->willSummarize());
    EXPECT_EQ(h.controls->reads.size(), 1u);  // not re-read

    h.toggle();
    ASSERT_EQ(h.controls->writes.size(), 2u);
    EXPECT_FALSE(h.controls->writes[1].grant);
    EXPECT_FALSE(h.model->granted());
}

TEST(SummaryConsentModelTest, TogglingBeforeTheFirstSnapshotDoesNothing) {
    Harness h;
    h.toggle();
    h.load("m1");
    h.toggle();
    EXPECT_TRUE(h.controls->writes.empty());
    EXPECT_FALSE(h.model->writeInFlight());
}

TEST(SummaryConsentModelTest, AFailedGrantRollsBackAndTheNextToggleClearsTheFailure) {
    Harness h;
    h.loaded("m1", notOptedIn);
    h.toggle();
    h.failWrite(0);
    EXPECT_EQ(h.model->snapshot(), notOptedIn);
    EXPECT_TRUE(h.model->writeFailed());
    EXPECT_FALSE(h.model->writeInFlight());

    h.toggle();
    EXPECT_FALSE(h.model->writeFailed());
    EXPECT_TRUE(h.model->granted());
}

TEST(SummaryConsentModelTest, AWriteFailingAfterTheNextMeetingLoadedLeavesThatMeetingAlone) {
    Harness h;
    h.loaded("m1", notOptedIn);
    h.toggle();
    const Snapshot second{false, true, true};
    h.loaded("m2", second);
    h.failWrite(0);
    EXPECT_EQ(h.model->snapshot(), second);
    EXPECT_FALSE(h.model->writeFailed());
    EXPECT_FALSE(h.model->writeInFlight());

    h.toggle();
    ASSERT_EQ(h.controls->writes.size(), 2u);
    EXPECT_EQ(h.controls->writes[1].id, "m2");
    EXPECT_FALSE(h.controls->writes[1].grant);
}

// Another meeting's consent must never word a stop message or drive the control.
TEST(SummaryConsentModelTest, ANewMeetingClearsTheSnapshotAndALateReadForTheOldOneIsDropped) {
    Harness h;
    h.loaded("m1", {true, false, true});
    EXPECT_TRUE(h.model->willSummarize());

    h.load("m2");
    EXPECT_FALSE(h.model->snapshot().has_value());
    EXPECT_FALSE(h.model->willSummarize());
    h.toggle();
    EXPECT_TRUE(h.controls->writes.empty());

    // m3 replaces m2 before m2's read answers; m2's answer then arrives last.
    h.load("m3");
    h.answerRead(2, notOptedIn);
    h.answerRead(1, {true, true, true});
    EXPECT_EQ(h.model->transcriptionId(), "m3");
    EXPECT_EQ(h.model->snapshot(), notOptedIn);
}

TEST(SummaryConsentModelTest, ALoadClearsTheLastWriteFailure) {
    Harness h;
    h.loaded("m1", notOptedIn);
    h.toggle();
    h.failWrite(0);
    ASSERT_TRUE(h.model->writeFailed());
    h.load("m2");
    EXPECT_FALSE(h.model->writeFailed());
}

TEST(SummaryConsentModelTest, AWriteOutlivingItsModelEndsQuietly) {
    Harness h;
    h.loaded("m1", notOptedIn);
    h.toggle();
    h.model.reset();
    h.failWrite(0);
    EXPECT_EQ(h.controls->writes.size(), 1u);
}

}  // namespace summary_consent_model_test
