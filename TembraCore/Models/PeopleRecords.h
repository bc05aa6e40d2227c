#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One person known to the account, identified by the canonical form of their address. A merged
// row stays and points at the person it was merged into.
struct Person : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "persons";

    std::optional<std::string> canonicalEmail;
    std::int64_t canonicalizationVersion = 0;
    std::optional<std::string> rawEmail;
    std::optional<std::string> displayName;
    std::int64_t meetingCount = 0;
    std::optional<std::string> mergedIntoPersonId;
    std::optional<std::int64_t> firstSeenAtMs;
    std::optional<std::int64_t> lastSeenAtMs;

    static Person make(std::optional<std::string> canonicalEmail,
                       std::int64_t canonicalizationVersion);

    static Person fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const Person&) const = default;
};

// One person's part in one meeting, with a snapshot of the event and the attendee's flags as the
// calendar last reported them.
struct PersonParticipation : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "person_participations";

    std::string personId;
    std::optional<std::string> sourceEventId;
    std::optional<std::string> icalUid;
    std::optional<std::string> sourceSub;
    std::optional<std::string> eventSnapshotTitle;
    std::optional<std::int64_t> eventSnapshotStartMs;
    std::optional<std::string> transcriptionId;
    bool isOrganizer = false;
    bool isSelf = false;
    bool isOptional = false;
    std::optional<std::string> responseStatus;
    std::optional<std::string> participationRole;

    static PersonParticipation make(std::string personId);

    static PersonParticipation fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const PersonParticipation&) const = default;
};

static_assert(UserOwnedRecord<Person> && UserOwnedRecord<PersonParticipation>);

}  // namespace TembraCore
