#include "TembraCore/Accounts/UserOwnedTables.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/tests/Accounts/AccountDataTestSupport.h"

namespace TembraCore {
namespace user_owned_tables_test {

using Testing::AccountDataStore;

const UserOwnedTable& tableNamed(const std::vector<UserOwnedTable>& tables,
                                 const std::string& name) {
    for (const auto& table : tables)
        if (table.tableName == name)
            return table;
    throw std::out_of_range(name);
}

// Five account_state rows "k1".."k5", updated in that order, so the newest is "k5".
void seedStateRows(AccountDataStore& store, int count) {
    for (int index = 1; index <= count; ++index)
        store.seed(store.repositories.accountState,
                   AccountStateEntry::make("key" + std::to_string(index), "v"),
                   "k" + std::to_string(index), 1'000 + index);
}

TEST(UserOwnedTablesTest, RegistryListsTheTwentyOneTablesInDeletionOrder) {
    AccountDataStore store;
    std::vector<std::string> names;
    for (const auto& table : store.tables())
        names.push_back(table.tableName);
    const std::vector<std::string> expected = {"transcriptions",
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
                                               "note_attachments",
                                               "speaker_attributions",
                                               "action_item_prefs"};
    EXPECT_EQ(names, expected);
}

TEST(UserOwnedTablesTest, EmptyTableDeletesNothingAndExportsNothing) {
    AccountDataStore store;
    const auto terms = tableNamed(store.tables(), "terms");
    const auto auditRows = store.database.count("SELECT COUNT(*) FROM authorization_audit_log");
    EXPECT_EQ(terms.softDeleteAllLive(), 0);
    EXPECT_TRUE(terms.exportLive().empty());
    EXPECT_EQ(store.database.count("SELECT COUNT(*) FROM authorization_audit_log"), auditRows);
}

TEST(UserOwnedTablesTest, SoftDeleteStampsLiveRowsAndLeavesOlderTombstonesAlone) {
    AccountDataStore store;
    seedStateRows(store, 3);
    store.seed(store.repositories.accountState, AccountStateEntry::make("gone1", "v"), "d1", 900,
               950);
    store.seed(store.repositories.accountState, AccountStateEntry::make("gone2", "v"), "d2", 901,
               951);

    const auto table = tableNamed(store.tables(), "account_state");
    EXPECT_EQ(table.softDeleteAllLive(), 3);
    EXPECT_EQ(table.softDeleteAllLive(), 0) << "a second run finds nothing live";

    for (const auto& row : store.database.rows("SELECT * FROM account_state")) {
        const auto id = row.text("id");
        if (id.starts_with("d")) {
            EXPECT_EQ(row.integer("version"), 1) << id;
            EXPECT_EQ(*row.optionalInteger("deleted_at"), id == "d1" ? 950 : 951);
        } else {
            EXPECT_EQ(row.integer("version"), 2) << id;
            EXPECT_EQ(row.optionalInteger("deleted_at"), row.integer("updated_at")) << id;
        }
    }
}

TEST(UserOwnedTablesTest, FailurePartwayKeepsEarlierDeletionsAndReportsThem) {
    AccountDataStore store;
    seedStateRows(store, 5);
    store.failUpdatesOf("account_state", "k2");  // the fourth of five, newest first

    const auto table = tableNamed(store.tables(), "account_state");
    try {
        table.softDeleteAllLive();
        FAIL() << "the soft delete should have failed";
    } catch (const PartialSoftDeleteError& partial) {
        EXPECT_EQ(partial.tableName(), "account_state");
        EXPECT_EQ(partial.rowsSoftDeleted(), 3);
        EXPECT_TRUE(partial.cause());
    }
    const auto live =
        store.database.rows("SELECT id FROM account_state WHERE deleted_at IS NULL ORDER BY id");
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].text("id"), "k1");
    EXPECT_EQ(live[1].text("id"), "k2");
}

TEST(UserOwnedTablesTest, FailureOnTheFirstRowPassesTheErrorOnUnchanged) {
    AccountDataStore store;
    seedStateRows(store, 2);
    store.failUpdatesOf("account_state", "k2");
    const auto table = tableNamed(store.tables(), "account_state");
    EXPECT_THROW(
        {
            try {
                table.softDeleteAllLive();
            } catch (const PartialSoftDeleteError&) {
                FAIL() << "nothing was deleted, so the error is the database's own";
            }
        },
        TembraDatabaseError);
}

TEST(UserOwnedTablesTest, ExportListsNewestFirstWithSortedMembersAndNoNulls) {
    AccountDataStore store;
    auto term = Term("Fall/Winter", TermKind::semester, 10, 20);
    term.isArchived = true;
    store.seed(store.repositories.terms, term, "t-old", 100);
    store.seed(store.repositories.terms, Term("Été", TermKind::quarter, 30, 40), "t-new", 200);

    const auto rows = tableNamed(store.tables(), "terms").exportLive();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              R"({"created_at":1700000000000,"display_order":0,"ends_on":40,"id":"t-new",)"
              R"("is_archived":false,"name":"Été","origin_device_id":"device-1","role":"owner",)"
              R"("schema_version":1,"starts_on":30,"term_kind":"quarter","updated_at":200,)"
              R"("user_sub":"user-sub","version":1})");
    EXPECT_NE(rows[1].find(R"("is_archived":true)"), std::string::npos);
    EXPECT_NE(rows[1].find(R"("name":"Fall\/Winter")"), std::string::npos);
    EXPECT_EQ(rows[1].find("deleted_at"), std::string::npos);
}

TEST(UserOwnedTablesTest, RowEncodingRefusesNumbersJSONCannotHold) {
    for (const double weight : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Coursework work("course", "Essay", CourseworkKind::assignment);
        work.weight = weight;
        EXPECT_THROW(exportRowJSON(work), std::invalid_argument) << weight;
    }
}

}  // namespace user_owned_tables_test
}  // namespace TembraCore
