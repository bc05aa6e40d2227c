#include "TembraDesignSystem/LiveFeed/LiveFeedScrollHost.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_feed_scroll_detail {

// Lengths go out as whole points, truncated toward zero.
std::string points(double value) {
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// The floating capsule that brings the feed back to its live edge, with the count of new rows.
UI::View jumpControl(const Theme& theme, std::int64_t newRows, std::function<void()> action) {
    const double size = theme.scaledSize(12);
    std::vector<UI::View> label{
        UI::View(TembraIcon(IconName::chevdown, 13, 1.5)).tag("liveFeedJumpIcon"),
        UI::Text(Strings::localized({"transcript.feed.jumpToLive", {}})).tag("liveFeedJumpText")};
    if (newRows >= 1) {
        label.push_back(UI::Text(Strings::localized({"transcript.feed.jumpToLive.new %lld",
                                                     {std::to_string(newRows)}}))
                            .tag("liveFeedJumpCount"));
    }
    const UI::ShapeOutline capsule{UI::ShapeKind::capsule};
    auto chrome = UI::HStack(UI::VerticalAlignment::center, 8, std::move(label))
                      .font(theme.font(12, TembraWeight::medium))
                      .foregroundColor(toColor(FloatingChrome::ink))
                      .padding(UI::EdgeInsets::horizontal(16))
                      .frame(std::nullopt, 28 * (size / 12))
                      .background(UI::Capsule(toColor(FloatingChrome::fill)))
                      .clipShape(capsule)
                      .contentShape(capsule);
    return UI::View(PlainButton(std::move(chrome), std::move(action),
                                Strings::localized({"transcript.feed.jumpToLive", {}})))
        .shadow({toColor(FloatingChrome::shadowColor), 14, 0, 4}, capsule)
        .fixedSize()
        .tag("liveFeedJumpToLive");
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

UI::View LiveFeedScrollHost::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto sink = context.environment<TembraSurfaceDiagnosticsKey>().sink;
    auto follow = context.state<LiveFeedFollowState>("follow", {});
    auto position =
        context.state<UI::ScrollPosition>("position", UI::ScrollPosition{UI::ScrollEdge::bottom});
    // Unobserved cells: written on every geometry change without causing an evaluation.
    auto memory = context.object<LiveFeedScrollMemory>(
        "scrollMemory", [] { return std::make_shared<LiveFeedScrollMemory>(); });
    auto witness = context.object<LiveFeedBlankWitnessCell>(
        "blankWitness", [] { return std::make_shared<LiveFeedBlankWitnessCell>(); });
    auto reported = context.object<LiveFeedScrollState>(
        "reportedState", [] { return std::make_shared<LiveFeedScrollState>(); });
    const std::int64_t rows = rowCount;
    const auto pinToLiveEdge = [position] {
        InstantPresentation::set(position, UI::ScrollPosition{UI::ScrollEdge::bottom});
    };

    UI::ScrollBehavior behavior;
    behavior.defaultAnchor = UI::ScrollEdge::bottom;
    // Growing content keeps the bottom in view only while the feed follows.
    behavior.sizeChangeAnchor = follow.get().userScrolledUp
                                    ? std::nullopt
                                    : std::optional<UI::ScrollEdge>(UI::ScrollEdge::bottom);
    behavior.position = position;
    behavior.onGeometryChange = [=](const UI::ScrollGeometry& geometry) {
        const auto state =
            LiveFeedFollowState::geometryStep(*memory, *witness, rows, sink, geometry);
        if (state == *reported) {
            return;
        }
        *reported = state;
        auto next = follow.get();
        const bool mustPin = next.stateChanged(state, rows);
        follow.set(next);
        if (mustPin) {
            pinToLiveEdge();
        }
    };
    behavior.onPhaseChange = [=](UI::ScrollPhase phase) {
        auto next = follow.get();
        const bool mustPin = next.phaseChanged(phase, *memory);
        follow.set(next);
        if (mustPin) {
            pinToLiveEdge();
        }
    };

    std::vector<UI::View> layers{UI::ScrollView(content, behavior).tag("liveFeedScroll")};
    if (follow.get().userScrolledUp) {
        const bool reduceMotion = theme.reduceMotion;
        auto jump = [follow, position, reduceMotion] {
            auto next = follow.get();
            next.jumpToLive();
            follow.set(next);
            // The standard ease-out, not the design system's sharper token curve.
            const auto glide =
                reduceMotion
                    ? std::nullopt
                    : std::optional<UI::Animation>(UI::Animation{UI::TimingCurve{0, 0, 0.58, 1},
                                                                 LiveFeedScrollHost::jumpDuration});
            UI::withTransaction(UI::Transaction{reduceMotion, glide},
                                [&] { position.set(UI::ScrollPosition{UI::ScrollEdge::bottom}); });
        };
        layers.push_back(
            live_feed_scroll_detail::jumpControl(theme, follow.get().newRowCount(rows), jump)
                .padding(UI::EdgeInsets{0, 0, 16, 0}));
    }
    return UI::ZStack(UI::Alignment::bottom(), std::move(layers));
}

}  // namespace TembraDesignSystem
