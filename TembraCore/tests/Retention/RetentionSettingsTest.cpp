#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Retention/RetentionSettings.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace retention_settings_test {

struct SettingsStack {
    AccountFile account;
    std::shared_ptr<AccountStateRepository> state = account.synced<AccountStateRepository>();
    RetentionSettings settings{state};

    void store(const std::string& key, std::optional<std::string> value) {
        auto entry = AccountStateEntry::make(key, std::move(value));
        state->insert(entry);
    }

    std::vector<SQLite::Row> liveRows() {
        return account.rows(
            "SELECT id, key, value FROM account_state WHERE deleted_at IS NULL ORDER BY key");
    }
};

}  // namespace retention_settings_test

using retention_settings_test::SettingsStack;

TEST(RetentionSettings, ReadsStoredWindowsStrictlyAndClamped) {
    struct Case {
        std::optional<std::string> stored;  // nothing: no row
        std::int64_t autoDelete;
        std::int64_t trash;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0, 30},
        {std::string(), 0, 30},
        {"0", 0, 0},
        {"abc", 0, 30},
        {"12 ", 0, 30},
        {" 12", 0, 30},
        {"1.5", 0, 30},
        {"-5", 0, 0},
        {"+45", 45, 45},
        {"+", 0, 30},
        {"0090", 90, 90},
        {"99999", 3650, 3650},
        {"9223372036854775807", 3650, 3650},
        {"-9223372036854775808", 0, 0},
        {"9223372036854775808", 0, 30},
        {"12345678901234567890", 0, 30},
    };
    for (const auto& item : cases) {
        SettingsStack stack;
        if (item.stored) {
            stack.store("auto_delete_after_days", item.stored);
            stack.store("trash_auto_delete_after_days", item.stored);
        }
        const auto label = item.stored.value_or("<unset>");
        EXPECT_EQ(stack.settings.retentionDays(), item.autoDelete) << label;
        EXPECT_EQ(stack.settings.trashRetentionDays(), item.trash) << label;
    }

    SettingsStack stack;
    stack.store("auto_delete_after_days", std::nullopt);
    EXPECT_EQ(stack.settings.retentionDays(), 0);
    stack.account.execute("UPDATE account_state SET value = '7', deleted_at = 5");
    EXPECT_EQ(stack.settings.retentionDays(), 0);
}

TEST(RetentionSettings, SavesOneLiveRowPerWindowWithItsOutboxEntry) {
    LogCapture log;
    SettingsStack stack;
    stack.settings.setRetentionDays(90);
    auto rows = stack.liveRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("key"), "auto_delete_after_days");
    EXPECT_EQ(rows[0].text("value"), "90");
    const auto id = rows[0].text("id");
    EXPECT_EQ(stack.account.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = "
                                  "'account_state' AND row_id = ?",
                                  {id}),
              1);

    stack.settings.setRetentionDays(0);
    stack.settings.setTrashRetentionDays(5000);
    rows = stack.liveRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("id"), id);
    EXPECT_EQ(rows[0].text("value"), "0");
    EXPECT_EQ(rows[1].text("value"), "3650");
    stack.settings.setTrashRetentionDays(-1);
    EXPECT_EQ(stack.settings.trashRetentionDays(), 0);
    EXPECT_EQ(stack.settings.retentionDays(), 0);

    const auto text = log.text();
    for (const auto* line : {"[debug] [consent] retention window set days=90\n",
                             "[debug] [consent] retention window set days=0\n",
                             "[debug] [consent] trash retention window set days=3650\n",
                             "[debug] [consent] trash retention window set days=0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(RetentionSettings, DatabaseFailuresAreThrownAndAFailedSaveChangesNothing) {
    SettingsStack stack;
    stack.settings.setTrashRetentionDays(10);
    stack.account.execute(
        "CREATE TRIGGER fail_state BEFORE UPDATE ON account_state BEGIN SELECT RAISE(ABORT, "
        "'injected'); END");
    EXPECT_THROW(stack.settings.setTrashRetentionDays(20), TembraDatabaseError);
    EXPECT_EQ(stack.settings.trashRetentionDays(), 10);

    stack.account.execute("DROP TABLE account_state");
    EXPECT_THROW(stack.settings.retentionDays(), TembraDatabaseError);
    EXPECT_THROW(stack.settings.setRetentionDays(5), TembraDatabaseError);
}

TEST(RetentionSettings, KeysAndNumbersParseExactly) {
    EXPECT_EQ(retentionKeyFromRawValue("trash_auto_delete_after_days"),
              RetentionSettings::Key::trashAutoDeleteAfterDays);
    EXPECT_FALSE(retentionKeyFromRawValue("Auto_delete_after_days"));
    EXPECT_EQ(RetentionSettings::parseWholeNumber("-0"), 0);
    EXPECT_EQ(RetentionSettings::parseWholeNumber("-9223372036854775808"),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(RetentionSettings::parseWholeNumber("--1"));
    EXPECT_FALSE(RetentionSettings::parseWholeNumber("-"));
}

TEST(PrivacyPosture, SumsUpTheSnapshot) {
    ConsentPolicySnapshot snapshot;
    snapshot.neverRecordAudio = true;
    snapshot.autoDeleteAfterDays = 90;
    snapshot.redactPersonalEmails = true;
    EXPECT_EQ(PrivacyPosture(snapshot), PrivacyPosture(PrivacyPosture::Capture::recordingOff,
                                                       PrivacyPosture::Retention::after(90), true));
    snapshot.autoDeleteAfterDays = 0;
    EXPECT_EQ(PrivacyPosture(snapshot).retention, PrivacyPosture::Retention::off());
    snapshot.autoDeleteAfterDays = -3;
    snapshot.neverRecordAudio = false;
    snapshot.redactPersonalEmails = false;
    EXPECT_EQ(PrivacyPosture(snapshot), PrivacyPosture(PrivacyPosture::Capture::onDevice,
                                                       PrivacyPosture::Retention::off(), false));
}
