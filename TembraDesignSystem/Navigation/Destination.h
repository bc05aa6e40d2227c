#pragma once

// The shell's vocabulary: the three application modes, the twenty-two destinations grouped in
// three rail sections, the top bar's two intents and the pending routing target. Every listing of
// modes or destinations follows the case order below.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

enum class AppMode { meetings, student, notes };

std::string_view rawValue(AppMode mode);
std::optional<AppMode> appModeFromRawValue(std::string_view raw);
// A stored preference value: "student" and "notes" match exactly, anything else is meetings.
AppMode appModeFromStoredValue(const std::optional<std::string>& stored);
// A stored preference list: canonical order, no repeats, never empty (all three when nothing
// recognised is stored).
std::vector<AppMode> enabledModesFrom(const std::optional<std::vector<std::string>>& stored);
// meetings, student, notes: the order of modes everywhere.
const std::array<AppMode, 3>& canonicalModeOrder();
std::string titleKey(AppMode mode);
LocalizedKey title(AppMode mode);
std::string localizedTitle(AppMode mode);
LocalizedKey descriptionKey(AppMode mode);
IconName icon(AppMode mode);

// How a record request is served: straight away, or through the course and session picker.
enum class RecordIntent { quickRecord, studentRecordPicker };
// What the top bar's primary action does.
enum class TopBarPrimaryIntent { record, newNote };

enum class DestinationSection { workspace, utilities, system };

std::string_view rawValue(DestinationSection section);
std::optional<DestinationSection> destinationSectionFromRawValue(std::string_view raw);
LocalizedKey titleKey(DestinationSection section);
const std::array<DestinationSection, 3>& allDestinationSections();

enum class Destination {
    home,
    dailyBrief,
    calendar,
    live,
    actionItems,
    meetings,
    transcripts,
    people,
    tags,
    wiki,
    insights,
    courses,
    schedule,
    coursework,
    lectures,
    record,
    lecturesTrash,
    notesAll,
    notebooks,
    notesSearch,
    notesTrash,
    settings,
};

inline constexpr std::size_t destinationCount = 22;

std::string_view rawValue(Destination destination);
std::optional<Destination> destinationFromRawValue(std::string_view raw);
const std::array<Destination, destinationCount>& allDestinations();
std::string titleKey(Destination destination);
LocalizedKey title(Destination destination);
IconName icon(Destination destination);
DestinationSection section(Destination destination);
// The modes whose rail offers the destination, in canonical order; `wiki` is offered in none.
std::vector<AppMode> modes(Destination destination);
bool isOffered(Destination destination, AppMode mode);
std::vector<Destination> destinations(DestinationSection section);
std::vector<Destination> destinations(DestinationSection section, AppMode mode);
Destination landing(AppMode mode);

// Where a routing request pointed, with the item inside that destination when it named one.
struct PendingTarget {
    Destination destination = Destination::home;
    std::optional<std::string> id;
    friend bool operator==(const PendingTarget&, const PendingTarget&) = default;
};

}  // namespace TembraDesignSystem
