#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

namespace TembraCore {
namespace {

using Testing::applyStepsBefore;
using Testing::EnvelopeRow;
using Testing::insertEnvelopeRow;
using Testing::openPool;
using Testing::TemporaryFolder;
using Names = std::set<std::string>;

// ---- Expected schema, written out table by table ----

const std::vector<std::string> envelopeTables = {"transcriptions",
                                                 "transcript_segments",
                                                 "summaries",
                                                 "action_items",
                                                 "persons",
                                                 "person_participations",
                                                 "wiki_entries",
                                                 "reminder_preferences",
                                                 "event_reminder_overrides",
                                                 "event_reminder_lead_times",
                                                 "scheduled_reminders",
                                                 "account_state",
                                                 "terms",
                                                 "courses",
                                                 "class_sessions",
                                                 "coursework",
                                                 "notebooks",
                                                 "notes",
                                                 "note_links",
                                                 "note_attachments",
                                                 "speaker_attributions",
                                                 "action_item_prefs"};

const Names configTables = {"calendar_events",
                            "connected_accounts",
                            "prep_briefs",
                            "event_description_overviews",
                            "daily_briefs",
                            "tags",
                            "tag_subjects",
                            "consent_policies",
                            "consent_audit",
                            "sync_queue",
                            "sync_cursors",
                            "auth_sessions",
                            "authorization_audit_log",
                            "calendar_sync_state"};

const Names ftsTables = {"segment_fts", "notes_fts", "summary_fts"};

Names expectedTables(DatabaseTier tier) {
    switch (tier) {
        case DatabaseTier::global:
            return {"known_accounts",         "app_prefs", "local_credentials",
                    "murmora_download_state", "accounts",  "account_identities"};
        case DatabaseTier::source:
            return configTables;
        case DatabaseTier::account: {
            Names names = configTables;
            names.insert(envelopeTables.begin(), envelopeTables.end());
            names.insert(ftsTables.begin(), ftsTables.end());
            names.insert({"known_speakers", "summary_meeting_consent",
                          "note_attachment_local_state", "calendar_backfill_coverage",
                          "sync_zone_state"});
            return names;
        }
    }
    return {};
}

Names expectedIndexes(DatabaseTier tier) {
    switch (tier) {
        case DatabaseTier::global:
            return {"ux_known_accounts_local_email", "ux_accounts_primary_sub",
                    "ix_account_identities_email", "ix_account_identities_account",
                    "ux_account_identities_local_account"};
        case DatabaseTier::source:
            return {"ix_calendar_events_start", "ix_calendar_events_icaluid", "ix_sync_queue_order",
                    "ux_calendar_events_source", "ux_consent_policies_scope"};
        case DatabaseTier::account: {
            Names names = {"ix_summaries_spend_day",
                           "ux_persons_dedup",
                           "ux_account_state_key",
                           "ix_calendar_events_start",
                           "ix_calendar_events_icaluid",
                           "ix_sync_queue_order",
                           "ix_courses_term",
                           "ix_sessions_course",
                           "ix_sessions_starts",
                           "ix_coursework_course",
                           "ix_coursework_due",
                           "ix_notes_notebook",
                           "ix_notes_edited",
                           "ix_note_links_source",
                           "ix_note_links_target",
                           "ix_note_attachments_note",
                           "ix_summaries_transcription",
                           "ix_action_items_transcription",
                           "ix_action_items_trash",
                           "ix_person_participations_person",
                           "ix_person_participations_source_event",
                           "ix_transcriptions_source_event",
                           "ix_event_reminder_lead_times_override",
                           "ix_consent_audit_created",
                           "ix_tag_subjects_subject",
                           "ix_tags_parent",
                           "ix_transcriptions_retention_ended",
                           "ix_transcriptions_retention_created",
                           "ux_event_reminder_overrides_event",
                           "ux_calendar_events_source",
                           "ix_sync_queue_row",
                           "ix_authorization_audit_created",
                           "ix_auth_sessions_created",
                           "ix_person_participations_transcription",
                           "ix_person_participations_ical",
                           "ux_speaker_attributions_key",
                           "ix_known_speakers_person",
                           "ix_action_items_live_created",
                           "ix_action_items_open_created",
                           "ix_action_items_completed_page",
                           "ux_action_item_prefs_ical",
                           "ix_tag_subjects_tag",
                           "ix_calendar_backfill_coverage_source",
                           "ix_action_items_completed_owner_page",
                           "ix_sessions_course_starts",
                           "ix_transcript_segments_transcription_seq",
                           "ix_transcriptions_state_recording",
                           "ix_calendar_events_source_event",
                           "ux_scheduled_reminders_identifier_live",
                           "ix_transcriptions_import_fingerprint",
                           "ix_transcriptions_meeting_start",
                           "ix_transcript_segments_recording",
                           "ix_summaries_spend_window",
                           "ix_transcriptions_ical",
                           "ux_consent_policies_scope"};
            for (const auto& table : envelopeTables) {
                names.insert("ix_" + table + "_user_updated");
                names.insert("ix_" + table + "_live");
            }
            return names;
        }
    }
    return {};
}

const std::vector<std::string> envelope = {"id",         "user_sub",       "origin_device_id",
                                           "created_at", "updated_at",     "deleted_at",
                                           "version",    "schema_version", "role"};

std::vector<std::string> withEnvelope(std::vector<std::string> own,
                                      const std::vector<std::string>& added = {}) {
    own.insert(own.end(), envelope.begin(), envelope.end());
    own.insert(own.end(), added.begin(), added.end());
    return own;
}

// ---- Reading a migrated file ----

struct MigratedFile {
    explicit MigratedFile(DatabaseTier tier) : tier(tier), pool(openPool(file(), tier)) {}

    std::filesystem::path file() const { return folder.path() / "file.sqlite"; }

    void finish() { migrate(tier, *pool); }

    template <class Body>
    auto read(Body&& body) {
        return pool->read(std::forward<Body>(body));
    }
    template <class Body>
    void write(Body&& body) {
        pool->write(std::forward<Body>(body));
    }

    Names objectNames(std::string_view type) {
        return read([&](SQLite::Connection& c) {
            Names names;
            for (const auto& row : c.fetchAll(
                     "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'",
                     {std::string(type)})) {
                names.insert(row.text("name"));
            }
            return names;
        });
    }

    std::vector<std::string> columns(const std::string& table) {
        return read([&](SQLite::Connection& c) {
            std::vector<std::string> names;
            for (const auto& row :
                 c.fetchAll("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table})) {
                names.push_back(row.text("name"));
            }
            return names;
        });
    }

    DatabaseTier tier;
    TemporaryFolder folder;
    std::shared_ptr<SQLite::Pool> pool;
};

// The tables a schema declares: FTS5 keeps its index in shadow tables named after the table.
Names declaredTables(MigratedFile& file) {
    Names names;
    for (const auto& name : file.objectNames("table")) {
        const bool shadow = std::any_of(ftsTables.begin(), ftsTables.end(), [&](const auto& fts) {
            return name.starts_with(fts + "_");
        });
        if (!shadow && name != SQLite::migrationLogTable) {
            names.insert(name);
        }
    }
    return names;
}

TEST(SchemaMigrationsTest, EachTierHoldsExactlyItsTablesAndIndexes) {
    for (const auto tier : {DatabaseTier::global, DatabaseTier::account, DatabaseTier::source}) {
        SCOPED_TRACE(std::string(rawValue(tier)));
        MigratedFile file(tier);
        file.finish();
        EXPECT_EQ(declaredTables(file), expectedTables(tier));
        EXPECT_EQ(file.objectNames("index"), expectedIndexes(tier));
        EXPECT_TRUE(file.objectNames("view").empty());
        EXPECT_TRUE(file.objectNames("trigger").empty());
        const auto fts = file.read([](SQLite::Connection& c) {
            Names names;
            for (const auto& row : c.fetchAll(
                     "SELECT name FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE % USING "
                     "fts5%'")) {
                names.insert(row.text("name"));
            }
            return names;
        });
        EXPECT_EQ(fts, tier == DatabaseTier::account ? ftsTables : Names{});
    }
}

TEST(SchemaMigrationsTest, ColumnsStandInCreationOrderWithLaterAdditionsAtTheEnd) {
    struct Case {
        DatabaseTier tier;
        std::string table;
        std::vector<std::string> columns;
    };
    const std::vector<std::string> connectedAccounts = {"source_sub",   "email",  "scopes",
                                                        "sync_enabled", "status", "last_sync_at_ms",
                                                        "created_at_ms"};
    auto connectedAccountsLater = connectedAccounts;
    connectedAccountsLater.insert(
        connectedAccountsLater.end(),
        {"visibility", "hue_override", "provider", "needs_reconsent", "default_reminders_json"});
    const Case cases[] = {
        {DatabaseTier::account, "transcriptions",
         withEnvelope(
             {"source_sub", "source_event_id", "event_snapshot_title", "event_snapshot_start_ms",
              "event_snapshot_organizer_email", "calendar_event_id", "started_at_ms", "ended_at_ms",
              "state", "model_id", "language", "duration_seconds", "capture_mode"},
             {"class_session_id", "ical_uid", "deleted_source", "origin", "import_source",
              "import_fingerprint"})},
        {DatabaseTier::account, "transcript_segments",
         withEnvelope({"transcription_id", "start_ms", "end_ms", "start_wall_ms", "end_wall_ms",
                       "speaker", "text", "sequence", "confidence", "is_final"},
                      {"sub_speaker_id"})},
        {DatabaseTier::account, "action_items",
         withEnvelope(
             {"summary_id", "transcription_id", "description", "assignee_type", "assignee_name",
              "due_date_ms", "due_date_text", "completed_at_ms", "display_order", "person_id"},
             {"user_modified_at_ms", "deleted_source", "owed_to_person_id"})},
        {DatabaseTier::account, "notes",
         withEnvelope({"notebook_id", "title", "body_markdown", "is_pinned", "is_favorite",
                       "snippet", "edited_at_ms"},
                      {"deleted_source"})},
        {DatabaseTier::account, "coursework",
         withEnvelope(
             {"course_id", "title", "kind", "due_at_ms", "completed_at_ms", "notes", "weight"})},
        {DatabaseTier::account, "speaker_attributions",
         withEnvelope({"transcription_id", "sub_speaker_id", "person_id"})},
        {DatabaseTier::account, "connected_accounts", connectedAccountsLater},
        {DatabaseTier::source, "connected_accounts", connectedAccounts},
        {DatabaseTier::account,
         "tags",
         {"id", "parent_tag_id", "name", "created_at_ms", "tint_index"}},
        {DatabaseTier::source, "tags", {"id", "parent_tag_id", "name", "created_at_ms"}},
        {DatabaseTier::account,
         "sync_zone_state",
         {"zone_name", "seeded_at_ms", "icloud_user_id", "bound_at_ms", "zone_lineage"}},
        {DatabaseTier::account,
         "sync_queue",
         {"id", "table_name", "row_id", "operation", "payload_json", "enqueued_at_ms", "attempts",
          "last_error"}},
        {DatabaseTier::global,
         "account_identities",
         {"provider", "provider_sub", "email", "email_verified", "account_id", "added_at"}},
        {DatabaseTier::global,
         "murmora_download_state",
         {"model_id", "status", "bytes_downloaded", "bytes_total", "expected_sha256",
          "computed_sha256", "retry_count", "last_error", "updated_at"}},
    };
    for (const auto tier : {DatabaseTier::global, DatabaseTier::account, DatabaseTier::source}) {
        MigratedFile file(tier);
        file.finish();
        for (const auto& c : cases) {
            if (c.tier != tier)
                continue;
            EXPECT_EQ(file.columns(c.table), c.columns) << rawValue(tier) << " " << c.table;
        }
    }
}

TEST(SchemaMigrationsTest, ConstraintsOfTheEnvelopeAndTheUniqueKeys) {
    MigratedFile file(DatabaseTier::account);
    file.finish();
    file.write([](SQLite::Connection& c) {
        c.execute(
            "INSERT INTO summaries (id, user_sub, origin_device_id, created_at, updated_at, "
            "schema_version, status) VALUES ('s1', 'u', 'd', 1, 1, 35, 'completed')");
        const auto row = c.fetchOne("SELECT version, role, deleted_at FROM summaries");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->integer("version"), 1);
        EXPECT_EQ(row->text("role"), "owner");
        EXPECT_TRUE(row->isNull("deleted_at"));
    });
    struct Refused {
        std::string name;
        std::string sql;
    };
    const Refused refused[] = {
        {"unknown summary status",
         "INSERT INTO summaries (id, user_sub, origin_device_id, created_at, updated_at, "
         "schema_version, status) VALUES ('s2', 'u', 'd', 1, 1, 35, 'done')"},
        {"second live state row for a key under another subject",
         "INSERT INTO account_state (id, user_sub, origin_device_id, created_at, updated_at, "
         "schema_version, key) VALUES ('k1', 'u1', 'd', 1, 1, 35, 'K'), "
         "('k2', 'u2', 'd', 1, 1, 35, 'K')"},
        {"second live unmerged person for an e-mail",
         "INSERT INTO persons (id, user_sub, origin_device_id, created_at, updated_at, "
         "schema_version, canonicalization_version, canonical_email) VALUES "
         "('p1', 'u1', 'd', 1, 1, 35, 1, 'a@x'), ('p2', 'u2', 'd', 1, 1, 35, 1, 'a@x')"},
        {"segment of a missing transcription",
         "INSERT INTO transcript_segments (id, user_sub, origin_device_id, created_at, "
         "updated_at, schema_version, transcription_id) VALUES ('g1', 'u', 'd', 1, 1, 35, 't0')"},
    };
    for (const auto& r : refused) {
        EXPECT_THROW(file.write([&](SQLite::Connection& c) { c.execute(r.sql); }), SQLite::Error)
            << r.name;
    }
    // A soft-deleted or merged person frees the e-mail for a new live one.
    file.write([](SQLite::Connection& c) {
        c.execute(
            "INSERT INTO persons (id, user_sub, origin_device_id, created_at, updated_at, "
            "schema_version, canonicalization_version, canonical_email, merged_into_person_id) "
            "VALUES ('p1', 'u1', 'd', 1, 1, 35, 1, 'a@x', 'p9'), "
            "('p2', 'u2', 'd', 1, 1, 35, 1, 'a@x', NULL)");
    });
}

TEST(SchemaMigrationsTest, FullTextTablesIgnoreDiacritics) {
    MigratedFile file(DatabaseTier::account);
    file.finish();
    file.write([](SQLite::Connection& c) {
        insertEnvelopeRow(c, "notes",
                          {.id = "n1",
                           .columns = {{"notebook_id", std::string("b1")},
                                       {"title", std::string("Café")},
                                       {"body_markdown", std::string("Crème brûlée")},
                                       {"edited_at_ms", std::int64_t{1}}}});
        c.execute(
            "INSERT INTO notes_fts(rowid, title, body_markdown) SELECT rowid, title, "
            "body_markdown FROM notes WHERE id = 'n1'");
    });
    for (const std::string query : {"cafe", "creme", "brulee", "café"}) {
        const auto found = file.read([&](SQLite::Connection& c) {
            return c.fetchText(
                "SELECT n.id FROM notes n JOIN notes_fts f ON f.rowid = n.rowid WHERE notes_fts "
                "MATCH ? AND n.deleted_at IS NULL",
                {query});
        });
        EXPECT_EQ(found, "n1") << query;
    }
}

// ---- Steps that change existing rows ----

std::optional<std::string> mergedInto(SQLite::Connection& c, const std::string& id) {
    return c.fetchText("SELECT merged_into_person_id FROM persons WHERE id = ?", {id});
}

TEST(SchemaMigrationsTest, AccountScopedDedupSettlesDuplicatePersonsInsteadOfFailing) {
    struct Person {
        std::string id;
        std::string userSub;
        std::int64_t updatedAt;
        std::int64_t version;
    };
    struct Case {
        std::string name;
        std::vector<Person> persons;
        std::string survivor;
    };
    const Case cases[] = {
        {"newest wins", {{"p-a", "u1", 200, 1}, {"p-b", "u2", 100, 5}}, "p-a"},
        {"same instant: higher version wins",
         {{"p-a", "u1", 100, 2}, {"p-b", "u2", 100, 1}},
         "p-a"},
        {"same instant and version: greater id wins",
         {{"p-a", "u1", 100, 1}, {"p-b", "u2", 100, 1}, {"p-c", "u3", 100, 1}},
         "p-c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MigratedFile file(DatabaseTier::account);
        applyStepsBefore(*file.pool, DatabaseTier::account, M0010_AccountScopedDedup::identifier);
        file.write([&](SQLite::Connection& db) {
            for (const auto& p : c.persons) {
                insertEnvelopeRow(db, "persons",
                                  {.id = p.id,
                                   .userSub = p.userSub,
                                   .updatedAt = p.updatedAt,
                                   .version = p.version,
                                   .columns = {{"canonical_email", std::string("a@x")},
                                               {"canonicalization_version", std::int64_t{1}}}});
            }
            // Never colliding: no e-mail, or already merged, or soft-deleted.
            for (const auto* id : {"q1", "q2"}) {
                insertEnvelopeRow(db, "persons",
                                  {.id = id,
                                   .userSub = id,
                                   .columns = {{"canonicalization_version", std::int64_t{1}}}});
            }
            insertEnvelopeRow(db, "persons",
                              {.id = "r1",
                               .userSub = "u9",
                               .updatedAt = 999,
                               .columns = {{"canonical_email", std::string("a@x")},
                                           {"canonicalization_version", std::int64_t{1}},
                                           {"merged_into_person_id", std::string("q1")}}});
        });
        file.finish();
        file.read([&](SQLite::Connection& db) {
            EXPECT_EQ(mergedInto(db, c.survivor), std::nullopt);
            for (const auto& p : c.persons) {
                if (p.id == c.survivor)
                    continue;
                EXPECT_EQ(mergedInto(db, p.id), c.survivor) << p.id;
                const auto row = db.fetchOne(
                    "SELECT version, updated_at, deleted_at FROM persons WHERE id = ?", {p.id});
                EXPECT_EQ(row->integer("version"), p.version + 1);
                EXPECT_GT(row->integer("updated_at"), p.updatedAt);
                EXPECT_TRUE(row->isNull("deleted_at"));
            }
            EXPECT_EQ(mergedInto(db, "q1"), std::nullopt);
            EXPECT_EQ(mergedInto(db, "q2"), std::nullopt);
            EXPECT_EQ(mergedInto(db, "r1"), "q1");
            EXPECT_EQ(db.fetchInteger("SELECT version FROM persons WHERE id = 'r1'"), 1);
        });
        EXPECT_EQ(Testing::appliedIdentifiers(*file.pool),
                  registeredMigrationIdentifiers(DatabaseTier::account));
    }
}

TEST(SchemaMigrationsTest, AccountScopedDedupRetiresDuplicateStateRows) {
    MigratedFile file(DatabaseTier::account);
    applyStepsBefore(*file.pool, DatabaseTier::account, M0010_AccountScopedDedup::identifier);
    file.write([](SQLite::Connection& db) {
        const auto state = [&](std::string id, std::string sub, std::string key,
                               std::int64_t updatedAt) {
            insertEnvelopeRow(db, "account_state",
                              {.id = std::move(id),
                               .userSub = std::move(sub),
                               .updatedAt = updatedAt,
                               .columns = {{"key", std::move(key)}}});
        };
        state("s-old", "u1", "K", 100);
        state("s-new", "u2", "K", 300);
        state("s-mid", "u3", "K", 200);
        state("s-other", "u1", "L", 100);
    });
    file.finish();
    file.read([](SQLite::Connection& db) {
        const auto live =
            db.fetchAll("SELECT id FROM account_state WHERE deleted_at IS NULL ORDER BY id");
        ASSERT_EQ(live.size(), 2u);
        EXPECT_EQ(live[0].text("id"), "s-new");
        EXPECT_EQ(live[1].text("id"), "s-other");
        for (const auto* id : {"s-old", "s-mid"}) {
            const auto row = db.fetchOne(
                "SELECT deleted_at, updated_at, version FROM account_state WHERE id = ?",
                {std::string(id)});
            EXPECT_EQ(row->integer("deleted_at"), row->integer("updated_at")) << id;
            EXPECT_EQ(row->integer("version"), 2) << id;
        }
    });
}

TEST(SchemaMigrationsTest, LocalIdentitiesAreKeyedByTheirAccount) {
    struct Identity {
        std::string sub;
        std::string accountId;
        std::int64_t addedAt;
        std::string email;
    };
    struct Case {
        std::string name;
        std::string primarySub;
        std::vector<Identity> identities;
        std::string keptEmail;
    };
    const Case cases[] = {
        {"the identity keyed by the account stays",
         "s0",
         {{"a1", "a1", 1, "keyed@x"}, {"x9", "a1", 2, "other@x"}},
         "keyed@x"},
        {"a single identity is re-keyed", "s0", {{"x9", "a1", 1, "only@x"}}, "only@x"},
        {"several unkeyed: the newest stays",
         "s0",
         {{"x1", "a1", 100, "old@x"}, {"x2", "a1", 300, "new@x"}, {"x3", "a1", 200, "mid@x"}},
         "new@x"},
        {"several unkeyed: the account's primary subject stays",
         "x1",
         {{"x1", "a1", 100, "primary@x"}, {"x2", "a1", 300, "new@x"}},
         "primary@x"},
        {"several unkeyed, same instant: the greatest subject stays",
         "s0",
         {{"x1", "a1", 100, "one@x"}, {"x2", "a1", 100, "two@x"}},
         "two@x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MigratedFile file(DatabaseTier::global);
        applyStepsBefore(*file.pool, DatabaseTier::global,
                         M0038_LocalIdentitySubIsAccountId::identifier);
        file.write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO accounts (account_id, primary_user_sub, created_at) VALUES ('a1', ?, "
                "1), ('b1', 'g-sub', 1)",
                {c.primarySub});
            for (const auto& i : c.identities) {
                db.execute(
                    "INSERT INTO account_identities (provider, provider_sub, email, account_id, "
                    "added_at) VALUES ('local', ?, ?, ?, ?)",
                    {i.sub, i.email, i.accountId, i.addedAt});
            }
            // Other providers and other accounts are left alone.
            db.execute(
                "INSERT INTO account_identities (provider, provider_sub, account_id, added_at) "
                "VALUES ('google', 'g-sub', 'a1', 1), ('local', 'b1', 'b1', 1)");
        });
        file.finish();
        const auto rows = file.read([](SQLite::Connection& db) {
            return db.fetchAll(
                "SELECT provider, provider_sub, account_id, email FROM account_identities ORDER "
                "BY provider, account_id");
        });
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].text("provider"), "google");
        EXPECT_EQ(rows[0].text("provider_sub"), "g-sub");
        EXPECT_EQ(rows[1].text("provider_sub"), "a1");
        EXPECT_EQ(rows[1].text("account_id"), "a1");
        EXPECT_EQ(rows[1].text("email"), c.keptEmail);
        EXPECT_EQ(rows[2].text("provider_sub"), "b1");
    }
}

TEST(SchemaMigrationsTest, AuditIndexesRetireDuplicateOverridesAndEvents) {
    MigratedFile file(DatabaseTier::account);
    applyStepsBefore(*file.pool, DatabaseTier::account, M0011_AuditIndexes::identifier);
    file.write([](SQLite::Connection& db) {
        const auto override = [&](std::string id, std::string event, std::int64_t updatedAt,
                                  std::int64_t version) {
            insertEnvelopeRow(db, "event_reminder_overrides",
                              {.id = std::move(id),
                               .updatedAt = updatedAt,
                               .version = version,
                               .columns = {{"calendar_event_id", std::move(event)}}});
        };
        override("o1", "e1", 100, 3);  // same instant, higher version: stays
        override("o2", "e1", 100, 2);
        override("o3", "e2", 100, 1);
        override("o4", "e2", 100, 1);  // same instant and version, greater id: stays
        override("o5", "e3", 50, 1);   // alone: stays
        db.execute(
            "INSERT INTO calendar_events (id, source_sub, source_event_id, updated_at_ms, "
            "created_at_ms) VALUES ('c1', 'src', 'ev', 10, 1), ('c2', 'src', 'ev', NULL, 20), "
            "('c3', NULL, 'ev', 1, 1), ('c4', NULL, 'ev', 1, 1)");
    });
    file.finish();
    file.read([](SQLite::Connection& db) {
        const auto live = db.fetchAll(
            "SELECT id FROM event_reminder_overrides WHERE deleted_at IS NULL ORDER BY id");
        std::vector<std::string> ids;
        for (const auto& row : live)
            ids.push_back(row.text("id"));
        EXPECT_EQ(ids, (std::vector<std::string>{"o1", "o4", "o5"}));
        const auto events = db.fetchAll("SELECT id FROM calendar_events ORDER BY id");
        ids.clear();
        for (const auto& row : events)
            ids.push_back(row.text("id"));
        EXPECT_EQ(ids, (std::vector<std::string>{"c2", "c3", "c4"}));
    });
}

TEST(SchemaMigrationsTest, SourceFileDropsDuplicateEventsAndForgetsSyncTokens) {
    MigratedFile file(DatabaseTier::source);
    applyStepsBefore(*file.pool, DatabaseTier::source, M0012_SourceCalendarDedup::identifier);
    file.write([](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO calendar_events (id, source_sub, source_event_id, updated_at_ms) VALUES "
            "('c1', 'src', 'ev', 5), ('c2', 'src', 'ev', 5)");
        db.execute(
            "INSERT INTO calendar_sync_state (source_sub, sync_token, last_full_sync_at_ms) "
            "VALUES ('src', 'token', 42)");
    });
    file.finish();
    file.read([](SQLite::Connection& db) {
        // Same instant: the later row (greater rowid) stays.
        EXPECT_EQ(db.fetchText("SELECT group_concat(id) FROM calendar_events"), "c2");
        const auto state = db.fetchOne(
            "SELECT sync_token, last_full_sync_at_ms FROM "
            "calendar_sync_state");
        EXPECT_TRUE(state->isNull("sync_token"));
        EXPECT_EQ(state->integer("last_full_sync_at_ms"), 42);
    });
}

TEST(SchemaMigrationsTest, RecordingsTakeTheCalendarIdentityOfTheirEvent) {
    MigratedFile file(DatabaseTier::account);
    applyStepsBefore(*file.pool, DatabaseTier::account, M0016_TranscriptionIcalUid::identifier);
    file.write([](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO calendar_events (id, source_sub, source_event_id, ical_uid) VALUES "
            "('c1', 'src-a', 'ev1', 'uid-a'), ('c2', 'src-b', 'ev2', 'uid-b')");
        const auto recording = [&](std::string id, SQLite::Value sourceSub, std::string event) {
            insertEnvelopeRow(db, "transcriptions",
                              {.id = std::move(id),
                               .columns = {{"source_sub", std::move(sourceSub)},
                                           {"source_event_id", std::move(event)}}});
        };
        recording("t-any-source", nullptr, "ev1");
        recording("t-same-source", std::string("src-b"), "ev2");
        recording("t-other-source", std::string("src-a"), "ev2");
        recording("t-no-event", nullptr, "ev9");
    });
    file.finish();
    file.read([](SQLite::Connection& db) {
        struct Expected {
            std::string id;
            std::optional<std::string> icalUid;
            std::int64_t version;
        };
        const Expected expected[] = {{"t-any-source", "uid-a", 2},
                                     {"t-same-source", "uid-b", 2},
                                     {"t-other-source", std::nullopt, 1},
                                     {"t-no-event", std::nullopt, 1}};
        for (const auto& e : expected) {
            const auto row =
                db.fetchOne("SELECT ical_uid, version FROM transcriptions WHERE id = ?", {e.id});
            EXPECT_EQ(row->optionalText("ical_uid"), e.icalUid) << e.id;
            EXPECT_EQ(row->integer("version"), e.version) << e.id;
        }
    });
}

TEST(SchemaMigrationsTest, LaterDataStepsOnExistingRows) {
    MigratedFile file(DatabaseTier::account);
    applyStepsBefore(*file.pool, DatabaseTier::account, M0021_SummaryFTS::identifier);
    file.write([](SQLite::Connection& db) {
        const auto summary = [&](std::string id, std::string status, SQLite::Value transcription) {
            insertEnvelopeRow(
                db, "summaries",
                {.id = std::move(id),
                 .columns = {
                     {"status", std::move(status)},
                     {"transcription_id", std::move(transcription)},
                     {"body_json",
                      std::string(R"({"summary":"quarterly budget","model":"hidden",)"
                                  R"("sections":[{"heading":"Roadmap","bullets":[)"
                                  R"({"text":"hire designer","children":["portfolio"]}]}]})")}}});
        };
        summary("s-done", "completed", std::string("t1"));
        summary("s-failed", "failed", std::string("t1"));
        summary("s-orphan", "completed", nullptr);
        insertEnvelopeRow(db, "courses",
                          {.id = "k1",
                           .columns = {{"term_id", std::string("x")},
                                       {"title", std::string("Bio")},
                                       {"color_hue", std::string("fern")}}});
        insertEnvelopeRow(db, "courses",
                          {.id = "k2",
                           .columns = {{"term_id", std::string("x")},
                                       {"title", std::string("Art")},
                                       {"color_hue", std::string("teal")}}});
        const auto item = [&](std::string id, SQLite::Value summaryId, SQLite::Value due) {
            insertEnvelopeRow(db, "action_items",
                              {.id = std::move(id),
                               .columns = {{"summary_id", std::move(summaryId)},
                                           {"due_date_ms", std::move(due)},
                                           {"due_date_text", std::string("next week")}}});
        };
        item("i-extracted", std::string("s-done"), nullptr);
        item("i-dated", std::string("s-done"), std::int64_t{5});
        item("i-manual", nullptr, nullptr);
    });
    file.finish();
    file.read([](SQLite::Connection& db) {
        for (const std::string word : {"quarterly", "roadmap", "designer", "portfolio"}) {
            EXPECT_EQ(db.fetchText("SELECT group_concat(s.id) FROM summaries s JOIN summary_fts f "
                                   "ON f.rowid = s.rowid WHERE summary_fts MATCH ?",
                                   {word}),
                      "s-done")
                << word;
        }
        EXPECT_EQ(db.fetchInteger("SELECT COUNT(*) FROM summary_fts WHERE summary_fts MATCH "
                                  "'hidden'"),
                  0);
        EXPECT_EQ(db.fetchText("SELECT color_hue FROM courses WHERE id = 'k1'"), "indigo");
        EXPECT_EQ(db.fetchText("SELECT color_hue FROM courses WHERE id = 'k2'"), "teal");
        EXPECT_EQ(db.fetchInteger("SELECT version FROM courses WHERE id = 'k1'"), 1);
        EXPECT_EQ(db.fetchText("SELECT due_date_text FROM action_items WHERE id = 'i-extracted'"),
                  std::nullopt);
        EXPECT_EQ(db.fetchText("SELECT due_date_text FROM action_items WHERE id = 'i-dated'"),
                  "next week");
        EXPECT_EQ(db.fetchText("SELECT due_date_text FROM action_items WHERE id = 'i-manual'"),
                  "next week");
    });
}

}  // namespace
}  // namespace TembraCore
