#include "TembraDesignSystem/Menus/ListContextCatcher.h"

#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"

namespace TembraDesignSystem {

std::optional<ListContextMenuTarget> ListContextMenuRegistry::target(UI::Point point) const {
    const ListContextMenuTarget* chosen = nullptr;
    for (const auto& candidate : targets) {
        if (!candidate.rect.contains(point)) {
            continue;
        }
        const double area = candidate.rect.width * candidate.rect.height;
        if (chosen == nullptr || area < chosen->rect.width * chosen->rect.height) {
            chosen = &candidate;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return *chosen;
}

UI::View registerListContextMenu(UI::View row, ContextPanelBuilder panel) {
    return row.anchorPreference<ListContextMenuKey>(
        [panel](std::vector<ListContextMenuRegistration>& registrations, const UI::Rect& bounds) {
            registrations.push_back({bounds, {}, panel});
        });
}

namespace list_context_catcher_detail {

// The builder of the row hit last; unobserved, it changes together with the observed click point.
struct CatcherPanel {
    ContextPanelBuilder builder;
};

struct ListContextCatcher final : UI::CompositeView {
    explicit ListContextCatcher(std::shared_ptr<ListContextMenuRegistry> registry)
        : registry(std::move(registry)) {}
    std::shared_ptr<ListContextMenuRegistry> registry;

    UI::View body(UI::Context& context) const override {
        auto presented = context.state<bool>("presented", false);
        auto clickPoint = context.state<std::optional<UI::Point>>("clickPoint", std::nullopt);
        auto panel =
            context.object<CatcherPanel>("panel", [] { return std::make_shared<CatcherPanel>(); });
        std::weak_ptr<ListContextMenuRegistry> weakRegistry = registry;
        // A click between rows leaves an open panel as it is; a click on another row moves the
        // one panel there, without animation.
        auto catcher = RightClickCatcher([weakRegistry, presented, clickPoint, panel](UI::Point p) {
            const auto registry = weakRegistry.lock();
            const auto hit = registry ? registry->target(p) : std::nullopt;
            if (!hit) {
                return;
            }
            panel->builder = hit->panel;
            UI::withTransaction({true, std::nullopt}, [&] {
                clickPoint.set(p);
                presented.set(true);
            });
        });
        return anchoredPanel(
            catcher, presented, TembraAnchoredPanelLayout::Edge::bottom, 4, clickPoint.get(),
            [panel, presented]() -> UI::View {
                if (!panel->builder) {
                    return UI::EmptyView();
                }
                return panel->builder([presented] { dismissWithoutAnimation(presented); });
            });
    }
};

struct ListContextCatcherModifier final : UI::CompositeView {
    explicit ListContextCatcherModifier(UI::View content) : content(std::move(content)) {}
    UI::View content;

    UI::View body(UI::Context& context) const override {
        auto registry = context.object<ListContextMenuRegistry>(
            "registry", [] { return std::make_shared<ListContextMenuRegistry>(); });
        std::weak_ptr<ListContextMenuRegistry> weak = registry;
        return content
            .anchorPreference<ListContextMenuKey>(
                [](std::vector<ListContextMenuRegistration>& registrations, const UI::Rect& list) {
                    for (auto& registration : registrations) {
                        registration.origin = list.origin();
                    }
                })
            .onLayoutPreference<ListContextMenuKey>(
                [weak](const std::vector<ListContextMenuRegistration>& registrations) {
                    const auto registry = weak.lock();
                    if (!registry) {
                        return;
                    }
                    registry->targets.clear();
                    for (const auto& registration : registrations) {
                        registry->targets.push_back(
                            {registration.anchor.offsetBy(-registration.origin.x,
                                                          -registration.origin.y),
                             registration.panel});
                    }
                })
            // Behind the rows: it takes secondary clicks only, so the rows keep their primary
            // clicks either way, and an inner list's catcher (inside the content) is found first.
            .background(ListContextCatcher(registry))
            // An enclosing list's catcher never sees these rows.
            .transformPreference<ListContextMenuKey>(
                [](std::vector<ListContextMenuRegistration>& registrations) {
                    registrations.clear();
                });
    }
};

}  // namespace list_context_catcher_detail

UI::View listContextCatcher(UI::View content) {
    return list_context_catcher_detail::ListContextCatcherModifier(std::move(content));
}

}  // namespace TembraDesignSystem
