#include "TembraApp/LiveMeeting/ModelReleaseValve.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::model_release_valve_test {

using TembraCore::MeetingFlowState;
using TembraCore::ModelReleaseTrigger;

// Its cancellation outlives it: the valve destroys a source it has cancelled.
class FakePressure final : public MemoryPressureSource {
  public:
    explicit FakePressure(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() override { *cancelled_ = true; }

  private:
    std::shared_ptr<bool> cancelled_;
};

// The valve on virtual time, over a flow whose state, countdown, warm-up and residency the test
// sets; the wall clock follows the virtual clock from a fixed day.
struct ValveRig {
    Async::ManualClock clock;
    MeetingFlowState state = MeetingFlowState::idle();
    bool countdown = false;
    bool warming = false;
    bool resident = true;
    std::int64_t wallOffsetMs = 1'760'000'000'000;
    std::vector<ModelReleaseTrigger> releases;
    std::vector<std::function<void()>> pressureHandlers;
    std::vector<std::shared_ptr<bool>> sourcesCancelled;  // one a source started, in order
    std::shared_ptr<ModelReleaseValve> valve;

    ValveRig() {
        ModelReleaseValve::Dependencies deps;
        deps.flowState = [this] { return state; };
        deps.isAutoRecordCountdownLive = [this] { return countdown; };
        deps.isWarmupInFlight = [this] { return warming; };
        deps.isModelResident = [this] { return resident; };
        deps.release = [this](ModelReleaseTrigger trigger) {
            releases.push_back(trigger);
            resident = false;
        };
        deps.nowMs = [this] {
            return wallOffsetMs +
                   std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
        };
        deps.clock = &clock;
        deps.startPressureSource = [this](std::function<void()> handler) {
            pressureHandlers.push_back(std::move(handler));
            sourcesCancelled.push_back(std::make_shared<bool>(false));
            return std::unique_ptr<MemoryPressureSource>(
                std::make_unique<FakePressure>(sourcesCancelled.back()));
        };
        valve = std::make_shared<ModelReleaseValve>(std::move(deps));
    }
    ~ValveRig() {
        valve->stop();
        settle();
    }

    void settle() { Async::MainActor::executor().runPending(); }
    // One poll interval: the loop is asleep, the clock moves, the tick runs on the main actor.
    void tick() {
        settle();
        clock.waitForPendingTimers(1);
        clock.advance(std::chrono::seconds(60));
        for (int i = 0; i < 200 && clock.pendingTimers() == 0; ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        settle();
    }
};

TEST(ModelReleaseValve, ReleasesAfterThirtySettledMinutesAndACountdownRestartsThePeriod) {
    ValveRig rig;
    rig.valve->start();
    // The first tick stores the start; 30 minutes later (the 31st tick) it releases, not before.
    for (int minute = 1; minute <= 30; ++minute)
        rig.tick();
    EXPECT_TRUE(rig.releases.empty());
    rig.tick();
    EXPECT_EQ(rig.releases, std::vector<ModelReleaseTrigger>{ModelReleaseTrigger::idleTimer});
    EXPECT_FALSE(rig.valve->idleTracker().settledSinceMs);

    // A countdown in the middle of the quiet stretch starts it over.
    rig.resident = true;
    rig.releases.clear();
    for (int minute = 1; minute <= 20; ++minute)
        rig.tick();
    rig.countdown = true;
    rig.tick();
    rig.countdown = false;
    for (int minute = 1; minute <= 30; ++minute)
        rig.tick();
    EXPECT_TRUE(rig.releases.empty());
    rig.tick();
    EXPECT_EQ(rig.releases, std::vector<ModelReleaseTrigger>{ModelReleaseTrigger::idleTimer});
}

TEST(ModelReleaseValve, PressureReleasesAtOnceWhileSettledAndIsOnlyLoggedWhileRecording) {
    TembraCore::Testing::LogCapture log;
    ValveRig rig;
    rig.valve->start();
    rig.state = MeetingFlowState::recording({});
    rig.pressureHandlers.back()();
    EXPECT_TRUE(rig.releases.empty());
    rig.state = MeetingFlowState::paused({});
    rig.valve->evaluate(ModelReleaseTrigger::modelSuperseded);
    EXPECT_TRUE(rig.releases.empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("model release deferred — memory pressure arrived while state=recording"),
              std::string::npos);
    EXPECT_EQ(text.find("state=paused"), std::string::npos);

    rig.state = MeetingFlowState::idle();
    rig.pressureHandlers.back()();
    EXPECT_EQ(rig.releases, std::vector<ModelReleaseTrigger>{ModelReleaseTrigger::memoryPressure});
    // Nothing resident: nothing released, nothing logged.
    rig.pressureHandlers.back()();
    EXPECT_EQ(rig.releases.size(), 1u);
}

TEST(ModelReleaseValve, RestartKeepsOneLoopAndOneSourceAndABackwardClockRestartsThePeriod) {
    ValveRig rig;
    rig.valve->start();
    rig.valve->start();
    ASSERT_EQ(rig.sourcesCancelled.size(), 2u);
    EXPECT_TRUE(*rig.sourcesCancelled[0]);
    EXPECT_FALSE(*rig.sourcesCancelled[1]);
    rig.settle();
    rig.clock.waitForPendingTimers(1);
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);

    rig.valve->evaluate(ModelReleaseTrigger::idleTimer);
    const auto since = rig.valve->idleTracker().settledSinceMs;
    ASSERT_TRUE(since);
    rig.wallOffsetMs -= 60'000;
    rig.valve->evaluate(ModelReleaseTrigger::idleTimer);
    EXPECT_LT(*rig.valve->idleTracker().settledSinceMs, *since);

    rig.valve->stop();
    EXPECT_FALSE(rig.valve->idleTracker().settledSinceMs);
    EXPECT_FALSE(rig.valve->isWatching());
}

// The meeting flow and the lecture flow each keep a warm model: while either records nothing goes,
// and once both are settled a release lets go of both.
TEST(ModelReleaseValve, WatchesEveryFlowThatKeepsAWarmModel) {
    TembraCore::Testing::LogCapture log;
    struct Flow {
        MeetingFlowState state = MeetingFlowState::idle();
        bool resident = true;
        std::vector<ModelReleaseTrigger> releases;
    };
    Flow meeting;
    Flow lecture;
    std::vector<ModelReleaseValve::WarmModelHolder> holders;
    for (Flow* flow : {&meeting, &lecture}) {
        holders.push_back({[flow] { return flow->state; }, [flow] { return flow->resident; },
                           [] { return false; },
                           [flow](ModelReleaseTrigger trigger) {
                               flow->releases.push_back(trigger);
                               flow->resident = false;
                           }});
    }
    auto deps = ModelReleaseValve::watching(
        std::move(holders), [] { return false; }, [] { return std::int64_t{1'760'000'000'000}; });
    ModelReleaseValve valve(std::move(deps));

    lecture.state = MeetingFlowState::recording({});
    valve.evaluate(ModelReleaseTrigger::memoryPressure);
    EXPECT_TRUE(meeting.releases.empty());
    EXPECT_TRUE(lecture.releases.empty());
    EXPECT_NE(log.text().find("memory pressure arrived while state=recording"), std::string::npos);

    lecture.state = MeetingFlowState::completed({});
    valve.evaluate(ModelReleaseTrigger::memoryPressure);
    EXPECT_EQ(meeting.releases,
              std::vector<ModelReleaseTrigger>{ModelReleaseTrigger::memoryPressure});
    EXPECT_EQ(lecture.releases,
              std::vector<ModelReleaseTrigger>{ModelReleaseTrigger::memoryPressure});

    // Only the lecture flow warm again: it alone is let go.
    lecture.resident = true;
    valve.evaluate(ModelReleaseTrigger::modelSuperseded);
    EXPECT_EQ(meeting.releases.size(), 1u);
    EXPECT_EQ(lecture.releases.size(), 2u);
}

}  // namespace TembraApp::model_release_valve_test
