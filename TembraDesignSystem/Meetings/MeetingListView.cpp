#include "TembraDesignSystem/Meetings/MeetingListView.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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
#include "TembraDesignSystem/Rows/RowDeleteAffordance.h"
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
    std::uint64_t id = 0;  // identity of the entry's view in the lazy stack
};

struct Flattened {
    std::vector<MeetingDayGroup> groups;
    std::vector<Entry> entries;  // pointing into `groups`
};

std::uint64_t entryId(const MeetingDayGroup& group, const MeetingListItem* item) {
    const std::string key = item ? "row:" + item->id : "day:" + std::to_string(group.bucket);
    return std::hash<std::string>{}(key);
}

// Where the entries of the results stand: the lazy stack builds only the visible ones, so the
// heights measured so far stand in for the rest by their average, as the stack itself estimates.
class ResultsGeometry {
  public:
    void measured(std::uint64_t id, double height) { heights_[id] = height; }
    void setViewport(double height) { viewport_ = height; }
    double viewport() const { return viewport_; }

    // Top of each entry and the content's full height (points, from the top of the stack).
    std::vector<double> tops(const std::vector<Entry>& entries, double* total) const {
        double known = 0;
        std::size_t count = 0;
        for (const auto& entry : entries) {
            if (const auto found = heights_.find(entry.id); found != heights_.end()) {
                known += found->second;
                ++count;
            }
        }
        const double estimate = count > 0 ? known / static_cast<double>(count) : 0;
        std::vector<double> result;
        result.reserve(entries.size());
        double y = 0;
        for (const auto& entry : entries) {
            result.push_back(y);
            y += height(entry, estimate);
        }
        *total = y;
        return result;
    }
    double height(const Entry& entry, double estimate) const {
        const auto found = heights_.find(entry.id);
        return found != heights_.end() ? found->second : estimate;
    }

  private:
    std::map<std::uint64_t, double> heights_;
    double viewport_ = 0;  // points
};

constexpr double resultsBottomInset = 16;  // points

UI::View dayHeader(const MeetingDayGroup& group, const Palette& palette) {
    return UI::View(Eyebrow(DisplayText::verbatim(group.label)))
        .padding(UI::EdgeInsets{16, 16, 8, 20})
        .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                             .alignment = UI::Alignment::leading()})
        .background(UI::Fill(toColor(palette.surface)));
}

// The offset that centres the row of `selectedId` in the visible area, within the content.
std::optional<double> centringOffset(const std::vector<Entry>& entries,
                                     const ResultsGeometry& geometry,
                                     const std::string& selectedId) {
    double total = 0;
    const auto tops = geometry.tops(entries, &total);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].item == nullptr || entries[i].item->id != selectedId)
            continue;
        const double next = i + 1 < tops.size() ? tops[i + 1] : total;
        const double centre = (tops[i] + next) / 2;
        const double limit = std::max(0.0, total + resultsBottomInset - geometry.viewport());
        return std::clamp(centre - geometry.viewport() / 2, 0.0, limit);
    }
    return std::nullopt;
}

// The header of the day under the top edge, held there while its rows scroll beneath it and
// pushed up by the next day's header.
UI::View pinnedHeader(const std::vector<Entry>& entries, const ResultsGeometry& geometry,
                      double offset, const Palette& palette) {
    double total = 0;
    const auto tops = geometry.tops(entries, &total);
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < entries.size() && tops[i] <= offset; ++i)
        if (entries[i].item == nullptr)
            current = i;
    if (!current || tops[*current] >= offset)
        return UI::EmptyView();
    const double height = geometry.height(entries[*current], 0);
    double y = 0;
    for (std::size_t i = *current + 1; i < entries.size(); ++i) {
        if (entries[i].item == nullptr) {
            y = std::min(0.0, tops[i] - offset - height);
            break;
        }
    }
    return dayHeader(*entries[*current].group, palette)
        .offset(0, y)
        .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                             .maxHeight = std::numeric_limits<double>::infinity(),
                             .alignment = UI::Alignment::topLeading()})
        .clipped()
        .allowsHitTesting(false)
        .tag("meetingPinnedDayHeader");
}

UI::View results(const MeetingListView& list, const Theme& theme, UI::Context& context,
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
    // The rows and the handlers run after this render may outlive the model's current groups, so
    // the entries point into a copy they keep alive.
    auto flat = std::make_shared<Flattened>();
    flat->groups = groups;
    std::shared_ptr<std::vector<Entry>> entries(flat, &flat->entries);
    std::int64_t firstIndex = 0;  // 64-bit: a running sum of row counts never overflows here
    for (const auto& group : flat->groups) {
        entries->push_back({&group, nullptr, 0, entryId(group, nullptr)});
        for (std::size_t i = 0; i < group.items.size(); ++i)
            entries->push_back({&group, &group.items[i],
                                static_cast<int>(firstIndex + static_cast<std::int64_t>(i)),
                                entryId(group, &group.items[i])});
        firstIndex += static_cast<std::int64_t>(group.items.size());
    }

    auto geometry = context.object<ResultsGeometry>(
        "resultsGeometry", [] { return std::make_shared<ResultsGeometry>(); });
    auto offset = context.state<double>("resultsOffset", 0);

    auto onSelect = list.onSelect;
    auto onRequestDelete = list.onRequestDelete;
    const Palette& palette = theme.palette;
    auto content = [entries, query, mark, snippets, selectedId, onSelect, onRequestDelete, palette,
                    geometry](std::size_t index) -> UI::View {
        const Entry& entry = (*entries)[index];
        auto measure = [geometry, id = entry.id](UI::Size size) {
            geometry->measured(id, size.height);
        };
        if (entry.item == nullptr)
            return dayHeader(*entry.group, palette)
                .onGeometryChange(measure)
                .tag("meetingDayHeader");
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
                               query, mark, hit, selectedId == item.id, remove,
                               [onSelect, id = item.id] { onSelect(id); });
        // A list that can delete offers it on each row: a button while hovered, and a menu.
        UI::View shown = remove ? rowDeleteAffordance(UI::View(std::move(row)), remove, {}, 8)
                                : UI::View(std::move(row));
        return listHoverRow(std::move(shown), entry.hoverIndex).onGeometryChange(measure);
    };
    auto ids = [entries](std::size_t index) { return (*entries)[index].id; };
    auto stack = UI::LazyVStack(UI::HorizontalAlignment::leading, 0, entries->size(), ids, content)
                     .padding(UI::EdgeInsets{0, 0, resultsBottomInset, 0});

    // A new selection scrolls its row to the middle (the scroll view jumps: it has no animated
    // offset); clearing the selection leaves the list where it is.
    auto follow = [entries, geometry, offset, selectedId] {
        if (!selectedId)
            return;
        if (const auto target = centringOffset(*entries, *geometry, *selectedId))
            offset.set(*target);
    };
    const std::uint64_t selectionKey = selectedId ? std::hash<std::string>{}(*selectedId) + 1 : 0;
    return UI::ScrollView(listHoverHost(std::move(stack), std::move(hover)), offset)
        .onGeometryChange([geometry](UI::Size size) { geometry->setViewport(size.height); })
        .onChange(selectionKey, std::move(follow))
        .overlay(pinnedHeader(*entries, *geometry, offset.get(), palette),
                 UI::Alignment::topLeading())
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
    return UI::VStack(
               UI::HorizontalAlignment::center, 0,
               {detail::header(*this, theme, true), detail::results(*this, theme, context, hover)})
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
