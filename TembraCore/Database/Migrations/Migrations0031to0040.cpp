#include <string_view>
#include <utility>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationSupport.h"
#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

using MigrationSupport::executeAll;

void M0031_ScheduledReminderIdentifierUnique::apply(SQLite::Connection& db) {
    // Emptied again so that no old duplicate can block the unique index.
    executeAll(db,
               {
                   "DELETE FROM scheduled_reminders;",
                   "CREATE UNIQUE INDEX IF NOT EXISTS ux_scheduled_reminders_identifier_live ON "
                   "scheduled_reminders(user_sub, identifier) WHERE deleted_at IS NULL;",
               });
}

void M0032_ActionItemDeletedSource::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE action_items ADD COLUMN deleted_source TEXT;");
}

void M0033_NoteDeletedSource::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE notes ADD COLUMN deleted_source TEXT;");
}

void M0034_CalendarHueRename::apply(SQLite::Connection& db) {
    constexpr std::pair<std::string_view, std::string_view> renames[] = {
        {"slate", "graphite"}, {"clay", "rust"},   {"gold", "amber"},
        {"mauve", "plum"},     {"fern", "indigo"},
    };
    for (const auto& [retired, current] : renames) {
        const SQLite::Arguments arguments{std::string(current), std::string(retired)};
        db.execute("UPDATE courses SET color_hue = ? WHERE color_hue = ?", arguments);
        db.execute("UPDATE notebooks SET color_hue = ? WHERE color_hue = ?", arguments);
        db.execute("UPDATE connected_accounts SET hue_override = ? WHERE hue_override = ?",
                   arguments);
    }
}

void M0035_ActionItemOwedTo::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE action_items ADD COLUMN owed_to_person_id TEXT;");
}

void M0036_ActionItemPhraseRetired::apply(SQLite::Connection& db) {
    db.execute(
        "UPDATE action_items SET due_date_text = NULL WHERE summary_id IS NOT NULL AND "
        "due_date_ms IS NULL AND due_date_text IS NOT NULL");
}

void M0037_TranscriptionDeletedSource::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE transcriptions ADD COLUMN deleted_source TEXT;");
}

void M0038_LocalIdentitySubIsAccountId::apply(SQLite::Connection& db) {
    db.execute(
        "DELETE FROM account_identities WHERE provider = 'local' AND provider_sub <> account_id "
        "AND EXISTS ( SELECT 1 FROM account_identities AS correct WHERE correct.provider = "
        "'local' AND correct.account_id = account_identities.account_id AND "
        "correct.provider_sub = correct.account_id );");
    // An account with several local identities and none keyed by its id would have them all
    // re-keyed to the same primary key, and the global file would then fail to open on every
    // launch. Keep one: the identity of the account's primary subject, else the newest, ties to
    // the greatest subject.
    db.execute(
        "DELETE FROM account_identities WHERE rowid IN ( SELECT rowid FROM ( SELECT i.rowid AS "
        "rowid, ROW_NUMBER() OVER ( PARTITION BY i.account_id ORDER BY (i.provider_sub = "
        "a.primary_user_sub) DESC, i.added_at DESC, i.provider_sub DESC ) AS rn FROM "
        "account_identities AS i LEFT JOIN accounts AS a ON a.account_id = i.account_id WHERE "
        "i.provider = 'local' AND i.provider_sub <> i.account_id ) WHERE rn > 1 );");
    db.execute(
        "UPDATE account_identities SET provider_sub = account_id WHERE provider = 'local' AND "
        "provider_sub <> account_id;");
    db.execute(
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_account_identities_local_account ON "
        "account_identities(account_id) WHERE provider = 'local';");
}

void M0039_TranscriptionImportOrigin::apply(SQLite::Connection& db) {
    executeAll(db, {
                       "ALTER TABLE transcriptions ADD COLUMN origin TEXT;",
                       "ALTER TABLE transcriptions ADD COLUMN import_source TEXT;",
                       "ALTER TABLE transcriptions ADD COLUMN import_fingerprint TEXT;",
                       "CREATE INDEX ix_transcriptions_import_fingerprint ON "
                       "transcriptions(import_fingerprint) WHERE import_fingerprint IS NOT NULL "
                       "AND deleted_at IS NULL;",
                   });
}

void M0040_SyncZoneLineage::apply(SQLite::Connection& db) {
    db.execute("ALTER TABLE sync_zone_state ADD COLUMN zone_lineage TEXT;");
}

}  // namespace TembraCore
