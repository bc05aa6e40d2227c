#include <exception>
#include <limits>
#include <utility>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Animation.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace meeting_person_filter_detail {

constexpr double panelWidth = 280;  // points

UI::View personRow(const MeetingFilterPerson& person, bool picked, const Theme& theme,
                   std::function<void()> pick) {
    const Palette& palette = theme.palette;
    std::string subtitle = MeetingPersonFilterPanel::meetingCountText(person.meetingCount);
    if (person.email && *person.email != person.displayName)
        subtitle += " · " + *person.email;
    const std::optional<std::string> name = person.displayName == person.email.value_or("")
                                                ? std::nullopt
                                                : std::optional(person.displayName);
    const Avatar avatar(TembraCore::DeterministicTint::monogram(name, person.email),
                        Avatar::Size::sm,
                        palette.eventColors(TembraCore::DeterministicTint::tintIndex(person.id)));
    auto text = UI::VStack(UI::HorizontalAlignment::leading, 1,
                           {UI::Text(person.displayName)
                                .font(theme.font(13, TembraWeight::medium))
                                .foregroundColor(toColor(palette.ink))
                                .lineLimit(1),
                            UI::Text(subtitle)
                                .font(theme.font(11, TembraWeight::regular))
                                .foregroundColor(toColor(palette.inkTertiary))
                                .lineLimit(1)});
    auto line = UI::HStack(UI::VerticalAlignment::center, 8,
                           {UI::View(avatar), std::move(text), UI::Spacer()})
                    .padding(UI::EdgeInsets{6, 10, 6, 10})
                    .background(UI::Fill(picked ? toColor(palette.surfaceSelected)
                                                : UI::Color{0, 0, 0, 0}));
    return UI::View(PlainButton(std::move(line), std::move(pick), std::nullopt, picked))
        .tag(picked ? "meetingPersonRowPicked" : "meetingPersonRow");
}

// The panel is one container a screen reader enters: its label names it, its rows stay apart.
UI::AccessibilityInfo panelAccessibility() {
    UI::AccessibilityInfo info;
    info.label = Strings::localized({"meetings.filter.person.a11y"});
    info.containsChildren = true;
    return info;
}

}  // namespace meeting_person_filter_detail

std::string MeetingHeadWords::statusLabel(const MeetingDetail& detail) {
    switch (detail.summaryStatus) {
        case MeetingSummaryStatus::ready:
            return label(MeetingListStatus::summaryReady);
        case MeetingSummaryStatus::summarizing:
            return label(MeetingListStatus::summarizing);
        case MeetingSummaryStatus::notGeneratedYet:
        case MeetingSummaryStatus::optedOut:
        case MeetingSummaryStatus::noKey:
            break;
    }
    return label(MeetingListStatus::transcriptOnly);
}

std::optional<std::string> MeetingHeadWords::actionItemCountText(std::int64_t count) {
    return meetingActionItemCountText(count);
}

std::string MeetingPersonFilterPanel::meetingCountText(std::int64_t count) {
    if (count == 1)
        return Strings::localized({"meetings.filter.person.count.one"});
    return Strings::localized({"meetings.filter.person.count %lld", {std::to_string(count)}});
}

void MeetingPersonFilterPanel::start(UI::Binding<Search> search, MeetingPeopleSearch read,
                                     std::string query) {
    Search current = search.get();
    current.query = query;
    const std::uint64_t generation = ++current.generation;
    search.set(current);
    if (!read)
        return;
    Async::spawn(Async::MainActor::executor(),
                 [search, read, query, generation]() -> Async::Task<void> {
                     std::vector<MeetingFilterPerson> found;
                     try {
                         found = co_await read(query);
                     } catch (const std::exception&) {
                         // A failed people search shows no candidates; the panel stays usable.
                     }
                     Search latest = search.get();
                     if (latest.generation != generation)
                         co_return;
                     latest.candidates = std::move(found);
                     search.set(std::move(latest));
                 });
}

UI::View MeetingPersonFilterPanel::body(UI::Context& context) const {
    namespace detail = meeting_person_filter_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    const Search current = search.get();

    std::vector<UI::View> rows;
    for (const auto& person : current.candidates) {
        rows.push_back(detail::personRow(person, selectedPersonId == person.id, theme,
                                         [onPick = onPick, person] { onPick(person); }));
    }
    if (rows.empty()) {
        rows.push_back(UI::Text(Strings::localized({current.query.empty()
                                                        ? "meetings.filter.person.empty"
                                                        : "meetings.filter.person.noMatches"}))
                           .font(theme.font(12, TembraWeight::regular))
                           .foregroundColor(toColor(palette.inkTertiary))
                           .padding(UI::EdgeInsets{8, 10, 8, 10})
                           .tag("meetingPersonEmpty"));
    }
    auto read = this->read;
    auto binding = search;
    UI::Binding<std::string> query{
        [binding] { return binding.get().query; },
        [binding, read](std::string next) { start(binding, read, std::move(next)); }};
    return UI::VStack(UI::HorizontalAlignment::leading, 8,
                      {UI::View(Eyebrow(LocalizedKey{"meetings.filter.person.title"})),
                       UI::View(TembraTextField(LocalizedKey{"meetings.filter.person.search"},
                                                std::move(query), IconName::search)),
                       UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(rows)),
                       UI::Text(Strings::localized({"meetings.filter.person.footer"}))
                           .font(theme.font(11, TembraWeight::regular))
                           .foregroundColor(toColor(palette.inkTertiary))})
        .padding(12)
        .frame(detail::panelWidth, std::nullopt)
        .background(UI::RoundedRectangle(10, toColor(palette.surfaceOverlay)))
        .overlay(UI::StrokedShape(UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 10}, 1)
                     .foregroundColor(toColor(palette.line)))
        .accessibility(detail::panelAccessibility())
        .tag("meetingPersonPanel");
}

UI::View MeetingPersonFilterChip::body(UI::Context& context) const {
    const auto& model = list.model;
    auto presented = context.state<bool>("presented", false);
    auto search = context.state<MeetingPersonFilterPanel::Search>(
        "search", MeetingPersonFilterPanel::Search{});
    const MeetingPeopleSearch read = list.filterPersons;

    // Each opening searches afresh from the empty query; each closing drops the candidates, so
    // no answer meant for a closed panel can fill it later.
    UI::Binding<bool> open{[presented] { return presented.get(); },
                           [presented, search, read](bool next) {
                               if (next == presented.get())
                                   return;
                               presented.set(next);
                               if (next) {
                                   MeetingPersonFilterPanel::start(search, read, "");
                               } else {
                                   auto cleared = search.get();
                                   ++cleared.generation;
                                   cleared.query.clear();
                                   cleared.candidates.clear();
                                   search.set(std::move(cleared));
                               }
                           }};

    const auto& name = model->selectedPersonName();
    const DisplayText text = name ? DisplayText::catalog({"meetings.filter.withName %@", {*name}})
                                  : DisplayText::catalog({"meetings.filter.withPerson"});
    const bool on = !model->trashSelected() && model->filter() == MeetingFilter::withPerson;
    auto chip = UI::View(PlainButton(UI::View(FilterChip(text, on)), [open] {
                    UI::withTransaction({true, std::nullopt}, [&] { open.set(!open.get()); });
                })).tag("meetingPersonChip");
    auto onPick = list.onPickPerson;
    const std::optional<std::string> selected = model->selectedPersonId();
    return anchoredPanel(
        std::move(chip), open, TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
        [search, read, selected, open, onPick] {
            return UI::View(MeetingPersonFilterPanel(
                search, read, selected, [open, onPick](const MeetingFilterPerson& person) {
                    dismissWithoutAnimation(open);
                    onPick(person);
                }));
        });
}

}  // namespace TembraDesignSystem
