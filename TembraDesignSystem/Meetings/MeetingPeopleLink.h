#pragma once

// The link beside a meeting's attendee count: it opens the one attendee with a profile directly,
// or a roster of every attendee when several have one. Attendees without a profile are listed but
// cannot be opened.

#include <functional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingDetail.h"

namespace TembraDesignSystem {

struct MeetingPeoplePopout final : UI::CompositeView {
    MeetingPeoplePopout(std::vector<MeetingAttendeeChip> attendees,
                        std::function<void(const std::string&)> onOpenPerson)
        : attendees(std::move(attendees)), onOpenPerson(std::move(onOpenPerson)) {}

    std::vector<MeetingAttendeeChip> attendees;
    std::function<void(const std::string&)> onOpenPerson;  // with a person id

    static constexpr double width = 300;      // points
    static constexpr double maxHeight = 320;  // points; taller rosters scroll

    UI::View body(UI::Context& context) const override;
};

struct MeetingPeopleLink final : UI::CompositeView {
    MeetingPeopleLink(std::vector<MeetingAttendeeChip> attendees,
                      std::function<void(const std::string&)> onOpenPerson)
        : attendees(std::move(attendees)), onOpenPerson(std::move(onOpenPerson)) {}

    std::vector<MeetingAttendeeChip> attendees;
    std::function<void(const std::string&)> onOpenPerson;  // with a person id

    // The link's action: nothing without a profile, the person with exactly one, else the roster
    // (a person id listed twice counts twice).
    static void viewPeople(const std::vector<MeetingAttendeeChip>& attendees,
                           const UI::Binding<bool>& rosterPresented,
                           const std::function<void(const std::string&)>& onOpenPerson);
    // A roster pick: the roster closes first, then the person opens.
    static void openFromRoster(const std::string& personId,
                               const UI::Binding<bool>& rosterPresented,
                               const std::function<void(const std::string&)>& onOpenPerson);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
