#include "TembraCore/Auth/ReauthPreferences.h"

#include <gtest/gtest.h>

#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace reauth_preferences_test {

using Testing::MigratedDatabase;

struct StoreFixture {
    MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    ReauthPreferenceStore store{prefs};

    void storeRaw(std::string_view key, const std::string& value) const {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {std::string(key), value});
    }
};

TEST(ReauthPreferenceStore, WithoutRowsGivesTheSafeDefaults) {
    StoreFixture fixture;
    EXPECT_TRUE(fixture.store.requireReauthForSensitiveActions());
    EXPECT_FALSE(fixture.store.autoLockEnabled());
}

TEST(ReauthPreferenceStore, ReadsOnlyTheAcceptedTextsAndOtherwiseTheDefault) {
    StoreFixture fixture;
    // Stored text, then the reading of the re-auth key (default true) and the auto-lock key
    // (default false).
    const std::tuple<std::string, bool, bool> cases[] = {
        {"1", true, true},       {"TRUE", true, true},    {"tRuE", true, true}, {"0", false, false},
        {"FALSE", false, false}, {"false", false, false}, {" 1", true, false},  {"1 ", true, false},
        {"yes", true, false},    {"on", true, false},     {"2", true, false},   {"", true, false},
        {"no", true, false},
    };
    for (const auto& [text, reauth, autoLock] : cases) {
        fixture.storeRaw(ReauthPreferenceStore::requireReauthKey, text);
        fixture.storeRaw(ReauthPreferenceStore::autoLockKey, text);
        EXPECT_EQ(fixture.store.requireReauthForSensitiveActions(), reauth) << '"' << text << '"';
        EXPECT_EQ(fixture.store.autoLockEnabled(), autoLock) << '"' << text << '"';
    }
    fixture.database.execute("UPDATE app_prefs SET value = NULL");
    EXPECT_TRUE(fixture.store.requireReauthForSensitiveActions());
    EXPECT_FALSE(fixture.store.autoLockEnabled());
}

TEST(ReauthPreferenceStore, WritesOneAndZeroAndReadsThemBack) {
    StoreFixture fixture;
    fixture.store.setAutoLockEnabled(true);
    fixture.store.setRequireReauthForSensitiveActions(false);
    EXPECT_EQ(fixture.prefs->value("auto_lock_enabled"), "1");
    EXPECT_EQ(fixture.prefs->value("require_reauth_for_sensitive_actions"), "0");
    EXPECT_TRUE(fixture.store.autoLockEnabled());
    EXPECT_FALSE(fixture.store.requireReauthForSensitiveActions());
    EXPECT_EQ(fixture.database.count("SELECT COUNT(*) FROM app_prefs WHERE updated_at > 0"), 2);
}

TEST(ReauthPreferenceStore, AFailingReadWarnsOncePerReadAndKeepsTheSafeDefault) {
    StoreFixture fixture;
    fixture.store.setAutoLockEnabled(true);
    fixture.store.setRequireReauthForSensitiveActions(false);
    fixture.database.execute("ALTER TABLE app_prefs RENAME TO app_prefs_gone");
    Testing::LogCapture capture;

    EXPECT_TRUE(fixture.store.requireReauthForSensitiveActions());
    EXPECT_FALSE(fixture.store.autoLockEnabled());
    EXPECT_FALSE(fixture.store.autoLockEnabled());

    const auto text = capture.text();
    // The logger's redaction takes any run of 32 or more word characters for a token, the
    // 36-character key included; the default and the level still show.
    EXPECT_NE(text.find("[warn] [auth] pref read failed key="), std::string::npos) << text;
    EXPECT_NE(text.find("; using safe default=true"), std::string::npos) << text;
    std::size_t autoLockWarnings = 0;
    const std::string autoLockLine =
        "pref read failed key=auto_lock_enabled; using safe default=false";
    for (auto at = text.find(autoLockLine); at != std::string::npos;
         at = text.find(autoLockLine, at + 1))
        ++autoLockWarnings;
    EXPECT_EQ(autoLockWarnings, 2u);
    EXPECT_THROW(fixture.store.setAutoLockEnabled(false), TembraDatabaseError);
}

TEST(ReauthProof, EqualOnlyWithTheSameAccountAndMethod) {
    EXPECT_EQ((ReauthProof{"a", ReauthProof::Method::password}),
              (ReauthProof{"a", ReauthProof::Method::password}));
    EXPECT_NE((ReauthProof{"a", ReauthProof::Method::password}),
              (ReauthProof{"a", ReauthProof::Method::activeSession}));
    EXPECT_NE((ReauthProof{"a", ReauthProof::Method::password}),
              (ReauthProof{"b", ReauthProof::Method::password}));
}

}  // namespace reauth_preferences_test
}  // namespace TembraCore
