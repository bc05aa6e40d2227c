#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace {

class TranscriptionRepositoryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    // Stores a recording; `shape` fills in what the case needs.
    std::string add(const std::function<void(Transcription&)>& shape) {
        Transcription recording;
        shape(recording);
        return transcriptions.insert(recording).id;
    }

    std::string lecture(const std::string& session, std::optional<std::int64_t> startedAtMs) {
        return add([&](Transcription& value) {
            value.classSessionId = session;
            value.startedAtMs = startedAtMs;
        });
    }

    static std::vector<std::string> ids(const std::vector<Transcription>& recordings) {
        std::vector<std::string> result;
        for (const auto& recording : recordings)
            result.push_back(recording.id);
        return result;
    }

    Testing::AccountDatabase database;
    TranscriptionRepository transcriptions{database.pool, Testing::testIdentity(),
                                           std::make_shared<PermissiveLoggingPolicy>(),
                                           database.telemetry()};
};

TEST_F(TranscriptionRepositoryTest, InProgressAndStandaloneRecordingsAreLiveAndOldestFirst) {
    EXPECT_TRUE(transcriptions.recordingsInProgress().empty());
    const auto later = add([](Transcription& value) {
        value.state = "recording";
        value.startedAtMs = 2000;
    });
    const auto earlier = add([](Transcription& value) {
        value.state = "recording";
        value.startedAtMs = 1000;
    });
    const auto trashed = add([](Transcription& value) { value.state = "recording"; });
    transcriptions.softDelete(trashed);
    const auto done = add([](Transcription& value) {
        value.state = "completed";
        value.startedAtMs = 3000;
        value.origin = "live";
    });
    add([](Transcription& value) {
        value.origin = "imported";
        value.startedAtMs = 500;
    });
    add([](Transcription& value) {
        value.sourceEventId = "event-1";
        value.startedAtMs = 500;
    });

    const auto inProgress = std::vector<std::string>{earlier, later};
    EXPECT_EQ(ids(transcriptions.recordingsInProgress()), inProgress);
    EXPECT_EQ(ids(Async::blockOn([&] { return transcriptions.recordingsInProgressAsync(); })),
              inProgress);
    const auto standalone = std::vector<std::string>{earlier, later, done};
    EXPECT_EQ(ids(transcriptions.standaloneRecordings()), standalone);
    EXPECT_EQ(ids(Async::blockOn([&] { return transcriptions.standaloneRecordingsAsync(); })),
              standalone);
}

TEST_F(TranscriptionRepositoryTest, LectureLookupsPickTheNewestLiveRecording) {
    const auto a1 = lecture("A", 1000);
    const auto a2 = lecture("A", 4000);
    const auto b1 = lecture("B", 2000);
    const auto b2 = lecture("B", 3000);
    const auto c1 = lecture("C", 5000);
    const auto gone = lecture("A", 9000);
    transcriptions.softDelete(gone);
    const auto meeting = add([](Transcription&) {});

    EXPECT_EQ(ids(transcriptions.recordings({"A", "B"})),
              (std::vector<std::string>{a2, b2, b1, a1}));
    EXPECT_TRUE(transcriptions.recordings({}).empty());
    EXPECT_EQ(ids(transcriptions.recentRecordings({"A", "B", "C"}, 2)),
              (std::vector<std::string>{c1, a2}));
    for (const auto limit : {0, -1})
        EXPECT_TRUE(transcriptions.recentRecordings({"A"}, limit).empty());
    EXPECT_TRUE(transcriptions.recentRecordings({}, 5).empty());

    EXPECT_EQ(transcriptions.latestRecordingIds({"A", "B", "none"}),
              (std::map<std::string, std::string>{{"A", a2}, {"B", b2}}));
    EXPECT_TRUE(transcriptions.latestRecordingIds({}).empty());
    EXPECT_EQ(transcriptions.latestRecordingId("A"), a2);
    EXPECT_EQ(transcriptions.latestRecordingId("none"), std::nullopt);

    EXPECT_EQ(transcriptions.classSessionId(b1), "B");
    EXPECT_EQ(transcriptions.classSessionId(meeting), std::nullopt);
    EXPECT_EQ(transcriptions.classSessionId(gone), std::nullopt);
    EXPECT_EQ(transcriptions.classSessionId("missing"), std::nullopt);
}

TEST_F(TranscriptionRepositoryTest, EqualStartTimesGoToTheLargerId) {
    const auto first = lecture("A", 1000);
    const auto second = lecture("A", 1000);
    const auto larger = std::max(first, second);
    EXPECT_EQ(transcriptions.latestRecordingIds({"A"}).at("A"), larger);
    EXPECT_EQ(ids(transcriptions.recordings({"A"})).front(), larger);
}

TEST_F(TranscriptionRepositoryTest, SnapshotTitlesLeaveOutUntitledAndTrashedRecordings) {
    const auto titled = add([](Transcription& value) { value.eventSnapshotTitle = "Standup"; });
    const auto untitled = add([](Transcription&) {});
    const auto trashed = add([](Transcription& value) { value.eventSnapshotTitle = "Old"; });
    transcriptions.softDelete(trashed);

    const auto titles = Async::blockOn([&] {
        return transcriptions.snapshotTitlesByIdAsync({titled, untitled, trashed, "missing"});
    });
    EXPECT_EQ(titles, (std::map<std::string, std::string>{{titled, "Standup"}}));
    EXPECT_TRUE(Async::blockOn([&] { return transcriptions.snapshotTitlesByIdAsync({}); }).empty());
}

TEST_F(TranscriptionRepositoryTest, LinkableMeetingsAreMeetingsNewestEventFirst) {
    const auto older = add([](Transcription& value) {
        value.eventSnapshotTitle = "Review";
        value.eventSnapshotStartMs = 1000;
    });
    const auto newer = add([](Transcription& value) { value.eventSnapshotStartMs = 2000; });
    const auto unscheduled = add([](Transcription&) {});
    lecture("A", 3000);

    const std::vector<LinkableMeeting> expected{
        {newer, "Untitled meeting", 2000},
        {older, "Review", 1000},
        {unscheduled, "Untitled meeting", std::nullopt},
    };
    EXPECT_EQ(Async::blockOn([&] { return transcriptions.linkableMeetingsAsync(1000); }), expected);
    EXPECT_EQ(Async::blockOn([&] { return transcriptions.linkableMeetingsAsync(-1); }), expected);
    EXPECT_EQ(Async::blockOn([&] { return transcriptions.linkableMeetingsAsync(1); }).size(), 1u);
}

TEST_F(TranscriptionRepositoryTest, SourceKeysWithRecordingsAreThoseWithALiveRecording) {
    add([](Transcription& value) {
        value.sourceSub = "sub-1";
        value.sourceEventId = "event-1";
    });
    add([](Transcription& value) {
        value.sourceSub = "sub-1";
        value.sourceEventId = "event-1";
    });
    const auto trashed = add([](Transcription& value) {
        value.sourceSub = "sub-1";
        value.sourceEventId = "event-2";
    });
    transcriptions.softDelete(trashed);
    add([](Transcription& value) { value.calendarEventId = "local-1"; });

    using Key = CalendarSourceKey;
    const auto recorded = Async::blockOn([&] {
        return transcriptions.sourceKeysWithRecordingsAsync(
            {Key::source("sub-1", "event-1"), Key::source("sub-1", "event-2"),
             Key::source("sub-2", "event-1"), Key::local("local-1"), Key::local("local-2"),
             Key::local("event-1")});
    });
    EXPECT_EQ(recorded, (std::set<Key>{Key::source("sub-1", "event-1"), Key::local("local-1")}));
    EXPECT_TRUE(
        Async::blockOn([&] { return transcriptions.sourceKeysWithRecordingsAsync({}); }).empty());
    EXPECT_EQ(Async::blockOn([&] {
                  return transcriptions.sourceKeysWithRecordingsAsync({Key::local("local-1")});
              }),
              std::set<Key>{Key::local("local-1")});
}

}  // namespace
}  // namespace TembraCore
