#include "TembraDesignSystem/Meetings/MeetingDetailCards.h"

#include <utility>

#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Controls/Controls.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/RowDeleteAffordance.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace meeting_detail_cards_detail {

TokenColor dueColor(const Palette& palette, DueTone tone) {
    switch (tone) {
        case DueTone::overdue:
            return palette.critical;
        case DueTone::today:
            return palette.caution;
        case DueTone::plain:
            break;
    }
    return palette.inkSecondary;
}

UI::View owner(const Theme& theme, const MeetingActionItemRow& item) {
    if (item.assigneeType == TembraCore::AssigneeType::team)
        return UI::View(Chip(LocalizedKey{"meetings.detail.team", {}})).tag("actionItemTeamChip");
    if (item.assigneeInitials) {
        return UI::View(Avatar(*item.assigneeInitials, Avatar::Size::sm,
                               theme.palette.eventColors(item.assigneeTintIndex)))
            .tag("actionItemOwnerAvatar");
    }
    return UI::EmptyView();
}

std::uint64_t idHash(const std::string& id) {
    return std::hash<std::string>{}(id);
}

}  // namespace meeting_detail_cards_detail

std::optional<std::string> MeetingActionItemRowView::dueLine(const MeetingActionItemRow& item) {
    if (!item.dueText)
        return std::nullopt;
    if (item.assigneeName && !item.assigneeName->empty())
        return *item.assigneeName + " \u00B7 " + *item.dueText;
    return *item.dueText;
}

UI::View MeetingActionItemRowView::body(UI::Context& context) const {
    namespace cards = meeting_detail_cards_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    auto optimistic = context.state<std::optional<bool>>("optimisticDone", std::nullopt);
    const bool shown = optimistic.get().value_or(item.isCompleted);

    const auto toggle = onToggle;
    UI::Binding<bool> check{
        [optimistic, stored = item.isCompleted] { return optimistic.get().value_or(stored); },
        [optimistic, toggle](bool next) {
            optimistic.set(next);
            if (toggle)
                toggle(next);
        }};

    UI::Font titleFont = theme.font(13, TembraWeight::medium);
    titleFont.strikethrough = shown;
    std::vector<UI::View> lines{
        UI::Text(item.description)
            .font(titleFont)
            .foregroundColor(toColor(shown ? palette.inkTertiary : palette.ink))
            .tag("actionItemText")};
    if (const auto due = dueLine(item)) {
        lines.push_back(
            UI::Text(*due)
                .font(theme.font(11, TembraWeight::regular))
                .foregroundColor(
                    toColor(shown ? palette.inkTertiary : cards::dueColor(palette, item.dueTone)))
                .tag("actionItemDue"));
    }
    auto row =
        UI::HStack(
            UI::VerticalAlignment::center, 12,
            {UI::View(TembraCheck(check, std::optional<LocalizedKey>{}, 18)).tag("actionItemCheck"),
             UI::VStack(UI::HorizontalAlignment::leading, 1, std::move(lines)), UI::Spacer(8),
             cards::owner(theme, item)})
            .padding(UI::EdgeInsets{8, 0, 8, 0});
    // The optimistic value goes once the stored item reports the same; a rollback to the other
    // value leaves it, so the row keeps the user's last choice until the host settles.
    const bool stored = item.isCompleted;
    return rowDeleteAffordance(std::move(row), onDelete, {}, 0)
        .onChange(stored ? 1 : 0,
                  [optimistic, stored] {
                      if (optimistic.get() == stored)
                          optimistic.set(std::nullopt);
                  })
        .tag("meetingActionItemRow");
}

UI::View MeetingActionItemsCard::body(UI::Context& context) const {
    namespace cards = meeting_detail_cards_detail;
    const auto& items = detail.actionItems;
    std::vector<UI::View> trailing;
    if (onDeleteAllItems && !items.empty()) {
        trailing.push_back(
            UI::View(TembraButton(LocalizedKey{"meetings.detail.actionItems.deleteAll", {}},
                                  TembraButton::Role::danger, TembraButton::Size::sm,
                                  IconName::trash, false, false, onDeleteAllItems))
                .tag("actionItemsDeleteAll"));
    }
    trailing.push_back(UI::View(Chip(DisplayText::verbatim(std::to_string(items.size()))))
                           .tag("actionItemsCount"));
    auto head =
        UI::View(CardHead(LocalizedKey{"meetings.detail.actionItems", {}}, 16,
                          UI::HStack(UI::VerticalAlignment::center, 8, std::move(trailing))));

    UI::View content;
    if (!items.empty()) {
        std::vector<UI::View> rows;
        rows.reserve(items.size());
        for (const MeetingActionItemRow& item : items) {
            std::function<void()> remove;
            if (onDeleteItem)
                remove = [onDeleteItem = onDeleteItem, id = item.id] { onDeleteItem(id); };
            rows.push_back(MeetingActionItemRowView(
                item,
                [onToggleItem = onToggleItem, id = item.id](bool done) {
                    if (onToggleItem)
                        onToggleItem(id, done);
                },
                std::move(remove)));
        }
        std::vector<std::string> ids;
        for (const auto& item : items)
            ids.push_back(item.id);
        content =
            UI::VStack(UI::HorizontalAlignment::leading, 2,
                       {UI::ForEach(
                           rows.size(), [ids](std::size_t i) { return cards::idHash(ids[i]); },
                           [rows](std::size_t i) { return rows[i]; })});
    } else if (detail.actionItemsSuppressed) {
        std::optional<StateAction> create;
        if (onCreateActionItems)
            create = StateAction{{"meetings.detail.actionItems.create", {}}, onCreateActionItems};
        content =
            UI::View(EmptyState(IconName::tasks, {"meetings.detail.actionItems.off.title", {}},
                                {"meetings.detail.actionItems.off.body", {}}, true,
                                std::move(create), TembraButton::Role::primary, std::nullopt,
                                std::nullopt))
                .tag("actionItemsOff");
    } else {
        content = UI::View(EmptyState(IconName::tasks, {"actionItems.empty.title", {}},
                                      {"actionItems.empty.body", {}}, true, std::nullopt,
                                      TembraButton::Role::primary, std::nullopt, std::nullopt))
                      .tag("actionItemsEmpty");
    }
    return UI::View(Card(Card::Variant::base, false,
                         UI::VStack(UI::HorizontalAlignment::leading, 12,
                                    {std::move(head), std::move(content)})))
        .tag("meetingActionItemsCard");
}

UI::View FlowChips::body(UI::Context&) const {
    std::vector<UI::View> chips;
    chips.reserve(topics.size());
    for (const std::string& topic : topics)
        chips.push_back(UI::View(Chip(DisplayText::verbatim(topic))).tag("flowChip"));
    const WrapLayout wrap(8, 8, WrapLayoutSolver::LineAlignment::center,
                          WrapLayoutSolver::Justify::leading, 0);
    return wrap(std::move(chips)).tag("flowChips");
}

}  // namespace TembraDesignSystem
