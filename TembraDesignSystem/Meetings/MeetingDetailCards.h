#pragma once

// Three small views of a meeting's detail that several screens reuse: the action-items card (the
// items, or why there are none), one action-item row with its check, due line and owner, and a
// wrapping row of topic chips.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem {

// Completing is optimistic: the row shows the user's choice at once and keeps showing it until
// the stored item carries the same value.
struct MeetingActionItemRowView final : UI::CompositeView {
    MeetingActionItemRowView(MeetingActionItemRow item, std::function<void(bool)> onToggle,
                             std::function<void()> onDelete)
        : item(std::move(item)), onToggle(std::move(onToggle)), onDelete(std::move(onDelete)) {}

    MeetingActionItemRow item;
    std::function<void(bool)> onToggle;  // with the completion the user chose
    std::function<void()> onDelete;      // empty: the row offers no delete

    // The due line: "name · due", or the due text alone without a name; none without a due text.
    static std::optional<std::string> dueLine(const MeetingActionItemRow& item);

    UI::View body(UI::Context& context) const override;
};

struct MeetingActionItemsCard final : UI::CompositeView {
    MeetingActionItemsCard(MeetingDetail detail,
                           std::function<void(const std::string&, bool)> onToggleItem,
                           std::function<void(const std::string&)> onDeleteItem,
                           std::function<void()> onDeleteAllItems,
                           std::function<void()> onCreateActionItems)
        : detail(std::move(detail)),
          onToggleItem(std::move(onToggleItem)),
          onDeleteItem(std::move(onDeleteItem)),
          onDeleteAllItems(std::move(onDeleteAllItems)),
          onCreateActionItems(std::move(onCreateActionItems)) {}

    MeetingDetail detail;
    std::function<void(const std::string&, bool)> onToggleItem;  // item id, completed
    std::function<void(const std::string&)> onDeleteItem;        // empty: rows offer no delete
    std::function<void()> onDeleteAllItems;                      // empty: no delete-all button
    std::function<void()> onCreateActionItems;  // empty: the switched-off state has no button

    UI::View body(UI::Context& context) const override;
};

struct FlowChips final : UI::CompositeView {
    explicit FlowChips(std::vector<std::string> topics) : topics(std::move(topics)) {}

    std::vector<std::string> topics;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
