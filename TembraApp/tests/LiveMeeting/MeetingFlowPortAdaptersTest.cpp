#include "TembraApp/LiveMeeting/MeetingFlowPortAdapters.h"

#include <gtest/gtest.h>

#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::meeting_flow_port_adapters_test {

using TembraCore::CalendarEvent;
using TembraCore::CalendarEventRef;
using TembraCore::MeetingSessionStartError;

bool failsToStart(const std::function<void()>& call) {
    try {
        call();
    } catch (const MeetingSessionStartError& error) {
        return error.kind() == MeetingSessionStartError::Kind::sessionCreateFailed;
    }
    return false;
}

class MeetingFlowPortAdaptersTest : public ::testing::Test {
  protected:
    TembraCore::Testing::RecordingStore store;
    TembraCore::CalendarEventRepository events{store.database.pool,
                                               TembraCore::Testing::testIdentity(), store.policy,
                                               false, store.database.telemetry()};
    std::shared_ptr<LiveMeetingEventResolver> resolver =
        std::make_shared<LiveMeetingEventResolver>(events, "user-sub");

    CalendarEvent sourceRow(std::string sub, std::string seid, std::optional<std::string> title) {
        CalendarEvent row("", std::move(title));
        row.sourceSub = std::move(sub);
        row.sourceEventId = std::move(seid);
        row.startsAtMs = 1'700'000'000'000;
        row.attendeesJson =
            R"([{"email":"ana@example.com","displayName":"Ana","isOrganizer":false,)"
            R"("isSelf":false,"isOptional":false}])";
        return events.insert(row);
    }
    TembraCore::ResolvedMeetingEvent resolve(CalendarEventRef ref) {
        return Async::blockOn([&] { return resolver->resolve(ref); });
    }
};

TEST_F(MeetingFlowPortAdaptersTest, SourceKeyFirstLocalIdOnlyWhenTheKeyIsIncomplete) {
    TembraCore::Testing::LogCapture log;
    const auto stored = sourceRow("account-google-123456", "event-abcdefghijklmnop", "Standup");
    const auto untitled = sourceRow("account-google-123456", "event-2", std::nullopt);

    const auto byKey =
        resolve(CalendarEventRef::sourceKey("account-google-123456", "event-abcdefghijklmnop"));
    EXPECT_EQ(byKey.id, stored.id);
    EXPECT_EQ(byKey.title, "Standup");
    ASSERT_EQ(byKey.attendees.size(), 1u);
    EXPECT_EQ(resolve(CalendarEventRef::local(untitled.id)).title, "Untitled meeting");

    // A key that misses fails even though the local id names a row.
    CalendarEventRef missing{stored.id, "account-google-123456", "event-zzzzzzzzzzzzzzzz"};
    EXPECT_TRUE(failsToStart([&] { resolve(missing); }));
    // An incomplete key falls back to the local id.
    CalendarEventRef partial{stored.id, "account-google-123456", std::nullopt};
    EXPECT_EQ(resolve(partial).id, stored.id);
    EXPECT_TRUE(failsToStart([&] { resolve(CalendarEventRef{}); }));
    EXPECT_TRUE(failsToStart([&] { resolve(CalendarEventRef::local("abcde")); }));

    const std::string text = log.text();
    EXPECT_NE(text.find("findBySourceEvent missed — sub-suffix=123456 seid-prefix=event-zzzzzz "
                        "mirrorRowsForSub=2"),
              std::string::npos);
    EXPECT_NE(text.find("resolve ref missed — neither a source key nor a local id present"),
              std::string::npos);
    EXPECT_NE(text.find("resolve by id missed — no calendar_events row (id-prefix=abcde)"),
              std::string::npos);
}

TEST_F(MeetingFlowPortAdaptersTest, MalformedAttendeesResolveToNone) {
    auto row = sourceRow("sub", "seid", "Review");
    row.attendeesJson = "{not json";
    events.insert(row);
    EXPECT_TRUE(resolve(CalendarEventRef::local(row.id)).attendees.empty());
}

// Scripted begin outcomes; records what was asked.
class ScriptedSession final : public TembraCore::MeetingSessionControlling {
  public:
    using MeetingSessionControlling::beginSession;
    Async::Task<TembraCore::TranscriptionId> beginSession(
        TembraCore::RecordingContext context, TembraCore::CaptureMode,
        std::optional<TembraCore::CaptureDegradation>) override {
        begins.push_back(context.calendarEventId.value_or(""));
        if (fail)
            throw MeetingSessionStartError(MeetingSessionStartError::Kind::captureFailed);
        co_return TembraCore::TranscriptionId{"t-1"};
    }
    Async::Task<std::optional<TembraCore::TranscriptionId>> stopSession() override {
        return inert.stopSession();
    }
    Async::Task<void> cancelSession() override { return inert.cancelSession(); }
    Async::Task<void> detachSession() override { return inert.detachSession(); }
    Async::Task<std::exception_ptr> finalizeTranscriptOnly(
        TembraCore::TranscriptionId id) override {
        return inert.finalizeTranscriptOnly(std::move(id));
    }
    Async::Task<void> warmUpModel() override { return inert.warmUpModel(); }
    Async::Task<void> setCapturePaused(bool paused) override {
        return inert.setCapturePaused(paused);
    }
    Async::Task<void> flushPending() override { return inert.flushPending(); }
    Async::Channel<TembraCore::CaptureInterruptionEvent> interruptions() override {
        return inert.interruptions();
    }
    Async::Channel<TembraCore::SystemPauseSignal> systemPauseSignals() override {
        return inert.systemPauseSignals();
    }
    TembraCore::InertSession inert;
    bool fail = false;
    std::vector<std::string> begins;
};

// The quick recording's row exists only once its session began: failed starts and retries leave
// no rows behind, a resolved start that never reaches its session leaves none either.
TEST_F(MeetingFlowPortAdaptersTest, QuickRecordRowsOnlyForSessionsThatBegan) {
    const auto inner = std::make_shared<ScriptedSession>();
    QuickRecordSession session(inner, resolver);
    const auto begin = [&](const TembraCore::ResolvedMeetingEvent& event) {
        return Async::blockOn([&] {
            return session.beginSession(event.recordingContext(),
                                        TembraCore::CaptureMode::dualStream);
        });
    };

    const auto abandoned = Async::blockOn([&] { return resolver->resolveQuickRecord("Sync"); });
    EXPECT_EQ(abandoned.title, "Sync");
    EXPECT_FALSE(events.event(abandoned.id));

    inner->fail = true;
    const auto failed = Async::blockOn([&] { return resolver->resolveQuickRecord(std::nullopt); });
    EXPECT_EQ(failed.title, "Quick recording");
    EXPECT_THROW(begin(failed), MeetingSessionStartError);
    EXPECT_FALSE(events.event(failed.id));

    inner->fail = false;
    const auto retried = Async::blockOn([&] { return resolver->resolveQuickRecord(std::nullopt); });
    EXPECT_EQ(begin(retried).rawValue, "t-1");
    const auto row = events.event(retried.id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVirtual);
    EXPECT_EQ(row->title, "Quick recording");
    EXPECT_EQ(inner->begins, (std::vector<std::string>{failed.id, retried.id}));
    EXPECT_EQ(events.events(0, INT64_MAX).size(), 1u);
}

}  // namespace TembraApp::meeting_flow_port_adapters_test
