#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One generation of a recording's summary. `status` is "pending", "generating", "completed" or
// "failed"; the table's check refuses any other text, the record does not.
struct Summary : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "summaries";

    std::optional<std::string> transcriptionId;
    std::optional<std::string> model;
    std::optional<std::string> bodyJson;
    std::string status;
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<double> costUsd;
    std::optional<std::int64_t> redactionCount;
    std::optional<std::string> generationMode;
    std::optional<std::int64_t> generationAttempt;
    std::optional<std::int64_t> generatedAtMs;

    Summary() = default;
    Summary(std::optional<std::string> transcriptionId, std::string status)
        : transcriptionId(std::move(transcriptionId)), status(std::move(status)) {}

    static Summary fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// One task, extracted from a summary or entered by the user.
struct ActionItem : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "action_items";

    std::optional<std::string> summaryId;
    std::optional<std::string> transcriptionId;
    std::optional<std::string> description;
    std::optional<std::string> assigneeType;
    std::optional<std::string> assigneeName;
    std::optional<std::int64_t> dueDateMs;
    std::optional<std::string> dueDateText;
    std::optional<std::int64_t> completedAtMs;
    std::optional<std::int64_t> displayOrder;
    std::optional<std::string> personId;
    std::optional<std::int64_t> userModifiedAtMs;
    std::optional<std::string> deletedSource;
    std::optional<std::string> owedToPersonId;

    ActionItem() = default;
    explicit ActionItem(std::optional<std::string> description)
        : description(std::move(description)) {}

    static ActionItem fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;
};

// Turns action-item extraction off for every recording of one calendar event (or series).
struct ActionItemPref : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "action_item_prefs";

    std::string icalUid;
    bool suppressExtraction = true;

    ActionItemPref() = default;
    ActionItemPref(std::string icalUid, bool suppressExtraction)
        : icalUid(std::move(icalUid)), suppressExtraction(suppressExtraction) {}

    static ActionItemPref fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const ActionItemPref&) const = default;
};

// The user's consent to have one recording's transcript summarised; the row exists while it
// stands.
struct SummaryMeetingConsent {
    static constexpr std::string_view databaseTableName = "summary_meeting_consent";
    static constexpr std::string_view primaryKeyColumn = "transcription_id";

    std::string transcriptionId;
    std::int64_t grantedAtMs = 0;

    static SummaryMeetingConsent fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const SummaryMeetingConsent&) const = default;
};

static_assert(UserOwnedRecord<Summary>);
static_assert(UserOwnedRecord<ActionItem>);
static_assert(UserOwnedRecord<ActionItemPref>);
static_assert(ConfigRecord<SummaryMeetingConsent>);

}  // namespace TembraCore
