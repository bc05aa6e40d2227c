#include <gtest/gtest.h>

#include "TembraCore/MeetingFlow/ActiveRecordingResolver.h"
#include "TembraCore/tests/MeetingFlow/MeetingFlowReplayHarness.h"

namespace TembraCore {
namespace active_recording_resolver_test {

using MeetingFlowReplay::Replay;
using K = MeetingFlowState::Kind;

void toggle(MeetingFlowCoordinator* student, MeetingFlowCoordinator* meeting) {
    auto handle = Async::spawn(Async::ThreadPool::shared(), [student, meeting] {
        return ActiveRecordingResolver::togglePause(student, meeting);
    });
    Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
}

TEST(ActiveRecordingResolverTest, LectureWinsOnlyWhileItRecords) {
    Replay lecture;
    Replay meeting;
    lecture.start();
    meeting.start();
    lecture.run([](MeetingFlowCoordinator& c) { return c.pauseMeeting(PauseReason::user); });
    auto* s = lecture.coordinator.get();
    auto* m = meeting.coordinator.get();

    EXPECT_EQ(ActiveRecordingResolver::target(s, m), (ActiveRecordingResolver::Target{s, true}));
    toggle(s, m);
    EXPECT_TRUE(lecture.coordinator->flowState().is(K::recording));
    EXPECT_TRUE(meeting.coordinator->flowState().is(K::recording));
    toggle(s, m);
    EXPECT_EQ(lecture.coordinator->pauseReason(), PauseReason::user);

    // A lecture past capture no longer wins the controls, but still owns the flight.
    lecture.summary->gate.close();
    auto stopping = lecture.spawn([](MeetingFlowCoordinator& c) { return c.stopMeeting(); });
    lecture.runUntil([&] { return lecture.summary->gate.isWaiting(); });
    Replay idleMeeting;
    auto* idle = idleMeeting.coordinator.get();
    EXPECT_EQ(ActiveRecordingResolver::coordinator(s, idle), idle);
    EXPECT_EQ(ActiveRecordingResolver::inFlightCoordinator(s, idle), s);
    lecture.summary->gate.open();
    lecture.runUntil([&] { return stopping.isFinished(); });
}

TEST(ActiveRecordingResolverTest, AbsentAndIdleFlows) {
    Replay meeting;
    auto* m = meeting.coordinator.get();
    EXPECT_EQ(ActiveRecordingResolver::target(nullptr, m),
              (ActiveRecordingResolver::Target{m, false}));
    EXPECT_EQ(ActiveRecordingResolver::inFlightCoordinator(nullptr, m), nullptr);
    EXPECT_EQ(ActiveRecordingResolver::target(nullptr, nullptr), std::nullopt);
    toggle(nullptr, nullptr);
    toggle(nullptr, m);
    EXPECT_TRUE(meeting.logged("pauseMeeting ignored — not recording (idle)"));
    EXPECT_EQ(ActiveRecordingResolver::inFlightOwner(std::nullopt, MeetingFlowState::idle()),
              std::nullopt);
    EXPECT_EQ(ActiveRecordingResolver::inFlightOwner(std::nullopt, MeetingFlowState::validating()),
              ActiveRecordingResolver::InFlightOwner::meeting);
    EXPECT_EQ(ActiveRecordingResolver::inFlightOwner(MeetingFlowState::validating(),
                                                     MeetingFlowState::validating()),
              ActiveRecordingResolver::InFlightOwner::student);
}

}  // namespace active_recording_resolver_test
}  // namespace TembraCore
