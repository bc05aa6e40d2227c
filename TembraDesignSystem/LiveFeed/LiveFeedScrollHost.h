#pragma once

// The bookkeeping of the scrolling container the live feed grows in: following the live edge,
// noticing when the user scrolls away from it, counting the rows that arrive meanwhile, re-pinning
// after a drift nobody caused, and the blank-space witness that feeds surface diagnostics.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/ScrollGeometry.h"
#include "Platform/UI/View.h"

namespace TembraDesignSystem {

// Carries the last geometry seen from one evaluation to the next; never observed.
struct LiveFeedScrollMemory {
    double offsetY = 0;  // points
    bool atLiveEdge = true;
};

struct LiveFeedScrollState {
    bool atLiveEdge = true;       // the visible bottom is at most 24 points above the content's end
    bool scrolledUpward = false;  // the offset shrank since the previous evaluation
    friend bool operator==(const LiveFeedScrollState&, const LiveFeedScrollState&) = default;
};

// Logs blank space under the content, content shrinking and container resizes, when a sink is
// installed; without one it keeps no bookkeeping at all.
struct LiveFeedBlankWitnessCell {
    bool overshooting = false;
    double lastContentHeight = 0;    // points, at the last observation with scrollable content
    double lastContainerHeight = 0;  // points, after the last change of more than one point
    std::int64_t shrinkLogs = 0;     // content-shrink lines written in this cell's life

    static constexpr double overshootFloor = 24;  // points
    static constexpr double shrinkFloor = 8;      // points
    static constexpr std::int64_t shrinkLogCap = 5;

    void observe(std::int64_t rows, const std::function<void(const std::string&)>& sink,
                 double visibleBottom, double contentHeight, double containerHeight);
};

// Counts body evaluations of the live feed view for whoever installs it.
struct LiveFeedBodyProbe {
    std::int64_t evaluations = 0;
};
struct LiveFeedBodyProbeKey {
    using Value = std::shared_ptr<LiveFeedBodyProbe>;
    static Value defaultValue() { return nullptr; }
};

// The host's follow state and the rules that move it.
struct LiveFeedFollowState {
    static constexpr double liveEdgeSlack = 24;  // points

    bool userScrolledUp = false;
    std::optional<std::int64_t> scrolledUpRowCount;  // the row count when the user left
    bool scrollIsUserDriven = false;
    bool scrollIsAtRest = true;

    // The geometry step: remembers the offset, feeds the witness and reports the two flags.
    static LiveFeedScrollState geometryStep(LiveFeedScrollMemory& memory,
                                            LiveFeedBlankWitnessCell& witness, std::int64_t rows,
                                            const std::function<void(const std::string&)>& sink,
                                            const UI::ScrollGeometry& geometry);
    // Each returns true when the feed must pin to its live edge without animation.
    bool stateChanged(const LiveFeedScrollState& state, std::int64_t rowCount);
    bool phaseChanged(UI::ScrollPhase phase, const LiveFeedScrollMemory& memory);
    // The jump-to-live control's bookkeeping; the caller then animates to the bottom.
    void jumpToLive();
    // Rows that arrived since the user left the live edge, never below zero.
    std::int64_t newRowCount(std::int64_t rowCount) const;

    friend bool operator==(const LiveFeedFollowState&, const LiveFeedFollowState&) = default;
};

// The scrolling container of the live feed: opens at the end, follows new rows while the reader
// stays at the live edge, stops following when the user scrolls up, then floats a jump-to-live
// control counting the rows that arrived since.
struct LiveFeedScrollHost final : UI::CompositeView {
    LiveFeedScrollHost(std::int64_t rowCount, UI::View content)
        : rowCount(rowCount), content(std::move(content)) {}

    std::int64_t rowCount;  // rows the feed holds now; only counted
    UI::View content;

    // The glide of the jump to the live edge.
    static constexpr double jumpDuration = 0.2;  // seconds

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
