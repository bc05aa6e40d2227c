#include "TembraCore/Transcription/SegmentMerger.h"

#include <gtest/gtest.h>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace segment_merger_test {

using namespace TembraCore;
using TranscriptionTesting::makeSegment;

std::vector<std::string> texts(const std::vector<TranscribedSegment>& segments) {
    std::vector<std::string> out;
    for (const auto& segment : segments)
        out.push_back(segment.text);
    return out;
}

TEST(SegmentMerger, HoldsASegmentUntilTheWatermarkPassesIt) {
    SegmentMerger merger;
    EXPECT_TRUE(merger.ingest(makeSegment(Speaker::mic, 1000, 1500, "a")).empty());
    EXPECT_EQ(merger.channelFloor().at(Speaker::mic), 1000);
    EXPECT_EQ(texts(merger.advance(Speaker::mic, 1001)), std::vector<std::string>{"a"});
    EXPECT_EQ(merger.lastReleasedStartWall(), 1000);
}

TEST(SegmentMerger, TheSlowerChannelHoldsTheOtherBack) {
    SegmentMerger merger;
    merger.advance(Speaker::mic, 5000);
    merger.advance(Speaker::system, 3000);
    EXPECT_TRUE(merger.ingest(makeSegment(Speaker::mic, 4000, 4500, "mic4")).empty());
    EXPECT_EQ(texts(merger.ingest(makeSegment(Speaker::system, 2000, 2500, "sys2"))),
              std::vector<std::string>{"sys2"});
    EXPECT_TRUE(merger.advance(Speaker::system, 4000).empty()) << "4000 is not below 4000";
    EXPECT_EQ(texts(merger.advance(Speaker::system, 4001)), std::vector<std::string>{"mic4"});
    EXPECT_TRUE(merger.advance(Speaker::system, 100).empty());
    EXPECT_EQ(merger.channelFloor().at(Speaker::system), 4001) << "floors only rise";
}

TEST(SegmentMerger, TiesBreakByChannelThenEndThenTextThenArrival) {
    SegmentMerger merger;
    merger.ingest(makeSegment(Speaker::system, 100, 200, "s"));
    merger.ingest(makeSegment(Speaker::mic, 100, 300, "m-late-end"));
    merger.ingest(makeSegment(Speaker::mic, 100, 200, "m-b"));
    merger.ingest(makeSegment(Speaker::mic, 100, 200, "m-a"));
    auto first = makeSegment(Speaker::mic, 100, 200, "dup");
    auto second = first;
    second.confidence = 0.1;
    merger.ingest(first);
    merger.ingest(second);
    const auto released = merger.drain();
    EXPECT_EQ(texts(released),
              (std::vector<std::string>{"dup", "dup", "m-a", "m-b", "m-late-end", "s"}));
    EXPECT_EQ(released[0].confidence, 0.9) << "exact duplicates keep their arrival order";
    EXPECT_EQ(released[1].confidence, 0.1);
}

TEST(SegmentMerger, ALateSegmentIsCountedAndReleasedAtOnce) {
    SegmentMerger merger;
    merger.ingest(makeSegment(Speaker::mic, 9000, 9500, "a"));
    merger.advance(Speaker::mic, 9001);
    EXPECT_EQ(merger.lastReleasedStartWall(), 9000);
    EXPECT_EQ(texts(merger.ingest(makeSegment(Speaker::mic, 8000, 8200, "late"))),
              std::vector<std::string>{"late"});
    EXPECT_EQ(merger.breachCount(), 1);
    EXPECT_EQ(merger.lastReleasedStartWall(), 8000) << "moves backwards with a late-only release";
}

TEST(SegmentMerger, RetireAndDrain) {
    SegmentMerger merger;
    EXPECT_TRUE(merger.drain().empty());
    EXPECT_EQ(merger.lastReleasedStartWall(), std::nullopt);
    merger.ingest(makeSegment(Speaker::system, 300, 400, "b"));
    merger.ingest(makeSegment(Speaker::system, 300, 350, "a"));
    merger.ingest(makeSegment(Speaker::mic, 900, 1000, "c"));
    EXPECT_TRUE(merger.retire(Speaker::mic).empty());
    EXPECT_TRUE(merger.retire(Speaker::system).empty()) << "no floor left, nothing released";
    EXPECT_EQ(merger.buffer().size(), 3u);
    EXPECT_EQ(texts(merger.advance(Speaker::mic, 500)), (std::vector<std::string>{"a", "b"}))
        << "a floor created after every floor was retired releases what starts before it";
    EXPECT_EQ(texts(merger.drain()), std::vector<std::string>{"c"});
    EXPECT_EQ(merger.lastReleasedStartWall(), 900);
    EXPECT_TRUE(merger.drain().empty());
    EXPECT_EQ(merger.lastReleasedStartWall(), 900) << "an empty drain leaves it";
}

TEST(SegmentMerger, AStalledChannelCannotGrowTheBufferWithoutBound) {
    SegmentMerger merger;
    merger.advance(Speaker::system, 0);
    std::size_t released = 0;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(SegmentMerger::maxBufferedSegments) + 10;
         ++i)
        released += merger.ingest(makeSegment(Speaker::mic, 1000 + i, 1001 + i)).size();
    EXPECT_EQ(merger.buffer().size(), SegmentMerger::maxBufferedSegments);
    EXPECT_EQ(released, 10u);
    EXPECT_EQ(merger.overflowReleaseCount(), 10);
    EXPECT_EQ(merger.buffer().front().startWall, 1010) << "the oldest went first";
}

}  // namespace segment_merger_test
