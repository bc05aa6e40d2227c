#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

class PersonRepository;
struct Transcription;

// Finds who took part in recordings from the stored participations: a participation counts when
// it names the recording, or shares its source calendar event or its iCalendar UID. Only live,
// unmerged persons of the repository's user are listed, each once per recording.
struct MeetingAttendeeResolver {
    std::shared_ptr<PersonRepository> persons;

    // The attendees of one recording in one read on the persons' pool; failures are thrown as
    // TembraDatabaseError.
    std::vector<ResolvedAttendee> attendees(const Transcription& transcription) const;

    // Inside an open read: each given live recording that has attendees, mapped to them sorted by
    // label (the current locale's order, ignoring case), then by person id. Nothing is read for an
    // empty list; more ids than SQLite's bound-parameter limit fail with its error.
    static std::map<std::string, std::vector<ResolvedAttendee>> attendeesByTranscription(
        SQLite::Connection& db, const std::vector<std::string>& transcriptionIds,
        const std::string& userSub);

    // The display name trimmed of white space; else the first non-empty piece of the address
    // split at "@"; else "".
    static std::string attendeeLabel(const std::optional<std::string>& displayName,
                                     const std::optional<std::string>& email);
};

// How many other people took part, and who when it was exactly one.
struct ConfirmedOneToOne {
    std::optional<std::int64_t> otherAttendeeCount;  // absent for an empty attendee list
    std::optional<std::string> otherAttendeeName;    // the one other attendee's non-empty label

    ConfirmedOneToOne() = default;
    explicit ConfirmedOneToOne(const std::vector<ResolvedAttendee>& attendees);

    bool operator==(const ConfirmedOneToOne&) const = default;
};

}  // namespace TembraCore
