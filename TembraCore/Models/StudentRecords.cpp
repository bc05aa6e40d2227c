#include "TembraCore/Models/StudentRecords.h"

#include <nlohmann/json.hpp>

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

namespace {

template <class Kind, std::size_t count>
std::optional<Kind> kindFromRawValue(const std::array<Kind, count>& cases, std::string_view text) {
    for (const auto kind : cases) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(TermKind kind) {
    switch (kind) {
        case TermKind::semester:
            return "semester";
        case TermKind::quarter:
            return "quarter";
        case TermKind::trimester:
            return "trimester";
    }
    return "semester";
}

std::optional<TermKind> termKindFromRawValue(std::string_view text) {
    return kindFromRawValue(allTermKinds, text);
}

std::string_view rawValue(CourseworkKind kind) {
    switch (kind) {
        case CourseworkKind::assignment:
            return "assignment";
        case CourseworkKind::exam:
            return "exam";
        case CourseworkKind::reading:
            return "reading";
        case CourseworkKind::project:
            return "project";
    }
    return "assignment";
}

std::optional<CourseworkKind> courseworkKindFromRawValue(std::string_view text) {
    return kindFromRawValue(allCourseworkKinds, text);
}

Term::Term(std::string name, TermKind kind, std::int64_t startsOn, std::int64_t endsOn)
    : name(std::move(name)), termKind(rawValue(kind)), startsOn(startsOn), endsOn(endsOn) {}

TermKind Term::kind() const {
    return termKindFromRawValue(termKind).value_or(TermKind::semester);
}

Term Term::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    Term record;
    record.name = text(row, "name");
    record.termKind = text(row, "term_kind");
    record.startsOn = integer(row, "starts_on");
    record.endsOn = integer(row, "ends_on");
    record.isArchived = boolean(row, "is_archived");
    record.displayOrder = integer(row, "display_order");
    readEnvelope(row, record);
    return record;
}

ColumnValues Term::columnValues() const {
    return RowReading::columnsWithEnvelope(*this, {{"name", name},
                                                   {"term_kind", termKind},
                                                   {"starts_on", startsOn},
                                                   {"ends_on", endsOn},
                                                   {"is_archived", RowReading::flag(isArchived)},
                                                   {"display_order", displayOrder}});
}

Course Course::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    Course record;
    record.termId = text(row, "term_id");
    record.title = text(row, "title");
    record.code = optionalText(row, "code");
    record.instructor = optionalText(row, "instructor");
    record.colorHue = text(row, "color_hue");
    record.meetingPatternJSON = optionalText(row, "meeting_pattern_json");
    record.instructorPermissionAckAt = optionalInteger(row, "instructor_permission_ack_at");
    readEnvelope(row, record);
    return record;
}

ColumnValues Course::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(
        *this, {{"term_id", termId},
                {"title", title},
                {"code", value(code)},
                {"instructor", value(instructor)},
                {"color_hue", colorHue},
                {"meeting_pattern_json", value(meetingPatternJSON)},
                {"instructor_permission_ack_at", value(instructorPermissionAckAt)}});
}

ClassSession ClassSession::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    ClassSession record;
    record.courseId = text(row, "course_id");
    record.startsAtMs = integer(row, "starts_at_ms");
    record.endsAtMs = integer(row, "ends_at_ms");
    record.location = optionalText(row, "location");
    record.sessionIndex = integer(row, "session_index");
    record.isCanceled = boolean(row, "is_canceled");
    readEnvelope(row, record);
    return record;
}

ColumnValues ClassSession::columnValues() const {
    return RowReading::columnsWithEnvelope(*this, {{"course_id", courseId},
                                                   {"starts_at_ms", startsAtMs},
                                                   {"ends_at_ms", endsAtMs},
                                                   {"location", RowReading::value(location)},
                                                   {"session_index", sessionIndex},
                                                   {"is_canceled", RowReading::flag(isCanceled)}});
}

Coursework::Coursework(std::string courseId, std::string title, CourseworkKind kind)
    : courseId(std::move(courseId)), title(std::move(title)), kind(rawValue(kind)) {}

CourseworkKind Coursework::courseworkKind() const {
    return courseworkKindFromRawValue(kind).value_or(CourseworkKind::assignment);
}

Coursework Coursework::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    Coursework record;
    record.courseId = text(row, "course_id");
    record.title = text(row, "title");
    record.kind = text(row, "kind");
    record.dueAtMs = optionalInteger(row, "due_at_ms");
    record.completedAtMs = optionalInteger(row, "completed_at_ms");
    record.notes = optionalText(row, "notes");
    record.weight = optionalReal(row, "weight");
    readEnvelope(row, record);
    return record;
}

ColumnValues Coursework::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(*this, {{"course_id", courseId},
                                                   {"title", title},
                                                   {"kind", kind},
                                                   {"due_at_ms", value(dueAtMs)},
                                                   {"completed_at_ms", value(completedAtMs)},
                                                   {"notes", value(notes)},
                                                   {"weight", value(weight)}});
}

std::optional<MeetingPattern> MeetingPattern::decoded(const std::optional<std::string>& json) {
    if (!json)
        return std::nullopt;
    try {
        const auto object = nlohmann::json::parse(*json);
        if (!object.is_object())
            return std::nullopt;
        const auto& weekdays = object.at("weekdays");
        if (!weekdays.is_array())
            return std::nullopt;
        MeetingPattern pattern;
        for (const auto& day : weekdays)
            pattern.weekdays.insert(day.get<std::int64_t>());
        pattern.startMinuteOfDay = object.at("startMinuteOfDay").get<std::int64_t>();
        pattern.endMinuteOfDay = object.at("endMinuteOfDay").get<std::int64_t>();
        pattern.timeZoneIdentifier = object.at("timeZoneIdentifier").get<std::string>();
        if (const auto location = object.find("location");
            location != object.end() && !location->is_null())
            pattern.location = location->get<std::string>();
        return pattern;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> MeetingPattern::encodedJSON() const {
    // nlohmann's object keeps its members sorted by name, the order the stored form has.
    nlohmann::json object = {{"weekdays", weekdays},
                             {"startMinuteOfDay", startMinuteOfDay},
                             {"endMinuteOfDay", endMinuteOfDay},
                             {"timeZoneIdentifier", timeZoneIdentifier}};
    if (location)
        object["location"] = *location;
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace TembraCore
