#include "TembraDesignSystem/Meetings/MeetingPeopleLink.h"

#include <optional>
#include <utility>

#include "Platform/UI/Animation.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/LinkButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Menus/TembraMenuItemRow.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace meeting_people_link_detail {

UI::View person(const Theme& theme, const MeetingAttendeeChip& chip) {
    return UI::HStack(UI::VerticalAlignment::center, 8,
                      {UI::View(Avatar(chip.initials, Avatar::Size::sm,
                                       theme.palette.eventColors(chip.tintIndex))),
                       UI::Text(chip.displayName).lineLimit(1).truncation(UI::TextTruncation::tail),
                       UI::Spacer(0)})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()});
}

UI::View profileRow(const Theme& theme, const MeetingAttendeeChip& chip,
                    const std::function<void(const std::string&)>& onOpenPerson) {
    return UI::View(TembraMenuItemRow(
                        TembraMenuItemRegister::popover, TembraMenuItemDensity::single,
                        TembraMenuItemRole::standard, false,
                        [onOpenPerson, id = *chip.personId] { onOpenPerson(id); },
                        person(theme, chip)))
        .tag("peopleRosterRow");
}

UI::View plainRow(const Theme& theme, const MeetingAttendeeChip& chip) {
    UI::AccessibilityInfo combined;
    combined.label = chip.displayName + ", " +
                     Strings::localized(LocalizedKey{"meetings.people.pick.noProfile", {}});
    return UI::HStack(
               UI::VerticalAlignment::center, 8,
               {person(theme, chip),
                UI::Text(Strings::localized(LocalizedKey{"meetings.people.pick.noProfile", {}}))
                    .font(theme.font(11, TembraWeight::regular))
                    .foregroundColor(toColor(theme.palette.inkTertiary))
                    .fixedSize()})
        .font(theme.font(13, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkSecondary))
        .padding(UI::EdgeInsets{0, 12, 0, 12})
        .frame(UI::FlexFrame{
            .maxWidth = UI::infinity, .minHeight = 30, .alignment = UI::Alignment::leading()})
        .accessibility(combined)
        .tag("peopleRosterPlainRow");
}

}  // namespace meeting_people_link_detail

UI::View MeetingPeoplePopout::body(UI::Context& context) const {
    namespace detail = meeting_people_link_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto offset = context.state<double>("offset", 0);
    std::vector<UI::View> rows;
    rows.reserve(attendees.size());
    for (const MeetingAttendeeChip& chip : attendees) {
        rows.push_back(chip.personId ? detail::profileRow(theme, chip, onOpenPerson)
                                     : detail::plainRow(theme, chip));
    }
    const std::vector<std::string> ids = [this] {
        std::vector<std::string> out;
        for (const auto& chip : attendees)
            out.push_back(chip.id);
        return out;
    }();
    auto column = UI::VStack(
        UI::HorizontalAlignment::leading, 0,
        {UI::ForEach(
            rows.size(), [ids](std::size_t i) { return std::hash<std::string>{}(ids[i]); },
            [rows](std::size_t i) { return rows[i]; })});
    // As tall as its rows up to the cap, then scrolling.
    auto scroll = UI::ScrollView(std::move(column), offset)
                      .frame(UI::FlexFrame{.maxHeight = maxHeight})
                      .fixedSize(false, true)
                      .tag("peopleRosterScroll");
    UI::AccessibilityInfo container;
    container.label = Strings::localized(LocalizedKey{"meetings.people.pick.title", {}});
    container.containsChildren = true;
    return tembraPopoverCard(std::move(scroll), width, 8)
        .accessibility(container)
        .tag("meetingPeoplePopout");
}

void MeetingPeopleLink::viewPeople(const std::vector<MeetingAttendeeChip>& attendees,
                                   const UI::Binding<bool>& rosterPresented,
                                   const std::function<void(const std::string&)>& onOpenPerson) {
    std::vector<std::string> personIds;
    for (const MeetingAttendeeChip& chip : attendees) {
        if (chip.personId)
            personIds.push_back(*chip.personId);
    }
    if (personIds.empty())
        return;
    if (personIds.size() == 1) {
        if (onOpenPerson)
            onOpenPerson(personIds.front());
        return;
    }
    UI::withTransaction({true, std::nullopt}, [&] { rosterPresented.set(true); });
}

void MeetingPeopleLink::openFromRoster(
    const std::string& personId, const UI::Binding<bool>& rosterPresented,
    const std::function<void(const std::string&)>& onOpenPerson) {
    dismissWithoutAnimation(rosterPresented);
    if (onOpenPerson)
        onOpenPerson(personId);
}

UI::View MeetingPeopleLink::body(UI::Context& context) const {
    auto presented = context.state<bool>("rosterPresented", false);
    const auto people = attendees;
    const auto open = onOpenPerson;
    auto link =
        UI::View(LinkButton(LocalizedKey{"meetings.detail.viewPeople", {}}, IconName::people,
                            LinkButton::IconPlacement::leading, false, 12,
                            [people, presented, open] { viewPeople(people, presented, open); }))
            .tag("meetingPeopleLinkButton");
    return anchoredPanel(
        std::move(link), presented, TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
        [people, presented, open] {
            return UI::View(MeetingPeoplePopout(people, [presented, open](const std::string& id) {
                openFromRoster(id, presented, open);
            }));
        });
}

}  // namespace TembraDesignSystem
