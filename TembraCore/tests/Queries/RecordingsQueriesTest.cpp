#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/Queries/EventRecordingsQuery.h"
#include "TembraCore/Queries/SeriesRecordingsQuery.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace {

class EventRecordingsQueryTest : public ::testing::Test {
  protected:
    std::string attempt(const char* state, std::optional<std::int64_t> startedAtMs,
                        const std::function<void(Transcription&)>& more = {}) {
        return store.recording([&](Transcription& value) {
            value.sourceSub = "source-a";
            value.sourceEventId = "event-1";
            value.state = state ? std::optional<std::string>(state) : std::nullopt;
            value.startedAtMs = startedAtMs;
            if (more)
                more(value);
        });
    }

    Testing::RecordingStore store;
    EventRecordingsQuery query{store.transcriptions};
};

TEST_F(EventRecordingsQueryTest, ListsSettledAndRunningRecordingsOfTheEvent) {
    const auto running = attempt("recording", 3000);
    const auto imported = attempt("completed", 2000, [](Transcription& value) {
        value.origin = "imported";
        value.importSource = "vtt";
        value.durationSeconds = 90;
        value.eventSnapshotTitle = "Imported";
    });
    const auto recorded = attempt("captured_no_summary", 1000,
                                  [](Transcription& value) { value.importSource = "vtt"; });
    const auto unstarted = attempt("completed", std::nullopt, [](Transcription& value) {
        value.origin = "imported";
        value.importSource = "fax";
    });
    for (const char* dropped :
         std::vector<const char*>{"cancelled", "recoverable_error", "paused", nullptr})
        attempt(dropped, 4000);
    store.transcriptions.softDelete(attempt("completed", 5000));
    store.recording([](Transcription& value) {
        value.sourceSub = "source-b";
        value.sourceEventId = "event-1";
        value.state = "completed";
    });

    using Lifecycle = EventRecordingLink::Lifecycle;
    const std::vector<EventRecordingLink> expected = {
        {running, 3000, std::nullopt, std::nullopt, Lifecycle::inProgress,
         TranscriptionOrigin::recorded, std::nullopt},
        {imported, 2000, 90, "Imported", Lifecycle::settled, TranscriptionOrigin::imported,
         ImportSource::vtt},
        {recorded, 1000, std::nullopt, std::nullopt, Lifecycle::settled,
         TranscriptionOrigin::recorded, std::nullopt},
        {unstarted, 0, std::nullopt, std::nullopt, Lifecycle::settled,
         TranscriptionOrigin::imported, std::nullopt},
    };
    EXPECT_EQ(query.recordings("source-a", "event-1"), expected);
    EXPECT_TRUE(query.recordings("source-c", "event-1").empty());
}

TEST(SeriesRecordingsQueryTest, ListsTheSeriesMeetingsWithTheirSummaryState) {
    Testing::RecordingStore store;
    const SeriesRecordingsQuery query{store.transcriptions};
    auto meeting = [&](std::optional<std::int64_t> start, const char* state) {
        return store.recording([&](Transcription& value) {
            value.icalUid = "series-1";
            value.eventSnapshotStartMs = start;
            value.eventSnapshotTitle = "Weekly";
            value.state = state;
        });
    };
    const auto oldest = meeting(1000, "completed");
    const auto newest = meeting(3000, "recording");
    const auto unstarted = meeting(std::nullopt, "cancelled");
    store.summary(newest, "completed");
    store.summary(newest, "pending");
    store.recording([](Transcription& value) {
        value.icalUid = "series-1";
        value.classSessionId = "session-1";
    });

    EXPECT_TRUE(query.recordings("").empty());
    const auto rows = query.recordings("series-1");
    const std::vector<SeriesRecordingRow> expected = {
        {newest, "Weekly", 3000, true, true, "recording"},
        {oldest, "Weekly", 1000, false, false, "completed"},
        {unstarted, "Weekly", std::nullopt, false, false, "cancelled"},
    };
    EXPECT_EQ(rows, expected);

    const std::vector<std::pair<std::string, std::int64_t>> earlier = {
        {oldest, 1},  // the sibling without a start counts as earlier
        {newest, 2},
        {unstarted, 0},
        {"not-in-series", 0},
    };
    for (const auto& [id, count] : earlier)
        EXPECT_EQ(SeriesRecordingsQuery::earlierInSeriesCount(rows, id), count) << id;
    std::vector<SeriesRecordingRow> reversed(rows.rbegin(), rows.rend());
    EXPECT_EQ(SeriesRecordingsQuery::earlierInSeriesCount(reversed, newest), 2);
}

}  // namespace
}  // namespace TembraCore
