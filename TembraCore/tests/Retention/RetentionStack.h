#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Retention/RetentionSettings.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"

namespace TembraCore::Testing {

// An account file with the stores the retention passes work on, and writers for the rows they
// look at. Rows are written through their repositories; only the times the passes compare are
// set afterwards, as if the rows had been written or deleted then.
struct RetentionStack {
    static constexpr std::int64_t nowMs = 1'700'000'000'000;
    static constexpr std::int64_t dayMs = 86'400'000;

    AccountFile account;
    std::shared_ptr<TranscriptionRepository> transcriptions =
        account.synced<TranscriptionRepository>();
    std::shared_ptr<TranscriptSegmentRepository> segments =
        account.synced<TranscriptSegmentRepository>();
    std::shared_ptr<SummaryRepository> summaries = account.synced<SummaryRepository>();
    std::shared_ptr<ActionItemRepository> actionItems = account.synced<ActionItemRepository>();
    std::shared_ptr<NoteRepository> notes = account.synced<NoteRepository>();
    std::shared_ptr<AccountStateRepository> state = account.synced<AccountStateRepository>();
    RetentionSettings settings{state};
    std::filesystem::path attachments =
        account.manager->notesAttachmentsDirectory(account.identity);

    // A finished recording that ended at `endedAtMs` (never ended: created at `createdAtMs`).
    std::string recording(std::optional<std::int64_t> endedAtMs, std::int64_t createdAtMs = nowMs) {
        Transcription value;
        value.state = "completed";
        value.endedAtMs = endedAtMs;
        const auto id = transcriptions->insert(value).id;
        account.execute("UPDATE transcriptions SET created_at = ? WHERE id = ?", {createdAtMs, id});
        return id;
    }

    void segment(const std::string& recordingId, const std::string& text) {
        segments->insert(TranscriptSegment(recordingId, text));
    }

    void summary(const std::string& recordingId) {
        summaries->insert(Summary(recordingId, "completed"));
    }

    std::string actionItem(std::optional<std::string> recordingId) {
        ActionItem value(std::string("follow up"));
        value.transcriptionId = std::move(recordingId);
        return actionItems->insert(value).id;
    }

    std::string note(const std::string& title) {
        return notes->createNote("notebook-1", title, "body").id;
    }

    // Marks a row deleted at `deletedAtMs` for `source` (nothing: no source). A note goes to the
    // trash through its repository first, so its search entry leaves as it does for the user.
    void trash(const std::string& table, const std::string& id, std::int64_t deletedAtMs,
               std::optional<std::string> source = std::string("user")) {
        if (table == "notes")
            notes->deleteNote(id);
        account.execute(
            "UPDATE " + table + " SET deleted_at = ?, deleted_source = ? WHERE id = ?",
            {deletedAtMs, source ? SQLite::Value(*source) : SQLite::Value(nullptr), id});
    }

    bool exists(const std::string& table, const std::string& id) {
        return account.count("SELECT COUNT(*) FROM " + table + " WHERE id = ?", {id}) == 1;
    }

    bool live(const std::string& table, const std::string& id) {
        return account.count(
                   "SELECT COUNT(*) FROM " + table + " WHERE id = ? AND deleted_at IS NULL",
                   {id}) == 1;
    }

    // Makes every change of the chosen rows of a table fail.
    void failChangesOf(const std::string& table, const std::string& when,
                       const std::string& condition) {
        account.execute("CREATE TRIGGER fail_" + table + "_" + when + " BEFORE " + when + " ON " +
                        table + " WHEN " + condition +
                        " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    }
};

}  // namespace TembraCore::Testing
