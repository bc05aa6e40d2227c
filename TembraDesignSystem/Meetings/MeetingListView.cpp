#include "TembraDesignSystem/Meetings/MeetingListView.h"

#include <limits>
#include <utility>
#include <variant>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/Meetings/MeetingDayGroup.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

namespace meeting_list_view_detail {

bool isMeetings(MeetingListSurfaceKind kind) {
    return kind == MeetingListSurfaceKind::meetings;
}

UI::View chipButton(UI::View chip, std::function<void()> action) {
    return UI::View(PlainButton(std::move(chip), std::move(action)));
}

UI::View header(const MeetingListView& list, const Theme& theme, bool showsSearchField) {
    const auto& model = list.model;
    std::vector<UI::View> lines;
    if (showsSearchField) {
        lines.push_back(UI::View(
            MeetingSearchField(model, isMeetings(list.kind) ? "meetings.search.placeholder"
                                                            : "transcripts.search.placeholder")));
    }
    if (isMeetings(list.kind)) {
        const bool trash = model->trashSelected();
        const MeetingFilter filter = model->filter();
        std::weak_ptr<MeetingListModel> weak = model;
        auto setFilter = [weak](MeetingFilter next) {
            return [weak, next] {
                if (auto strong = weak.lock())
                    strong->setFilter(next);
            };
        };
        const WrapLayout wrap(8, 8, WrapLayoutSolver::LineAlignment::center,
                              WrapLayoutSolver::Justify::leading, 0);
        lines.push_back(
            wrap({chipButton(UI::View(FilterChip(DisplayText::catalog({"meetings.filter.all"}),
                                                 !trash && filter == MeetingFilter::all)),
                             setFilter(MeetingFilter::all)),
                  chipButton(UI::View(FilterChip(DisplayText::catalog({"meetings.filter.justMe"}),
                                                 !trash && filter == MeetingFilter::justMe)),
                             setFilter(MeetingFilter::justMe)),
                  UI::View(MeetingPersonFilterChip(list))})
                .tag("meetingFilterChips"));
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 12, std::move(lines))
        .padding(UI::EdgeInsets{16, 16, 12, 16})
        .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                             .alignment = UI::Alignment::leading()})
        .background(UI::Fill(toColor(theme.palette.surface)))
        .tag("meetingListHeader");
}

// One entry of the flattened list: a day's eyebrow or a row with its flat hover index.
struct Entry {
    const MeetingDayGroup* group = nullptr;
    const MeetingListItem* item = nullptr;  // none: the group's header
    int hoverIndex = 0;
};

UI::View results(const MeetingListView& list, const Theme& theme,
                 std::shared_ptr<ListHoverState> hover) {
    const auto& model = list.model;
    const auto& groups = model->grouped();
    if (groups.empty()) {
        const bool meetings = isMeetings(list.kind);
        std::string message = "transcripts.search.noResults.body";
        if (meetings)
            message = model->hasQuery() ? "meetings.search.noResults.body"
                                        : "meetings.filter.noResults.body";
        return UI::View(EmptyState(IconName::search,
                                   {meetings ? "meetings.search.noResults.title"
                                             : "transcripts.search.noResults.title"},
                                   {message}, true, std::nullopt, TembraButton::Role::primary,
                                   std::nullopt, std::nullopt))
            .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                                 .maxHeight = std::numeric_limits<double>::infinity()})
            .tag("meetingListNoResults");
    }

    const std::string query = MeetingText::trimmed(model->searchText());
    const SearchMark mark(theme.palette.searchMarkFill, theme.palette.searchMarkInk);
    const auto& snippets = model->switcherContentSnippets();
    const std::optional<std::string> selectedId = model->selectedId();
    auto entries = std::make_shared<std::vector<Entry>>();
    std::int64_t firstIndex = 0;  // 64-bit: a running sum of row counts never overflows here
    for (const auto& group : groups) {
        entries->push_back({&group, nullptr, 0});
        for (std::size_t i = 0; i < group.items.size(); ++i)
            entries->push_back({&group, &group.items[i],
                                static_cast<int>(firstIndex + static_cast<std::int64_t>(i))});
        firstIndex += static_cast<std::int64_t>(group.items.size());
    }

    auto onSelect = list.onSelect;
    auto onRequestDelete = list.onRequestDelete;
    const Palette& palette = theme.palette;
    auto content = [entries, query, mark, snippets, selectedId, onSelect, onRequestDelete,
                    palette](std::size_t index) -> UI::View {
        const Entry& entry = (*entries)[index];
        if (entry.item == nullptr) {
            return UI::View(Eyebrow(DisplayText::verbatim(entry.group->label)))
                .padding(UI::EdgeInsets{16, 16, 8, 20})
                .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                                     .alignment = UI::Alignment::leading()})
                .background(UI::Fill(toColor(palette.surface)))
                .tag("meetingDayHeader");
        }
        const MeetingListItem& item = *entry.item;
        std::optional<std::string> hit;
        if (const auto found = snippets.find(item.id); found != snippets.end())
            hit = found->second;
        std::function<void()> remove;
        if (onRequestDelete)
            remove = [onRequestDelete, id = item.id] { onRequestDelete(id); };
        MeetingListRowView row(item,
                               meetingMetaLine(meetingTimeRangeText(item.startMs, item.endMs),
                                               item.attendeeCount, item.status),
                               query, mark, hit, selectedId == item.id, std::move(remove),
                               [onSelect, id = item.id] { onSelect(id); });
        return listHoverRow(UI::View(std::move(row)), entry.hoverIndex);
    };
    auto ids = [entries](std::size_t index) -> std::uint64_t {
        const Entry& entry = (*entries)[index];
        const std::string key =
            entry.item ? "row:" + entry.item->id : "day:" + std::to_string(entry.group->bucket);
        return std::hash<std::string>{}(key);
    };
    auto stack = UI::LazyVStack(UI::HorizontalAlignment::leading, 0, entries->size(), ids, content)
                     .padding(UI::EdgeInsets{0, 0, 16, 0});
    return UI::ScrollView(listHoverHost(std::move(stack), std::move(hover)),
                          UI::Binding<double>::constant(0))
        .tag("meetingListResults");
}

}  // namespace meeting_list_view_detail

bool MeetingListView::isNarrowed() const {
    return model->hasQuery() || model->filter() != MeetingFilter::all || model->trashSelected();
}

std::optional<MeetingListView::ImportAction> MeetingListView::importAction() const {
    if (kind != MeetingListSurfaceKind::meetings || !importSeam || model->trashSelected())
        return std::nullopt;
    return ImportAction{"meetings.import.verb", importSeam->open};
}

UI::View MeetingListView::body(UI::Context& context) const {
    namespace detail = meeting_list_view_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool meetings = detail::isMeetings(kind);
    const auto& state = model->listState();
    using Kind = MeetingListModel::ListState::Kind;
    const auto surface = toColor(theme.palette.surface);

    if (state.kind == Kind::failed) {
        return UI::View(
                   DegradedState(IconName::warn,
                                 {meetings ? "meetings.failed.title" : "transcripts.failed.title"},
                                 {meetings ? "meetings.failed.body" : "transcripts.failed.body"},
                                 false, std::nullopt, TembraButton::Role::primary))
            .tag("meetingListFailed");
    }
    if (state.kind == Kind::empty && !isNarrowed()) {
        std::optional<StateAction> secondary;
        if (const auto action = importAction())
            secondary = StateAction{{action->labelKey}, action->perform};
        std::vector<UI::View> column;
        if (meetings && model->trash())
            column.push_back(detail::header(*this, theme, false));
        column.push_back(UI::View(CenteredSurface(UI::View(EmptyState(
            meetings ? IconName::meetings : IconName::transcripts,
            {meetings ? "meetings.empty.title" : "transcripts.empty.title"},
            {meetings ? "meetings.empty.body" : "transcripts.empty.body"}, false, std::nullopt,
            TembraButton::Role::primary, std::nullopt, std::move(secondary))))));
        return UI::VStack(UI::HorizontalAlignment::center, 0, std::move(column))
            .background(UI::Fill(surface))
            .tag("meetingListEmpty");
    }
    if (state.kind == Kind::loading) {
        return UI::View(
                   CenteredSurface(UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
                                       .frame(120, std::nullopt)))
            .tag("meetingListLoading");
    }
    auto hover =
        context.state<std::shared_ptr<ListHoverState>>("hover", std::make_shared<ListHoverState>())
            .get();
    return UI::VStack(UI::HorizontalAlignment::center, 0,
                      {detail::header(*this, theme, true), detail::results(*this, theme, hover)})
        .background(UI::Fill(surface))
        .tag("meetingList");
}

UI::View MeetingSearchField::body(UI::Context&) const {
    std::weak_ptr<MeetingListModel> weak = model;
    UI::Binding<std::string> text{[weak] {
                                      auto strong = weak.lock();
                                      return strong ? strong->searchText() : std::string();
                                  },
                                  [weak](std::string next) {
                                      if (auto strong = weak.lock())
                                          strong->setSearchText(std::move(next));
                                  }};
    return UI::View(TembraTextField(LocalizedKey{placeholder}, std::move(text), IconName::search,
                                    std::nullopt, false, TembraTextCapitalization::automatic,
                                    InputSize::md))
        .tag("meetingSearchField");
}

}  // namespace TembraDesignSystem
