#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

enum class TermKind { semester, quarter, trimester };
inline constexpr std::array<TermKind, 3> allTermKinds{TermKind::semester, TermKind::quarter,
                                                      TermKind::trimester};
std::string_view rawValue(TermKind kind);
// The case whose raw value is exactly `text`; nothing for any other text.
std::optional<TermKind> termKindFromRawValue(std::string_view text);

enum class CourseworkKind { assignment, exam, reading, project };
inline constexpr std::array<CourseworkKind, 4> allCourseworkKinds{
    CourseworkKind::assignment, CourseworkKind::exam, CourseworkKind::reading,
    CourseworkKind::project};
std::string_view rawValue(CourseworkKind kind);
std::optional<CourseworkKind> courseworkKindFromRawValue(std::string_view text);

// An academic term. `startsOn` and `endsOn` are instants standing for their days.
struct Term : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "terms";

    std::string name;
    std::string termKind;
    std::int64_t startsOn = 0;
    std::int64_t endsOn = 0;
    bool isArchived = false;
    std::int64_t displayOrder = 0;

    Term() = default;
    Term(std::string name, TermKind kind, std::int64_t startsOn, std::int64_t endsOn);

    // The stored kind; a text no case spells reads as semester and is kept as it is.
    TermKind kind() const;

    static Term fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// A course of a term. `colorHue` is an event hue's stored name ("graphite", "sage", ...).
struct Course : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "courses";

    std::string termId;
    std::string title;
    std::optional<std::string> code;
    std::optional<std::string> instructor;
    std::string colorHue;
    std::optional<std::string> meetingPatternJSON;
    std::optional<std::int64_t> instructorPermissionAckAt;

    Course() = default;
    Course(std::string termId, std::string title, std::string hue)
        : termId(std::move(termId)), title(std::move(title)), colorHue(std::move(hue)) {}

    static Course fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// One class meeting of a course.
struct ClassSession : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "class_sessions";

    std::string courseId;
    std::int64_t startsAtMs = 0;
    std::int64_t endsAtMs = 0;
    std::optional<std::string> location;
    std::int64_t sessionIndex = 0;
    bool isCanceled = false;

    ClassSession() = default;
    ClassSession(std::string courseId, std::int64_t startsAtMs, std::int64_t endsAtMs)
        : courseId(std::move(courseId)), startsAtMs(startsAtMs), endsAtMs(endsAtMs) {}

    static ClassSession fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// An assignment, exam, reading or project of a course.
struct Coursework : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "coursework";

    std::string courseId;
    std::string title;
    std::string kind;
    std::optional<std::int64_t> dueAtMs;
    std::optional<std::int64_t> completedAtMs;
    std::optional<std::string> notes;
    std::optional<double> weight;

    Coursework() = default;
    Coursework(std::string courseId, std::string title, CourseworkKind kind);

    // The stored kind; a text no case spells reads as assignment and is kept as it is.
    CourseworkKind courseworkKind() const;
    bool isCompleted() const { return completedAtMs.has_value(); }

    static Coursework fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// A course's weekly timetable, stored as JSON text in `Course::meetingPatternJSON`. Weekdays are
// Gregorian numbers (1 Sunday ... 7 Saturday); minutes count from local midnight in the zone.
struct MeetingPattern {
    std::set<std::int64_t> weekdays;
    std::int64_t startMinuteOfDay = 0;
    std::int64_t endMinuteOfDay = 0;
    std::optional<std::string> location;
    std::string timeZoneIdentifier;

    // Nothing for absent or malformed text: such a course simply has no timetable.
    static std::optional<MeetingPattern> decoded(const std::optional<std::string>& json);
    // Compact JSON with the members sorted by name, "location" left out when absent; nothing when
    // the pattern cannot be written (a location that is not UTF-8).
    std::optional<std::string> encodedJSON() const;

    bool operator==(const MeetingPattern&) const = default;
};

// One class meeting computed from a pattern, before it is stored.
struct ClassSessionDraft {
    std::string courseId;
    std::int64_t startsAtMs = 0;
    std::int64_t endsAtMs = 0;
    std::optional<std::string> location;
    std::int64_t weekday = 0;
    std::int64_t sessionIndex = 0;

    bool operator==(const ClassSessionDraft&) const = default;
};

static_assert(UserOwnedRecord<Term>);
static_assert(UserOwnedRecord<Course>);
static_assert(UserOwnedRecord<ClassSession>);
static_assert(UserOwnedRecord<Coursework>);

}  // namespace TembraCore
