#include "TembraDesignSystem/LiveFeed/LiveFeedScrollHost.h"

#include <algorithm>
#include <cmath>

namespace TembraDesignSystem {

namespace live_feed_scroll_detail {

// Lengths go out as whole points, truncated toward zero.
std::string points(double value) {
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace live_feed_scroll_detail

void LiveFeedBlankWitnessCell::observe(std::int64_t rows,
                                       const std::function<void(const std::string&)>& sink,
                                       double visibleBottom, double contentHeight,
                                       double containerHeight) {
    using live_feed_scroll_detail::points;
    if (!sink || !(contentHeight > 0)) {
        return;
    }
    const std::string rowsText = " rows=" + std::to_string(rows);
    if (std::abs(containerHeight - lastContainerHeight) > 1) {
        if (lastContainerHeight > 0) {
            sink("live.feed container from=" + points(lastContainerHeight) +
                 " to=" + points(containerHeight) + " content=" + points(contentHeight) + rowsText);
        }
        lastContainerHeight = containerHeight;
    }
    if (!(contentHeight > containerHeight)) {
        return;
    }
    const double overshoot = visibleBottom - contentHeight;
    if (overshoot > overshootFloor && !overshooting) {
        overshooting = true;
        sink("live.feed overshoot by=" + points(overshoot) + " content=" + points(contentHeight) +
             rowsText);
    } else if (overshoot <= 1 && overshooting) {
        overshooting = false;
        sink("live.feed overshoot cleared content=" + points(contentHeight) + rowsText);
    }
    if (lastContentHeight - contentHeight > shrinkFloor && shrinkLogs < shrinkLogCap) {
        ++shrinkLogs;
        sink("live.feed content shrink from=" + points(lastContentHeight) +
             " to=" + points(contentHeight) + rowsText);
    }
    lastContentHeight = contentHeight;
}

LiveFeedScrollState LiveFeedFollowState::geometryStep(
    LiveFeedScrollMemory& memory, LiveFeedBlankWitnessCell& witness, std::int64_t rows,
    const std::function<void(const std::string&)>& sink, const UI::ScrollGeometry& geometry) {
    const double visibleBottom = geometry.contentOffsetY + geometry.containerHeight;
    const bool atLiveEdge = geometry.contentHeight - liveEdgeSlack <= visibleBottom;
    const bool scrolledUpward = geometry.contentOffsetY < memory.offsetY;
    memory.offsetY = geometry.contentOffsetY;
    memory.atLiveEdge = atLiveEdge;
    witness.observe(rows, sink, visibleBottom, geometry.contentHeight, geometry.containerHeight);
    return {atLiveEdge, scrolledUpward};
}

bool LiveFeedFollowState::stateChanged(const LiveFeedScrollState& state, std::int64_t rowCount) {
    // Only an upward move while the user is scrolling leaves the live edge: a programmatic or
    // animated scroll never does.
    const bool leaving = userScrolledUp || (state.scrolledUpward && scrollIsUserDriven);
    const bool scrolledUp = leaving && !state.atLiveEdge;
    if (scrolledUp != userScrolledUp) {
        scrolledUpRowCount = scrolledUp ? std::optional<std::int64_t>(rowCount) : std::nullopt;
        userScrolledUp = scrolledUp;
    }
    // Off the end while nobody scrolls: the container changed under the feed, so re-pin.
    return !leaving && !state.atLiveEdge && !scrollIsUserDriven && scrollIsAtRest;
}

bool LiveFeedFollowState::phaseChanged(UI::ScrollPhase phase, const LiveFeedScrollMemory& memory) {
    scrollIsUserDriven =
        phase == UI::ScrollPhase::interacting || phase == UI::ScrollPhase::decelerating;
    scrollIsAtRest = phase == UI::ScrollPhase::idle;
    return !userScrolledUp && !memory.atLiveEdge && !scrollIsUserDriven && scrollIsAtRest;
}

void LiveFeedFollowState::jumpToLive() {
    userScrolledUp = false;
    scrolledUpRowCount.reset();
}

std::int64_t LiveFeedFollowState::newRowCount(std::int64_t rowCount) const {
    return std::max<std::int64_t>(0, rowCount - scrolledUpRowCount.value_or(rowCount));
}

}  // namespace TembraDesignSystem
