#pragma once

// What a user sees of a modal: the card chrome every modal card wears, the scrim it stands on, the
// standard cards (`Modal`, `NoticeModal`) and the presentations screens attach to show them through
// the modal host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

// Maximum outer widths of modal cards, border and padding included (points).
namespace OverlayMetrics {
inline constexpr double modalWidth = 440;
inline constexpr double confirmWidth = 440;
inline constexpr double smallWidth = 560;
inline constexpr double dialogWidth = 620;
}  // namespace OverlayMetrics

enum class ModalCardSize { confirm, small, dialog };
double maximumWidth(ModalCardSize size);

// Pads the card 24 points, limits its width to the size's maximum (it hugs narrower content),
// fills, rounds (16) and borders it inside its outline, lifts it with the overlay elevation,
// stacks it above the scrim and marks it as a modal region.
UI::View modalCardChrome(UI::View content, ModalCardSize size);

// A dimming layer over the whole area with the content centred 32 points inside it. Presented, the
// layer takes clicks (calling `onDismiss`, or swallowing them without one); not presented it is
// transparent, lets clicks through and shows no content. The content enters and leaves with
// `transition` under whatever animation the caller has in force.
struct Scrim final : UI::CompositeView {
    Scrim(bool isPresented, std::function<void()> onDismiss, std::optional<UI::View> content,
          UI::ViewTransition transition = UI::ViewTransition::fade())
        : isPresented(isPresented),
          onDismiss(std::move(onDismiss)),
          content(std::move(content)),
          transition(transition) {}

    bool isPresented;
    std::function<void()> onDismiss;  // empty: a click outside the card does nothing
    std::optional<UI::View> content;
    UI::ViewTransition transition;

    UI::View body(UI::Context& context) const override;
};

// The standard card: title, message and the actions flush with the trailing edge.
struct Modal final : UI::CompositeView {
    Modal(LocalizedKey title, LocalizedKey message, std::vector<UI::View> actions)
        : title(std::move(title)), message(std::move(message)), actions(std::move(actions)) {}

    LocalizedKey title;
    LocalizedKey message;
    std::vector<UI::View> actions;

    UI::View body(UI::Context& context) const override;
};

// A one-button information card whose message is shown verbatim; Return dismisses it.
struct NoticeModal final : UI::CompositeView {
    NoticeModal(LocalizedKey title, std::string message, LocalizedKey dismissTitle,
                std::function<void()> onDismiss)
        : title(std::move(title)),
          message(std::move(message)),
          dismissTitle(std::move(dismissTitle)),
          onDismiss(std::move(onDismiss)) {}

    LocalizedKey title;
    std::string message;
    LocalizedKey dismissTitle;
    std::function<void()> onDismiss;

    UI::View body(UI::Context& context) const override;
};

// The card's default-action button: Return presses it.
UI::View defaultAction(UI::View button, std::function<void()> action);

// Sets a presentation's flag to false, animated unless the theme reduces motion.
void dismissPresentation(const UI::Binding<bool>& isPresented, bool reduceMotion);

// The modal id of a presentation, taken once for its place in the view tree.
std::int64_t presentationModalID(UI::Context& context);

// A yes-or-no confirmation shown while `isPresented`; Return confirms, Escape and a scrim click
// cancel. The owner's view is returned unchanged.
struct ConfirmPresentation final : UI::CompositeView {
    ConfirmPresentation(UI::View content, UI::Binding<bool> isPresented, LocalizedKey title,
                        LocalizedKey message, LocalizedKey confirmTitle, LocalizedKey cancelTitle,
                        TembraButton::Role confirmRole, std::function<void()> onConfirm)
        : content(std::move(content)),
          isPresented(std::move(isPresented)),
          title(std::move(title)),
          message(std::move(message)),
          confirmTitle(std::move(confirmTitle)),
          cancelTitle(std::move(cancelTitle)),
          confirmRole(confirmRole),
          onConfirm(std::move(onConfirm)) {}

    UI::View content;
    UI::Binding<bool> isPresented;
    LocalizedKey title;
    LocalizedKey message;
    LocalizedKey confirmTitle;
    LocalizedKey cancelTitle;
    TembraButton::Role confirmRole;
    std::function<void()> onConfirm;

    UI::View body(UI::Context& context) const override;
};

// An information notice with fixed texts and one dismiss button, shown while `isPresented`.
struct StaticNoticePresentation final : UI::CompositeView {
    StaticNoticePresentation(UI::View content, UI::Binding<bool> isPresented, LocalizedKey title,
                             LocalizedKey message, LocalizedKey dismissTitle)
        : content(std::move(content)),
          isPresented(std::move(isPresented)),
          title(std::move(title)),
          message(std::move(message)),
          dismissTitle(std::move(dismissTitle)) {}

    UI::View content;
    UI::Binding<bool> isPresented;
    LocalizedKey title;
    LocalizedKey message;
    LocalizedKey dismissTitle;

    UI::View body(UI::Context& context) const override;
};

// An information notice shown while `item` holds a value, its texts computed from the item; a
// replaced item updates the card in place.
template <class Item>
struct NoticePresentation final : UI::CompositeView {
    NoticePresentation(UI::View content, UI::Binding<std::optional<Item>> item,
                       std::function<LocalizedKey(const Item&)> title, LocalizedKey dismissTitle,
                       std::function<std::string(const Item&)> message)
        : content(std::move(content)),
          item(std::move(item)),
          title(std::move(title)),
          dismissTitle(std::move(dismissTitle)),
          message(std::move(message)) {}
    NoticePresentation(UI::View content, UI::Binding<std::optional<Item>> item, LocalizedKey title,
                       LocalizedKey dismissTitle, std::function<std::string(const Item&)> message)
        : NoticePresentation(
              std::move(content), std::move(item), [title](const Item&) { return title; },
              std::move(dismissTitle), std::move(message)) {}

    UI::View content;
    UI::Binding<std::optional<Item>> item;
    std::function<LocalizedKey(const Item&)> title;
    LocalizedKey dismissTitle;
    std::function<std::string(const Item&)> message;

    UI::View body(UI::Context& context) const override;
};

UI::View noticePresentationBody(UI::Context& context, UI::View content, bool isPresented,
                                std::function<void()> dismiss, std::function<UI::View()> card);
std::function<void()> animatedUnlessReduced(bool reduceMotion, std::function<void()> change);
bool themeReducesMotion(UI::Context& context);

template <class Item>
UI::View NoticePresentation<Item>::body(UI::Context& context) const {
    const auto binding = item;
    const auto dismiss = animatedUnlessReduced(themeReducesMotion(context),
                                               [binding] { binding.set(std::nullopt); });
    const auto titleOf = title;
    const auto messageOf = message;
    const auto dismissKey = dismissTitle;
    return noticePresentationBody(context, content, item.get().has_value(), dismiss,
                                  [binding, titleOf, messageOf, dismissKey, dismiss]() -> UI::View {
                                      const std::optional<Item> current = binding.get();
                                      if (!current) {
                                          return UI::EmptyView();
                                      }
                                      return NoticeModal(titleOf(*current), messageOf(*current),
                                                         dismissKey, dismiss);
                                  });
}

}  // namespace TembraDesignSystem
