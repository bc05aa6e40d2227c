#pragma once

// What crosses the border between a notice card and the panel hosting it: the panel's pointer
// hover handed down to the card, and the card's wish to open its overflow menu handed up.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Menus/TembraContextMenu.h"
#include "TembraDesignSystem/Notices/NoticeDress.h"

namespace TembraDesignSystem {

// Shared by the hosting panel (writer) and its card (reader, observed).
class NoticeHoverState {
  public:
    explicit NoticeHoverState(bool isHovered = false) : hovered_(isHovered) {}
    bool isHovered() const { return hovered_.get(); }
    // Notifies only on a real change.
    void setHovered(bool value) { hovered_.set(value); }
    std::size_t changeCount() const { return hovered_.changeCount(); }

  private:
    UI::Published<bool> hovered_;
};

// The dress a host forces on the cards below it; none: follow the theme.
struct TembraNoticeDressKey {
    using Value = std::optional<NoticeDress>;
    static Value defaultValue() { return std::nullopt; }
};
// The hover state of the panel hosting the card; none outside a notice panel.
struct TembraNoticeHoveredKey {
    using Value = std::shared_ptr<NoticeHoverState>;
    static Value defaultValue() { return nullptr; }
};

struct NoticeOverflowRequest {
    UI::Rect anchor;  // the overflow button's bounds in the view tree's space
    std::vector<ContextMenuItem> items;
    std::function<void()> dismiss;  // clears the card's open flag without animation
    friend bool operator==(const NoticeOverflowRequest& a, const NoticeOverflowRequest& b) {
        return a.anchor == b.anchor && a.items.size() == b.items.size();
    }
};

struct NoticeOverflowPreferenceKey {
    using Value = std::vector<NoticeOverflowRequest>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

// The menu a host shows for an overflow request.
struct NoticeOverflowMenu final : UI::CompositeView {
    NoticeOverflowMenu(std::vector<ContextMenuItem> items, std::function<void()> onDismiss)
        : items(std::move(items)), onDismiss(std::move(onDismiss)) {}
    std::vector<ContextMenuItem> items;
    std::function<void()> onDismiss;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
