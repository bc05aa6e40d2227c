#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"

#include <algorithm>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/AnchoredPlacement.h"
#include "TembraDesignSystem/Overlays/EscapeDismissal.h"

namespace TembraDesignSystem {

namespace TembraAnchoredPanelLayout {

Placement place(UI::Rect anchor, UI::Size natural, UI::Size container, double gap, Edge edge) {
    const double width = natural.width;
    const double height = natural.height;
    const auto topY = [&](double h) { return std::max(anchor.minY() - gap - h, 0.0); };
    const auto bottomY = anchor.maxY() + gap;
    const bool unmeasured = width == 0 && height == 0;
    const bool noContainer = container.width == 0 && container.height == 0;
    if (unmeasured || noContainer) {
        return {{anchor.minX(), edge == Edge::bottom ? bottomY : topY(height)}, std::nullopt, edge};
    }
    const double x = anchor.minX() + width <= container.width
                         ? anchor.minX()
                         : std::max(anchor.maxX() - width, 0.0);
    const double below = container.height - bottomY;
    const double above = anchor.minY() - gap;
    const double preferred = edge == Edge::bottom ? below : above;
    const double other = edge == Edge::bottom ? above : below;
    const Edge flipped = edge == Edge::bottom ? Edge::top : Edge::bottom;
    const auto at = [&](Edge side, double h, std::optional<double> cap) {
        return Placement{{x, side == Edge::bottom ? bottomY : topY(h)}, cap, side};
    };
    if (height <= preferred) {
        return at(edge, height, std::nullopt);
    }
    if (height <= other) {
        return at(flipped, height, std::nullopt);
    }
    const double cap = std::max(std::max(preferred, other), 0.0);
    return at(preferred >= other ? edge : flipped, cap, cap);
}

UI::Point origin(UI::Rect anchor, UI::Size size, UI::Size container) {
    return contextMenuOrigin(anchor, size, container);
}

}  // namespace TembraAnchoredPanelLayout

void dismissWithoutAnimation(const UI::Binding<bool>& isPresented) {
    UI::withTransaction({true, std::nullopt}, [&] { isPresented.set(false); });
}

UI::View anchoredPanel(UI::View view, UI::Binding<bool> isPresented,
                       TembraAnchoredPanelLayout::Edge edge, double gap,
                       std::optional<UI::Point> anchorPoint, std::function<UI::View()> panel) {
    // The same modifier is applied whether or not the panel is presented, so the presenting view
    // keeps its identity (and its state) when the flag changes.
    std::optional<TembraAnchoredPanelRequest> request;
    if (isPresented.get()) {
        request = TembraAnchoredPanelRequest{
            {}, {}, edge, gap, panel(), [isPresented] { dismissWithoutAnimation(isPresented); }};
    }
    return view.anchorPreference<TembraAnchoredPanelPreferenceKey>(
        [request, anchorPoint](std::vector<TembraAnchoredPanelRequest>& requests,
                               const UI::Rect& bounds) {
            if (!request) {
                return;
            }
            auto made = *request;
            made.anchor = anchorPoint
                              ? UI::Rect{bounds.x + anchorPoint->x, bounds.y + anchorPoint->y, 0, 0}
                              : bounds;
            requests.push_back(std::move(made));
        });
}

namespace anchored_panel_detail {

// A transparent layer over the whole host area: a click on it only closes the panel.
UI::View clickCatcher(std::function<void()> dismiss) {
    return UI::Fill(UI::Color::clear())
        .contentShape({})
        .onTapGesture(std::move(dismiss))
        .tag("anchoredPanelCatcher");
}

struct TembraAnchoredPanelSurface final : UI::CompositeView {
    TembraAnchoredPanelSurface(TembraAnchoredPanelRequest request, UI::Size container)
        : request(std::move(request)), container(container) {}

    TembraAnchoredPanelRequest request;
    UI::Size container;

    UI::View body(UI::Context& context) const override;
};

// The layer of a panel opened from inside another panel: it covers the host area exactly, so the
// nested panel is laid out in host coordinates like any other.
UI::View nestedLayer(const std::vector<TembraAnchoredPanelRequest>& nested, UI::Point hostOrigin,
                     UI::Size container, UI::Point parentOrigin) {
    if (nested.empty()) {
        return UI::EmptyView();
    }
    auto request = nested.back();
    request.hostOrigin = hostOrigin;
    const auto dismiss = request.dismiss;
    return UI::ZStack(UI::Alignment::topLeading(),
                      {clickCatcher(dismiss), TembraAnchoredPanelSurface(request, container)})
        .frame(container.width, container.height, UI::Alignment::topLeading())
        .offset(-parentOrigin.x, -parentOrigin.y);
}

UI::View TembraAnchoredPanelSurface::body(UI::Context& context) const {
    using namespace TembraAnchoredPanelLayout;
    auto natural = context.state<UI::Size>("naturalSize", UI::Size{});
    const UI::Rect anchor = request.resolvedAnchor();
    const auto placement = place(anchor, natural.get(), container, request.gap, request.edge);
    const bool measured = natural.get().width != 0 || natural.get().height != 0;
    const UI::Size area = container;
    const double gap = request.gap;
    const Edge edge = request.edge;
    // A capped panel's content shrinks to the cap; keeping the stored height then keeps it capped
    // (and on its side) until the anchor or the container changes.
    auto measure = [natural, anchor, area, gap, edge](UI::Size size) {
        const UI::Size stored = natural.get();
        if (place(anchor, stored, area, gap, edge).heightCap) {
            natural.set({size.width, stored.height});
        } else {
            natural.set(size);
        }
    };
    const UI::Point hostOrigin = request.hostOrigin;
    const UI::Point origin = placement.origin;
    // Keyboard focus moves into the panel while it is shown (a focusable view inside it still takes
    // it), so arrows and Return reach the panel rather than the control behind it; Escape goes
    // through the claim stack.
    const UI::Binding<bool> holdsFocus{[] { return true; }, [](bool) {}};
    return escapeToDismiss(request.content.focused(holdsFocus)
                               .environment<AnchoredPanelHostInstalledKey>(true)
                               .environment<AnchoredPanelHeightCapKey>(placement.heightCap)
                               .fixedSize()
                               .onGeometryChange(measure)
                               // A click on the panel's own empty parts keeps it open: it never
                               // reaches the outside-click layer behind it.
                               .contentShape({})
                               .onTapGesture([] {}),
                           true, request.dismiss)
        .accessibility({.isModal = true})
        .overlayPreferenceValue<TembraAnchoredPanelPreferenceKey>(
            [hostOrigin, area, origin](const std::vector<TembraAnchoredPanelRequest>& nested) {
                return nestedLayer(nested, hostOrigin, area, origin);
            },
            UI::Alignment::topLeading())
        .transformPreference<TembraAnchoredPanelPreferenceKey>(
            [](std::vector<TembraAnchoredPanelRequest>& requests) { requests.clear(); })
        .opacity(measured ? 1 : 0)
        .offset(origin.x, origin.y)
        .zIndex(90)
        .tag("anchoredPanel");
}

struct TembraAnchoredPanelStack final : UI::CompositeView {
    TembraAnchoredPanelStack(std::optional<TembraAnchoredPanelRequest> request, UI::Size container)
        : request(std::move(request)), container(container) {}

    std::optional<TembraAnchoredPanelRequest> request;
    UI::Size container;

    UI::View body(UI::Context&) const override {
        std::vector<UI::View> layers;
        std::function<void()> dismiss;
        if (request) {
            dismiss = request->dismiss;
            layers = {clickCatcher(dismiss), TembraAnchoredPanelSurface(*request, container)};
        }
        auto stack = UI::ZStack(UI::Alignment::topLeading(), std::move(layers))
                         .frame(container.width, container.height, UI::Alignment::topLeading());
        return escapeToDismiss(stack, request.has_value(), [dismiss] {
            if (dismiss) {
                dismiss();
            }
        });
    }
};

struct TembraAnchoredPanelHostModifier final : UI::CompositeView {
    explicit TembraAnchoredPanelHostModifier(UI::View content) : content(std::move(content)) {}
    UI::View content;

    UI::View body(UI::Context& context) const override {
        auto escape = context.environment<TembraEscapeDismissalsKey>();
        if (!escape) {
            escape = context.object<EscapeDismissals>(
                "ownEscape", [] { return std::make_shared<EscapeDismissals>(); });
        }
        return content.environment<AnchoredPanelHostInstalledKey>(true)
            .environment<TembraEscapeDismissalsKey>(escape)
            .anchorPreference<TembraAnchoredPanelPreferenceKey>(
                [](std::vector<TembraAnchoredPanelRequest>& requests, const UI::Rect& area) {
                    for (auto& request : requests) {
                        request.hostOrigin = area.origin();
                    }
                })
            .overlayPreferenceValue<TembraAnchoredPanelPreferenceKey>(
                [escape](const std::vector<TembraAnchoredPanelRequest>& requests) {
                    std::optional<TembraAnchoredPanelRequest> shown;
                    if (!requests.empty()) {
                        shown = requests.back();
                    }
                    return UI::GeometryReader([shown](UI::Size size) {
                               return UI::View(TembraAnchoredPanelStack(shown, size));
                           })
                        .environment<TembraEscapeDismissalsKey>(escape);
                })
            .transformPreference<TembraAnchoredPanelPreferenceKey>(
                [](std::vector<TembraAnchoredPanelRequest>& requests) { requests.clear(); });
    }
};

}  // namespace anchored_panel_detail

UI::View anchoredPanelHost(UI::View content) {
    return anchored_panel_detail::TembraAnchoredPanelHostModifier(std::move(content));
}

}  // namespace TembraDesignSystem
