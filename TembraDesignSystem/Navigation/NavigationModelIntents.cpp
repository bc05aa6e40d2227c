#include <algorithm>

#include "TembraDesignSystem/Navigation/NavigationModel.h"

// The intents write the selection before an event or a course (the selection would clear them)
// and after every other slot, so no intent loses what it hands over.

namespace TembraDesignSystem {

void NavigationModel::open(Destination destination, std::optional<std::string> id) {
    pendingTarget.set(PendingTarget{destination, id});
    switch (destination) {
        case Destination::calendar:
            setSelection(Destination::calendar);
            if (id)
                presentedCalendarEvent.set(CalendarEventTarget{std::move(*id), std::nullopt});
            return;
        case Destination::transcripts:
            if (id)
                routedTranscriptId.set(std::move(id));
            setSelection(Destination::transcripts);
            return;
        case Destination::meetings:
            if (id)
                pendingMeetingId.set(std::move(id));
            setSelection(Destination::meetings);
            return;
        default:
            setSelection(destination);
            return;
    }
}

void NavigationModel::openTranscript(std::string id) {
    routedTranscriptId.set(std::move(id));
    setSelection(Destination::transcripts);
}

void NavigationModel::openMeeting(std::string id) {
    pendingMeetingId.set(std::move(id));
    setSelection(Destination::meetings);
}

void NavigationModel::searchMeetings(std::string query) {
    pendingMeetingSearch.set(std::move(query));
    setSelection(Destination::meetings);
}

void NavigationModel::openRecord(std::string courseId) {
    pendingRecordCourseId.set(std::move(courseId));
    setSelection(Destination::record);
}

void NavigationModel::openNote(std::string id) {
    pendingNoteId.set(std::move(id));
    setSelection(Destination::notesAll);
}

void NavigationModel::openNotebook(std::string id) {
    pendingNotebookId.set(std::move(id));
    setSelection(Destination::notesAll);
}

void NavigationModel::openPerson(TembraCore::PersonTarget target) {
    setSelection(Destination::people);
    pendingPersonTarget.set(std::move(target));
}

void NavigationModel::openCourse(std::string id) {
    setSelection(Destination::courses);
    pendingCourseId.set(std::move(id));
}

void NavigationModel::openCalendarEvent(CalendarEventTarget target) {
    setSelection(Destination::calendar);
    presentedCalendarEvent.set(std::move(target));
}

void NavigationModel::leaveTranscript() {
    if (activeMode.peek() == AppMode::student) {
        setSelection(Destination::lectures);
        return;
    }
    if (const auto& routed = routedTranscriptId.peek())
        pendingMeetingId.set(*routed);
    setSelection(Destination::meetings);
}

void NavigationModel::dismissAccount() {
    presentedAccount.set(false);
    loginConnectNotice.set(std::nullopt);
}

void NavigationModel::openSettings(std::optional<SettingsSection> section,
                                   std::optional<std::string> row) {
    if (section)
        settingsTarget.set(SettingsTarget{*section, std::move(row), std::nullopt});
    else
        settingsTarget.set(std::nullopt);
    setSelection(Destination::settings);
}

void NavigationModel::openSettingsTarget(SettingsTarget target) {
    settingsTarget.set(std::move(target));
    setSelection(Destination::settings);
}

void NavigationModel::openAccountSettings() {
    settingsTarget.set(SettingsTarget{SettingsTarget::Account{}, std::nullopt, std::nullopt});
    setSelection(Destination::settings);
}

void NavigationModel::openKeyboardShortcuts() {
    settingsTarget.set(SettingsTarget{SettingsSection::modes, std::nullopt,
                                      SettingsTarget::Sheet::keyboardShortcuts});
    setSelection(Destination::settings);
}

void NavigationModel::closeSettings() {
    presentedSettings.set(false);
    settingsTarget.set(std::nullopt);
}

void NavigationModel::toggleCalendarVisibility(const std::string& id) {
    const auto& list = calendars.peek();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const CalendarSource& source) { return source.id == id; });
    if (found == list.end())
        return;
    const auto index = static_cast<std::size_t>(found - list.begin());
    calendars.modify([index](std::vector<CalendarSource>& sources) {
        sources[index].isVisible = !sources[index].isVisible;
    });
}

void NavigationModel::setCalendarHue(const std::string& id, Palette::EventHue hue) {
    const auto& list = calendars.peek();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const CalendarSource& source) { return source.id == id; });
    if (found == list.end())
        return;
    const auto index = static_cast<std::size_t>(found - list.begin());
    calendars.modify(
        [index, hue](std::vector<CalendarSource>& sources) { sources[index].hue = hue; });
}

void NavigationModel::toggleCalendarHighlight(const std::string& sub) {
    if (selection_.peek() == Destination::calendar && highlightedCalendarSourceSub.peek() == sub) {
        highlightedCalendarSourceSub.set(std::nullopt);
        return;
    }
    highlightedCalendarSourceSub.set(sub);
    setSelection(Destination::calendar);
}

std::optional<std::int64_t> NavigationModel::badge(Destination destination) const {
    const auto& all = badges.get();
    const auto found = all.find(destination);
    if (found == all.end())
        return std::nullopt;
    return found->second;
}

std::optional<NavigationModel::HighlightedCalendar> NavigationModel::highlightedCalendar() const {
    const auto& sub = highlightedCalendarSourceSub.get();
    if (!sub)
        return std::nullopt;
    HighlightedCalendar result{*sub, std::nullopt};
    for (const auto& source : calendars.get()) {
        if (source.id == *sub) {
            result.name = source.name;
            break;
        }
    }
    return result;
}

std::optional<CalendarSourceHighlight> NavigationModel::calendarSourceHighlight() const {
    auto highlighted = highlightedCalendar();
    if (!highlighted)
        return std::nullopt;
    return CalendarSourceHighlight{std::move(highlighted->sub), std::move(highlighted->name)};
}

NavigationModel::Breadcrumb NavigationModel::breadcrumb() const {
    const Destination current = selection();
    return {titleKey(section(current)), title(current)};
}

}  // namespace TembraDesignSystem
