#include "TembraCore/Models/SummaryRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

Summary Summary::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    Summary record;
    record.transcriptionId = optionalText(row, "transcription_id");
    record.model = optionalText(row, "model");
    record.bodyJson = optionalText(row, "body_json");
    record.status = text(row, "status");
    record.promptTokens = optionalInteger(row, "prompt_tokens");
    record.completionTokens = optionalInteger(row, "completion_tokens");
    record.costUsd = optionalReal(row, "cost_usd");
    record.redactionCount = optionalInteger(row, "redaction_count");
    record.generationMode = optionalText(row, "generation_mode");
    record.generationAttempt = optionalInteger(row, "generation_attempt");
    record.generatedAtMs = optionalInteger(row, "generated_at_ms");
    readEnvelope(row, record);
    return record;
}

ColumnValues Summary::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(*this, {{"transcription_id", value(transcriptionId)},
                                                   {"model", value(model)},
                                                   {"body_json", value(bodyJson)},
                                                   {"status", status},
                                                   {"prompt_tokens", value(promptTokens)},
                                                   {"completion_tokens", value(completionTokens)},
                                                   {"cost_usd", value(costUsd)},
                                                   {"redaction_count", value(redactionCount)},
                                                   {"generation_mode", value(generationMode)},
                                                   {"generation_attempt", value(generationAttempt)},
                                                   {"generated_at_ms", value(generatedAtMs)}});
}

ActionItem ActionItem::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    ActionItem record;
    record.summaryId = optionalText(row, "summary_id");
    record.transcriptionId = optionalText(row, "transcription_id");
    record.description = optionalText(row, "description");
    record.assigneeType = optionalText(row, "assignee_type");
    record.assigneeName = optionalText(row, "assignee_name");
    record.dueDateMs = optionalInteger(row, "due_date_ms");
    record.dueDateText = optionalText(row, "due_date_text");
    record.completedAtMs = optionalInteger(row, "completed_at_ms");
    record.displayOrder = optionalInteger(row, "display_order");
    record.personId = optionalText(row, "person_id");
    record.userModifiedAtMs = optionalInteger(row, "user_modified_at_ms");
    record.deletedSource = optionalText(row, "deleted_source");
    record.owedToPersonId = optionalText(row, "owed_to_person_id");
    readEnvelope(row, record);
    return record;
}

ColumnValues ActionItem::columnValues() const {
    using RowReading::value;
    return RowReading::columnsWithEnvelope(*this, {{"summary_id", value(summaryId)},
                                                   {"transcription_id", value(transcriptionId)},
                                                   {"description", value(description)},
                                                   {"assignee_type", value(assigneeType)},
                                                   {"assignee_name", value(assigneeName)},
                                                   {"due_date_ms", value(dueDateMs)},
                                                   {"due_date_text", value(dueDateText)},
                                                   {"completed_at_ms", value(completedAtMs)},
                                                   {"display_order", value(displayOrder)},
                                                   {"person_id", value(personId)},
                                                   {"user_modified_at_ms", value(userModifiedAtMs)},
                                                   {"deleted_source", value(deletedSource)},
                                                   {"owed_to_person_id", value(owedToPersonId)}});
}

ActionItemPref ActionItemPref::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    ActionItemPref record;
    record.icalUid = text(row, "ical_uid");
    record.suppressExtraction = boolean(row, "suppress_extraction");
    readEnvelope(row, record);
    return record;
}

ColumnValues ActionItemPref::columnValues() const {
    return RowReading::columnsWithEnvelope(
        *this,
        {{"ical_uid", icalUid}, {"suppress_extraction", RowReading::flag(suppressExtraction)}});
}

SummaryMeetingConsent SummaryMeetingConsent::fromRow(const SQLite::Row& row) {
    return {RowReading::text(row, "transcription_id"), RowReading::integer(row, "granted_at_ms")};
}

ColumnValues SummaryMeetingConsent::columnValues() const {
    return {{"transcription_id", transcriptionId}, {"granted_at_ms", grantedAtMs}};
}

}  // namespace TembraCore
