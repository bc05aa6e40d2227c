#include <gtest/gtest.h>

#include <algorithm>

#include "TembraCore/Transcription/TranscriptSearch.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace transcript_search_test {

TEST(TranscriptSearchSnippet, SplitsMarkersIntoRanges) {
    EXPECT_EQ(splitSearchSnippet("ab\x02"
                                 "cd\x03"
                                 "ef"),
              (SplitSnippet{"abcdef", {{2, 4}}}));
    // A second opener moves the start; a closer without an opener is dropped.
    EXPECT_EQ(splitSearchSnippet("\x02"
                                 "a\x02"
                                 "bc\x03"
                                 "d\x03"
                                 "e"),
              (SplitSnippet{"abcde", {{1, 3}}}));
}

TEST(TranscriptSearch, FindsLiveRowsBestFirstAndOneHitPerRecording) {
    Testing::RecordingStore store;
    const auto first = store.recording();
    const auto second = store.recording();
    store.segment(first, "the budget review", 0);
    store.segment(first, "budget budget budget", 1);
    const auto gone = store.segment(second, "budget we dropped", 0);
    store.segment(second, "a \"quoted\" budget word", 1);
    store.segments.softDelete(gone);
    TranscriptSearch search(store.segments);

    const auto hits = search.segmentHits("budget");
    ASSERT_EQ(hits.size(), 3u);
    for (const auto& hit : hits)
        EXPECT_NE(hit.segment.id, gone);
    EXPECT_LE(hits[0].rank, hits[1].rank);
    EXPECT_EQ(search.segmentHits("budget", second).size(), 1u);
    EXPECT_EQ(search.segmentHits("\"quoted\"").size(), 1u);  // quotes are text, not syntax

    const auto best = search.contentHits("budget");
    ASSERT_EQ(best.size(), 2u);
    const auto bestOfFirst = std::find_if(
        hits.begin(), hits.end(), [&](const auto& hit) { return hit.transcriptionId == first; });
    EXPECT_EQ(best.at(first).cleanSnippet, bestOfFirst->cleanSnippet);
    EXPECT_FALSE(best.at(second).matchRanges.empty());
}

TEST(TranscriptSearch, QueryWithoutWordsNeverReachesTheDatabase) {
    Testing::RecordingStore store;
    TranscriptSearch search(store.segments);
    // The file is closed under the search: any read would fail.
    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE segment_fts"); });
    EXPECT_TRUE(search.segmentHits("   ").empty());
    EXPECT_TRUE(search.contentHits("").empty());
    EXPECT_THROW(search.segmentHits("word"), TembraDatabaseError);
}

struct JoinCase {
    const char* previous;
    std::int64_t previousEndMs;
    std::int64_t nextStartMs;
    const char* next;
    bool joins;
};

TEST(TranscriptLineJoin, JoinsCloseUnfinishedShortRows) {
    const std::string thirty = "a b c d e f g h i j k l m n o p q r s t u v w x y z aa bb cc dd";
    const std::string ten = "1 2 3 4 5 6 7 8 9 10";
    const std::string eleven = ten + " 11";
    // Em spaces separate words too.
    const std::string elevenWide =
        "1\u20032\u20033\u20034\u20035\u20036\u20037\u20038\u20039\u200310\u200311";
    const JoinCase cases[] = {
        {"we should", 1000, 2500, "go", true},
        {"we should", 1000, 2501, "go", false},
        {"we should", 3000, 2000, "go", true},  // overlapping rows
        {"that is all.", 1000, 1100, "next", false},
        {"ask Dr.", 1000, 1100, "Smith", true},
        {"", 1000, 1100, "next", false},
        {thirty.c_str(), 1000, 1100, ten.c_str(), true},
        {thirty.c_str(), 1000, 1100, eleven.c_str(), false},
        {thirty.c_str(), 1000, 1100, elevenWide.c_str(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TranscriptLineJoin::shouldJoin(c.previous, c.previousEndMs, c.nextStartMs, c.next),
            c.joins)
            << c.previous << " | " << c.next;
    EXPECT_EQ(TranscriptLineJoin::joined("we should", "go"), "we should go");
}

}  // namespace transcript_search_test
}  // namespace TembraCore
