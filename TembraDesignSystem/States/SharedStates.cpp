#include "TembraDesignSystem/States/SharedStates.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/UI/CustomLayout.h"
#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Stats/LoadingSkeleton.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace shared_states_detail {

// Where a state's title-message gap lies below its top edge, for each width it was laid out at.
// The scaffold's layout writes it while measuring; the centred surface reads it right after
// measuring at the same width, so the two never disagree about which layout is meant.
// The probe lives as long as the view's identity, so it keeps only the widths measured last (a
// window being resized offers a new width on every pass); a node remembers fewer measurements
// than that, so the anchor of any size it can still answer is found.
struct StateAnchorProbe {
    static constexpr double unspecifiedWidth = -1;
    static constexpr std::size_t maxWidths = 16;

    void record(double offeredWidth, double anchor) {
        const auto found = std::find_if(anchors.begin(), anchors.end(),
                                        [&](const auto& a) { return a.first == offeredWidth; });
        if (found != anchors.end())
            anchors.erase(found);
        else if (anchors.size() >= maxWidths)
            anchors.pop_front();
        anchors.emplace_back(offeredWidth, anchor);
    }

    std::optional<double> anchorAt(double offeredWidth) const {
        for (const auto& [width, anchor] : anchors) {
            if (width == offeredWidth)
                return anchor;
        }
        return std::nullopt;
    }

    // (offered width, points from the block's top to the anchor), oldest first.
    std::deque<std::pair<double, double>> anchors;
};

struct StateAnchorKey {
    using Value = std::shared_ptr<StateAnchorProbe>;
    static Value defaultValue() { return nullptr; }
};

double spacing(bool small) {
    return small ? 12 : 16;
}
double sidePadding(bool small) {
    return small ? 16 : 32;
}
double verticalPadding(bool small) {
    return small ? 16 : 64;
}
constexpr double buttonGap = 4;  // above each button, on top of the stack spacing
constexpr std::size_t titleIndex = 1;

// The block: children stacked and centred, at most 460 wide, padded, as wide as it is offered.
class StateScaffoldLayout final : public UI::Layout {
  public:
    StateScaffoldLayout(bool small, std::shared_ptr<StateAnchorProbe> probe)
        : small_(small), probe_(std::move(probe)) {}

    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override {
        const double contentWidth = this->contentWidth(proposal, subviews);
        const double height = stack(subviews, contentWidth, offeredWidth(proposal), nullptr);
        const double outerWidth = proposal.width && std::isfinite(*proposal.width)
                                      ? std::max(*proposal.width, 0.0)
                                      : contentWidth + 2 * sidePadding(small_);
        return {outerWidth, height};
    }

    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize& proposal,
                       const UI::LayoutSubviews& subviews) const override {
        const double contentWidth = this->contentWidth(proposal, subviews);
        std::vector<UI::Rect> frames;
        stack(subviews, contentWidth, offeredWidth(proposal), &frames);
        const double centreX = bounds.midX();
        for (std::size_t i = 0; i < subviews.size(); ++i) {
            const UI::Rect& frame = frames[i];
            subviews[i].place({centreX - frame.width / 2, bounds.y + frame.y},
                              {contentWidth, std::nullopt});
        }
    }

  private:
    static double offeredWidth(const UI::ProposedSize& proposal) {
        return proposal.width ? *proposal.width : StateAnchorProbe::unspecifiedWidth;
    }

    double contentWidth(const UI::ProposedSize& proposal,
                        const UI::LayoutSubviews& subviews) const {
        const double pad = 2 * sidePadding(small_);
        if (proposal.width && std::isfinite(*proposal.width))
            return std::clamp(*proposal.width - pad, 0.0, StatesKitMetrics::maxContentWidth);
        double widest = 0;
        for (const auto& child : subviews)
            widest = std::max(widest, child.sizeThatFits(UI::ProposedSize::unspecified()).width);
        return std::min(widest, StatesKitMetrics::maxContentWidth);
    }

    // Lays the children top to bottom at `contentWidth`; answers the block's height and records
    // the anchor for that width.
    double stack(const UI::LayoutSubviews& subviews, double contentWidth, double offeredWidth,
                 std::vector<UI::Rect>* frames) const {
        const double s = spacing(small_);
        double y = verticalPadding(small_);
        for (std::size_t i = 0; i < subviews.size(); ++i) {
            if (i > 0)
                y += s;
            if (i > titleIndex + 1)
                y += buttonGap;
            const UI::Size size = subviews[i].sizeThatFits({contentWidth, std::nullopt});
            if (frames != nullptr)
                frames->push_back({0, y, size.width, size.height});
            y += size.height;
            if (i == titleIndex && probe_)
                probe_->record(offeredWidth, y + s / 2);
        }
        return y + verticalPadding(small_);
    }

    bool small_;
    std::shared_ptr<StateAnchorProbe> probe_;
};

// Fills what it is offered; the child's anchor (or its middle) goes on the vertical centre.
class CenteredSurfaceLayout final : public UI::Layout {
  public:
    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override {
        const UI::Size child = subviews.empty() ? UI::Size{} : subviews[0].sizeThatFits(proposal);
        const auto fill = [](std::optional<double> offered, double fallback) {
            return offered && std::isfinite(*offered) ? *offered : fallback;
        };
        return {fill(proposal.width, child.width), fill(proposal.height, child.height)};
    }

    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                       const UI::LayoutSubviews& subviews) const override {
        if (subviews.empty())
            return;
        const UI::LayoutSubview& child = subviews[0];
        const UI::ProposedSize offer{bounds.width, std::nullopt};
        const UI::Size size = child.sizeThatFits(offer);
        double anchor = size.height / 2;
        if (const auto probe = child.value<StateAnchorKey>()) {
            anchor = probe->anchorAt(bounds.width).value_or(anchor);
        }
        const double x = bounds.x + (bounds.width - size.width) / 2;
        const double y = bounds.midY() - anchor;
        child.place({x, y}, offer);
    }
};

// The whole block reads as one element: its title and its message.
UI::AccessibilityInfo accessible(std::string spoken) {
    UI::AccessibilityInfo info;
    info.label = std::move(spoken);
    return info;
}

// One probe per state view identity, kept across evaluations: the layout may answer a size from
// an earlier evaluation's measurement, and the anchor recorded with it must still be found.
std::shared_ptr<StateAnchorProbe> probeFor(UI::Context& context) {
    return context.object<StateAnchorProbe>("stateAnchorProbe",
                                            [] { return std::make_shared<StateAnchorProbe>(); });
}

UI::View scaffold(std::shared_ptr<StateAnchorProbe> probe, const Theme& theme, IconName icon,
                  const LocalizedKey& title, const LocalizedKey& message, bool small,
                  const std::optional<StateAction>& action, TembraButton::Role actionRole,
                  std::optional<IconName> actionIcon,
                  const std::optional<StateAction>& secondaryAction) {
    const auto& palette = theme.palette;
    const UI::ShapeOutline tileShape{UI::ShapeKind::roundedRectangle, 12, nullptr, 0};
    std::vector<UI::View> children;
    children.push_back(
        UI::ZStack(
            {},
            {UI::ShapeView(tileShape, toColor(palette.surfaceSunken)),
             UI::View(TembraIcon(icon, 26, 1.75)).foregroundColor(toColor(palette.inkTertiary))})
            .frame(52, 52)
            .tag("stateTile"));
    children.push_back(DisplayText::catalog(title)
                           .text()
                           .font(theme.font(15, TembraWeight::semibold))
                           .foregroundColor(toColor(palette.ink))
                           .multilineAlignment(UI::HorizontalAlignment::center)
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true)
                           .tag("stateTitle"));
    children.push_back(DisplayText::catalog(message)
                           .text()
                           .font(theme.font(13, TembraWeight::regular))
                           .lineSpacing((1.62 - 1) * 13)
                           .foregroundColor(toColor(palette.inkSecondary))
                           .multilineAlignment(UI::HorizontalAlignment::center)
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true)
                           .tag("stateMessage"));
    if (action) {
        children.push_back(UI::View(TembraButton(action->label, actionRole, TembraButton::Size::sm,
                                                 actionIcon, false, false, action->perform))
                               .tag("stateAction"));
    }
    if (secondaryAction) {
        children.push_back(UI::View(TembraButton(secondaryAction->label, TembraButton::Role::ghost,
                                                 TembraButton::Size::sm, std::nullopt, false, false,
                                                 secondaryAction->perform))
                               .tag("stateSecondaryAction"));
    }
    const std::string spoken = Strings::localized(title) + ". " + Strings::localized(message);
    return UI::CustomLayout(std::make_shared<StateScaffoldLayout>(small, probe),
                            std::move(children))
        .accessibility(accessible(spoken))
        .tag("stateScaffold")
        .layoutValue<StateAnchorKey>(probe);
}

}  // namespace shared_states_detail

UI::View EmptyState::body(UI::Context& context) const {
    return shared_states_detail::scaffold(
        shared_states_detail::probeFor(context), context.environment<TembraThemeKey>(), icon, title,
        message, small, action, actionRole, actionIcon, secondaryAction);
}

UI::View DegradedState::body(UI::Context& context) const {
    return shared_states_detail::scaffold(
        shared_states_detail::probeFor(context), context.environment<TembraThemeKey>(), icon, title,
        message, small, action, actionRole, std::nullopt, std::nullopt);
}

UI::View CenteredSurface::body(UI::Context&) const {
    return UI::CustomLayout(std::make_shared<shared_states_detail::CenteredSurfaceLayout>(),
                            {content});
}

UI::View DefaultLoadingPlaceholder::body(UI::Context&) const {
    return UI::View(Card(Card::Variant::base, false,
                         UI::VStack(UI::HorizontalAlignment::leading, 12,
                                    {UI::View(SkelLine(SkelLine::Width::w40)),
                                     UI::View(SkelLine(SkelLine::Width::w90)),
                                     UI::View(SkelLine(SkelLine::Width::w70))})))
        .tag("loadingPlaceholder");
}

}  // namespace TembraDesignSystem
