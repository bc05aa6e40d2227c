#include "TembraDesignSystem/Overlays/TembraModalHost.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/EscapeDismissal.h"
#include "TembraDesignSystem/Overlays/IdealHeightCap.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

std::int64_t modalIDCounter = 0;

// The frame a card is drawn in: the card's own width, its ideal height up to the height offered,
// scrolling (and clipped) only when the card is taller.
struct ModalCardViewport final : UI::CompositeView {
    explicit ModalCardViewport(UI::View content) : content(std::move(content)) {}
    UI::View content;

    UI::View body(UI::Context& context) const override {
        auto idealHeight = context.state<std::optional<double>>("idealHeight", std::nullopt);
        auto grantedHeight = context.state<std::optional<double>>("grantedHeight", std::nullopt);
        auto offset = context.state<double>("scrollOffset", 0);
        const bool overflows =
            idealHeight.get() && grantedHeight.get() && *idealHeight.get() > *grantedHeight.get();
        auto card = content.fixedSize(false, true).onGeometryChange([idealHeight](UI::Size size) {
            idealHeight.set(size.height);
        });
        auto scroll = UI::ScrollView(card, offset, overflows, true)
                          .onGeometryChange(
                              [grantedHeight](UI::Size size) { grantedHeight.set(size.height); })
                          .tag("modalViewport");
        return idealHeightCap(std::nullopt, scroll);
    }
};

std::optional<UI::Animation> presentationAnimation(const Theme& theme) {
    return tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion);
}

UI::View modalLayer(const std::vector<TembraModalRequest>& requests,
                    const std::shared_ptr<EscapeDismissals>& escape, const Theme& theme) {
    const TembraModalRequest* drawn = requests.empty() ? nullptr : &requests.front();
    std::function<void()> dismiss = drawn != nullptr ? drawn->dismiss : nullptr;
    std::optional<UI::View> card;
    if (drawn != nullptr) {
        card = UI::View(ModalCardViewport(drawn->content));
    }
    const auto transition =
        theme.reduceMotion ? UI::ViewTransition::fade() : UI::ViewTransition::fadeAndScale(0.96);
    UI::View scrim = Scrim(drawn != nullptr, dismiss, card, transition);
    return escapeToDismiss(scrim, drawn != nullptr,
                           [dismiss] {
                               if (dismiss) {
                                   dismiss();
                               }
                           })
        .environment<TembraEscapeDismissalsKey>(escape)
        .animation(presentationAnimation(theme), drawn != nullptr ? 1 : 0);
}

struct TembraModalHostModifier final : UI::CompositeView {
    explicit TembraModalHostModifier(UI::View content) : content(std::move(content)) {}
    UI::View content;

    UI::View body(UI::Context& context) const override {
        const Theme theme = context.environment<TembraThemeKey>();
        auto escape = context.environment<TembraEscapeDismissalsKey>();
        if (!escape) {
            escape = context.object<EscapeDismissals>(
                "ownEscape", [] { return std::make_shared<EscapeDismissals>(); });
        }
        auto presentedIDs = context.state<std::vector<std::int64_t>>("presentedIDs", {});
        const bool live = !presentedIDs.get().empty();
        return content.environment<TembraModalHostInstalledKey>(true)
            .environment<TembraEscapeDismissalsKey>(escape)
            .environment<TembraModalIsLiveKey>(live)
            .disabled(live)
            .onPreferenceChange<TembraModalPresenceKey>(
                [presentedIDs](const std::vector<std::int64_t>& ids) { presentedIDs.set(ids); })
            .overlayPreferenceValue<TembraModalPreferenceKey>(
                [escape, theme](const std::vector<TembraModalRequest>& requests) {
                    return modalLayer(requests, escape, theme);
                })
            .animation(presentationAnimation(theme), live ? 1 : 0)
            .transformPreference<TembraModalPreferenceKey>(
                [](std::vector<TembraModalRequest>& requests) { requests.clear(); })
            .transformPreference<TembraModalPresenceKey>(
                [](std::vector<std::int64_t>& ids) { ids.clear(); });
    }
};

}  // namespace

std::int64_t TembraModalPresenter::nextModalID() {
    return ++modalIDCounter;
}

UI::View TembraModalPresenter::body(UI::Context& context) const {
    const auto diagnostics = context.environment<TembraDiagnosticsKey>();
    UI::View view = owner;
    if (isPresented) {
        TembraModalRequest request{id, card(), onDismiss};
        const auto presentedID = id;
        view =
            view.transformPreference<TembraModalPreferenceKey>(
                    [request](std::vector<TembraModalRequest>& requests) {
                        requests.push_back(request);
                    })
                .transformPreference<TembraModalPresenceKey>(
                    [presentedID](std::vector<std::int64_t>& ids) { ids.push_back(presentedID); });
    }
    const bool presented = isPresented;
    return view.onChange(presented ? 1 : 0, [diagnostics, presented] {
        if (diagnostics.sink) {
            diagnostics.sink(std::string("overlay modal -> ") + (presented ? "true" : "false"));
        }
    });
}

UI::View tembraModalHost(UI::View content) {
    return TembraModalHostModifier(std::move(content));
}

}  // namespace TembraDesignSystem
