#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TembraCore/Queries/LibraryArchiveQuery.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace {

class LibraryArchiveQueryTest : public ::testing::Test {
  protected:
    std::string meeting(std::optional<std::int64_t> durationSeconds) {
        return store.recording(
            [&](Transcription& value) { value.durationSeconds = durationSeconds; });
    }

    Testing::RecordingStore store;
    LibraryArchiveQuery query{store.transcriptions};
};

TEST_F(LibraryArchiveQueryTest, TotalsCountLiveMeetingsAndFlagMissingDurations) {
    EXPECT_EQ(query.totals(), (LibraryArchiveTotals{0, 0, true}));
    meeting(60);
    meeting(120);
    EXPECT_EQ(query.totals(), (LibraryArchiveTotals{2, 180, true}));
    const auto unmeasured = meeting(std::nullopt);
    store.transcriptions.softDelete(meeting(1000));
    store.recording([](Transcription& value) {
        value.durationSeconds = 7;
        value.classSessionId = "session-1";
    });
    EXPECT_EQ(query.totals(), (LibraryArchiveTotals{3, 180, false}));
    store.transcriptions.softDelete(unmeasured);
    EXPECT_TRUE(query.totals().durationIsComplete);
}

TEST_F(LibraryArchiveQueryTest, MeetingFactsReadLongListsInBatches) {
    EXPECT_TRUE(query.meetingFacts({}).empty());
    const auto busy = meeting(60);
    store.actionItem(busy);
    store.actionItem(busy, [](ActionItem& item) { item.completedAtMs = 5; });
    store.actionItems.softDelete(store.actionItem(busy));
    const auto quiet = meeting(std::nullopt);
    const auto trashed = meeting(10);
    store.transcriptions.softDelete(trashed);
    const auto lecture =
        store.recording([](Transcription& value) { value.classSessionId = "session-1"; });

    // 1001 ids: batches of 500, 500 and 1, with the meetings in the first and the last.
    std::vector<std::string> ids(1001, "missing");
    ids[0] = busy;
    ids[1] = trashed;
    ids[600] = lecture;
    ids[1000] = quiet;
    const std::map<std::string, LibraryMeetingFacts> expected{{busy, {60, 1}},
                                                              {quiet, {std::nullopt, 0}}};
    EXPECT_EQ(query.meetingFacts(ids), expected);
}

}  // namespace
}  // namespace TembraCore
