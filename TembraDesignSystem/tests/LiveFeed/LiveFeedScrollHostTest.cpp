#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/LiveFeed/LiveFeedScrollHost.h"

namespace TembraDesignSystem::live_feed_scroll_host_test {

using UI::ScrollPhase;

struct Witnessed {
    LiveFeedBlankWitnessCell cell;
    std::vector<std::string> lines;
    void observe(double visibleBottom, double content, double container, std::int64_t rows = 42) {
        cell.observe(
            rows, [this](const std::string& line) { lines.push_back(line); }, visibleBottom,
            content, container);
    }
};

TEST(LiveFeedBlankWitness, ContainerLinesSkipTheFirstMeasureAndOnePointChanges) {
    Witnessed w;
    w.observe(512.5, 1893.7, 512.5);
    EXPECT_TRUE(w.lines.empty());
    w.observe(513.5, 1893.7, 513.5);  // exactly one point: neither logged nor stored
    EXPECT_TRUE(w.lines.empty());
    EXPECT_DOUBLE_EQ(w.cell.lastContainerHeight, 512.5);
    w.observe(600, 1893.7, 600);
    EXPECT_EQ(w.lines,
              std::vector<std::string>{"live.feed container from=512 to=600 content=1893 rows=42"});

    // Without a sink nothing is kept; a content of 0 is ignored.
    LiveFeedBlankWitnessCell silent;
    silent.observe(3, {}, 900, 800, 400);
    EXPECT_DOUBLE_EQ(silent.lastContainerHeight, 0);
    EXPECT_DOUBLE_EQ(silent.lastContentHeight, 0);
    Witnessed empty;
    empty.observe(400, 0, 400);
    EXPECT_DOUBLE_EQ(empty.cell.lastContainerHeight, 0);
}

TEST(LiveFeedBlankWitness, OneOvershootLineAndOneClearedLinePerEpisode) {
    Witnessed w;
    w.observe(1024, 1000, 400);  // exactly 24 points beyond: nothing
    w.observe(1024.5, 1000, 400);
    w.observe(1200, 1000, 400);
    w.observe(1001.5, 1000, 400);  // still above one point: stays overshooting
    w.observe(1001, 1000, 400);
    EXPECT_EQ(w.lines,
              (std::vector<std::string>{"live.feed overshoot by=24 content=1000 rows=42",
                                        "live.feed overshoot cleared content=1000 rows=42"}));

    // A feed shorter than its container never logs overshoot or shrink.
    Witnessed shortFeed;
    shortFeed.observe(400, 300, 400);
    shortFeed.observe(400, 100, 400);
    EXPECT_TRUE(shortFeed.lines.empty());
    EXPECT_DOUBLE_EQ(shortFeed.cell.lastContentHeight, 0);
}

TEST(LiveFeedBlankWitness, AtMostFiveShrinkLinesButTheHeightIsAlwaysKept) {
    Witnessed w;
    double content = 2000;
    w.observe(content, content, 400);
    for (int i = 0; i < 6; ++i) {
        content -= 10;
        w.observe(content, content, 400);
    }
    ASSERT_EQ(w.lines.size(), 5u);
    EXPECT_EQ(w.lines.front(), "live.feed content shrink from=2000 to=1990 rows=42");
    EXPECT_DOUBLE_EQ(w.cell.lastContentHeight, 1940);
    w.observe(1932, 1932, 400);  // shrinks by exactly 8: not a shrink
    EXPECT_EQ(w.lines.size(), 5u);
}

// A feed 400 points high over the content height given, scrolled to `offset`.
struct Feed {
    LiveFeedScrollMemory memory;
    LiveFeedBlankWitnessCell witness;
    LiveFeedFollowState follow;
    LiveFeedScrollState last;
    int pins = 0;
    std::int64_t rows = 10;

    void geometry(double offset, double content, double container = 400) {
        const auto state = LiveFeedFollowState::geometryStep(memory, witness, rows, {},
                                                             {offset, container, content});
        if (state != last) {
            last = state;
            pins += follow.stateChanged(state, rows) ? 1 : 0;
        }
    }
    void phase(ScrollPhase p) { pins += follow.phaseChanged(p, memory) ? 1 : 0; }
};

TEST(LiveFeedFollow, UserScrollUpCountsNewRowsUntilBackWithinTheSlack) {
    Feed feed;
    feed.geometry(600, 1000);
    feed.phase(ScrollPhase::interacting);
    feed.geometry(590, 1000);  // upward, but still within 24 points of the end
    EXPECT_FALSE(feed.follow.userScrolledUp);
    feed.geometry(300, 1000);
    EXPECT_TRUE(feed.follow.userScrolledUp);
    feed.phase(ScrollPhase::idle);
    feed.rows += 3;
    feed.geometry(300, 1090);
    EXPECT_EQ(feed.follow.newRowCount(feed.rows), 3);
    EXPECT_EQ(feed.pins, 0);
    // Back down to within 24 points of the end: following again, the count forgotten.
    feed.phase(ScrollPhase::interacting);
    feed.geometry(670, 1090);
    EXPECT_FALSE(feed.follow.userScrolledUp);
    EXPECT_EQ(feed.follow.scrolledUpRowCount, std::nullopt);
    EXPECT_EQ(feed.follow.newRowCount(feed.rows), 0);
}

TEST(LiveFeedFollow, ProgrammaticMovesNeverLeaveAndDriftRepins) {
    Feed feed;
    feed.geometry(600, 1000);
    feed.phase(ScrollPhase::animating);
    feed.geometry(200, 1000);  // upward but animated: not the user's
    EXPECT_FALSE(feed.follow.userScrolledUp);
    EXPECT_EQ(feed.pins, 0);  // not at rest yet
    feed.phase(ScrollPhase::idle);
    EXPECT_EQ(feed.pins, 1);

    // A container resize leaves the content off its end while nobody scrolls.
    Feed resized;
    resized.geometry(600, 1000);
    resized.geometry(600, 1000, 200);
    EXPECT_EQ(resized.pins, 1);
    EXPECT_FALSE(resized.follow.userScrolledUp);
}

TEST(LiveFeedFollow, NewRowCountNeverNegativeAndJumpForgets) {
    LiveFeedFollowState follow;
    EXPECT_EQ(follow.newRowCount(7), 0);
    follow.userScrolledUp = true;
    follow.scrolledUpRowCount = 10;
    EXPECT_EQ(follow.newRowCount(8), 0);
    EXPECT_EQ(follow.newRowCount(13), 3);
    follow.jumpToLive();
    EXPECT_FALSE(follow.userScrolledUp);
    EXPECT_EQ(follow.newRowCount(13), 0);
}

}  // namespace TembraDesignSystem::live_feed_scroll_host_test
