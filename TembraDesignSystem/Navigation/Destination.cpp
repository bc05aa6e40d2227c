#include "TembraDesignSystem/Navigation/Destination.h"

#include <algorithm>

namespace TembraDesignSystem {

namespace destination_detail {

struct ModeRow {
    AppMode mode;
    std::string_view raw;
    IconName icon;
};

constexpr std::array<ModeRow, 3> modeRows{{
    {AppMode::meetings, "meetings", IconName::video},
    {AppMode::student, "student", IconName::book},
    {AppMode::notes, "notes", IconName::note},
}};

// Which modes offer a destination, as bits of the canonical order.
constexpr unsigned meetingsBit = 1U << 0;
constexpr unsigned studentBit = 1U << 1;
constexpr unsigned notesBit = 1U << 2;

struct DestinationRow {
    Destination destination;
    std::string_view raw;
    IconName icon;
    DestinationSection section;
    unsigned modes;
};

constexpr auto workspace = DestinationSection::workspace;
constexpr auto utilities = DestinationSection::utilities;

constexpr std::array<DestinationRow, destinationCount> destinationRows{{
    {Destination::home, "home", IconName::home, workspace, meetingsBit | studentBit},
    {Destination::dailyBrief, "dailyBrief", IconName::note, workspace, meetingsBit | studentBit},
    {Destination::calendar, "calendar", IconName::calendar, workspace, meetingsBit},
    {Destination::live, "live", IconName::mic, workspace, meetingsBit},
    {Destination::actionItems, "actionItems", IconName::tasks, workspace, meetingsBit},
    {Destination::meetings, "meetings", IconName::video, workspace, meetingsBit},
    {Destination::transcripts, "transcripts", IconName::note, workspace, meetingsBit},
    {Destination::people, "people", IconName::people, workspace, meetingsBit},
    {Destination::tags, "tags", IconName::tags, utilities, meetingsBit},
    {Destination::wiki, "wiki", IconName::wiki, utilities, 0},
    {Destination::insights, "insights", IconName::insights, utilities, meetingsBit},
    {Destination::courses, "courses", IconName::courses, workspace, studentBit},
    {Destination::schedule, "schedule", IconName::calendar, workspace, studentBit},
    {Destination::coursework, "coursework", IconName::tasks, workspace, studentBit},
    {Destination::lectures, "lectures", IconName::note, workspace, studentBit},
    {Destination::record, "record", IconName::mic, workspace, studentBit},
    {Destination::lecturesTrash, "lecturesTrash", IconName::trash, utilities, studentBit},
    {Destination::notesAll, "notesAll", IconName::note, workspace, notesBit},
    {Destination::notebooks, "notebooks", IconName::notebook, workspace, notesBit},
    {Destination::notesSearch, "notesSearch", IconName::search, workspace, notesBit},
    {Destination::notesTrash, "notesTrash", IconName::trash, utilities, notesBit},
    {Destination::settings, "settings", IconName::settings, DestinationSection::system,
     meetingsBit | studentBit | notesBit},
}};

const ModeRow& row(AppMode mode) {
    return modeRows[static_cast<std::size_t>(mode)];
}
const DestinationRow& row(Destination destination) {
    return destinationRows[static_cast<std::size_t>(destination)];
}
unsigned bit(AppMode mode) {
    return 1U << static_cast<unsigned>(mode);
}

}  // namespace destination_detail

std::string_view rawValue(AppMode mode) {
    return destination_detail::row(mode).raw;
}

std::optional<AppMode> appModeFromRawValue(std::string_view raw) {
    for (const auto& row : destination_detail::modeRows) {
        if (row.raw == raw)
            return row.mode;
    }
    return std::nullopt;
}

AppMode appModeFromStoredValue(const std::optional<std::string>& stored) {
    if (!stored)
        return AppMode::meetings;
    return appModeFromRawValue(*stored).value_or(AppMode::meetings);
}

std::vector<AppMode> enabledModesFrom(const std::optional<std::vector<std::string>>& stored) {
    if (!stored)
        return {canonicalModeOrder().begin(), canonicalModeOrder().end()};
    unsigned found = 0;
    for (const auto& text : *stored) {
        if (auto mode = appModeFromRawValue(text))
            found |= destination_detail::bit(*mode);
    }
    std::vector<AppMode> result;
    for (AppMode mode : canonicalModeOrder()) {
        if ((found & destination_detail::bit(mode)) != 0)
            result.push_back(mode);
    }
    if (result.empty())
        return {canonicalModeOrder().begin(), canonicalModeOrder().end()};
    return result;
}

const std::array<AppMode, 3>& canonicalModeOrder() {
    static constexpr std::array<AppMode, 3> order{AppMode::meetings, AppMode::student,
                                                  AppMode::notes};
    return order;
}

std::string titleKey(AppMode mode) {
    return "mode." + std::string(rawValue(mode));
}
LocalizedKey title(AppMode mode) {
    return {titleKey(mode), {}};
}
std::string localizedTitle(AppMode mode) {
    return Strings::localized(title(mode));
}
LocalizedKey descriptionKey(AppMode mode) {
    return {titleKey(mode) + ".description", {}};
}
IconName icon(AppMode mode) {
    return destination_detail::row(mode).icon;
}

std::string_view rawValue(DestinationSection section) {
    switch (section) {
        case DestinationSection::workspace:
            return "workspace";
        case DestinationSection::utilities:
            return "utilities";
        case DestinationSection::system:
            return "system";
    }
    return "workspace";
}

std::optional<DestinationSection> destinationSectionFromRawValue(std::string_view raw) {
    for (DestinationSection section : allDestinationSections()) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

LocalizedKey titleKey(DestinationSection section) {
    return {"nav.section." + std::string(rawValue(section)), {}};
}

const std::array<DestinationSection, 3>& allDestinationSections() {
    static constexpr std::array<DestinationSection, 3> sections{
        DestinationSection::workspace, DestinationSection::utilities, DestinationSection::system};
    return sections;
}

std::string_view rawValue(Destination destination) {
    return destination_detail::row(destination).raw;
}

std::optional<Destination> destinationFromRawValue(std::string_view raw) {
    for (const auto& row : destination_detail::destinationRows) {
        if (row.raw == raw)
            return row.destination;
    }
    return std::nullopt;
}

const std::array<Destination, destinationCount>& allDestinations() {
    static const std::array<Destination, destinationCount> all = [] {
        std::array<Destination, destinationCount> result{};
        for (std::size_t i = 0; i < destinationCount; ++i)
            result[i] = destination_detail::destinationRows[i].destination;
        return result;
    }();
    return all;
}

std::string titleKey(Destination destination) {
    return "nav." + std::string(rawValue(destination));
}
LocalizedKey title(Destination destination) {
    return {titleKey(destination), {}};
}
IconName icon(Destination destination) {
    return destination_detail::row(destination).icon;
}
DestinationSection section(Destination destination) {
    return destination_detail::row(destination).section;
}

std::vector<AppMode> modes(Destination destination) {
    std::vector<AppMode> result;
    for (AppMode mode : canonicalModeOrder()) {
        if (isOffered(destination, mode))
            result.push_back(mode);
    }
    return result;
}

bool isOffered(Destination destination, AppMode mode) {
    return (destination_detail::row(destination).modes & destination_detail::bit(mode)) != 0;
}

std::vector<Destination> destinations(DestinationSection section) {
    std::vector<Destination> result;
    for (const auto& row : destination_detail::destinationRows) {
        if (row.section == section)
            result.push_back(row.destination);
    }
    return result;
}

std::vector<Destination> destinations(DestinationSection section, AppMode mode) {
    std::vector<Destination> result = destinations(section);
    std::erase_if(result, [mode](Destination d) { return !isOffered(d, mode); });
    return result;
}

Destination landing(AppMode mode) {
    return mode == AppMode::notes ? Destination::notesAll : Destination::home;
}

}  // namespace TembraDesignSystem
