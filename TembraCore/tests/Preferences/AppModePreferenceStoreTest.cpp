#include "TembraCore/Preferences/AppModePreferenceStore.h"

#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace app_mode_preference_store_test {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// The global file with its migrations, and a store for account "acc-1".
struct GlobalFile {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    AppModePreferenceStore store{prefs, "acc-1"};

    void put(const std::string& key, const std::optional<std::string>& value) {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {key, value ? SQLite::Value(*value) : SQLite::Value(nullptr)});
    }
    std::optional<std::string> value(const std::string& key) { return prefs->value(key); }
};

TEST(AppModePreferenceStore, ReadsTheStoredTextsLeniently) {
    GlobalFile file;
    EXPECT_EQ(file.store.activeModeRaw(), std::nullopt);
    EXPECT_EQ(file.store.enabledModesRaw(), std::nullopt);
    EXPECT_FALSE(file.store.hasSeenModeChoice());

    struct EnabledCase {
        std::optional<std::string> stored;
        std::optional<std::vector<std::string>> expected;
    };
    const EnabledCase enabled[] = {
        {" student ,\t, notes,", std::vector<std::string>{"student", "notes"}},
        {", ,\t,,", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // Only horizontal white space is trimmed.
        {"meetings\n,notes", std::vector<std::string>{"meetings\n", "notes"}},
    };
    for (const auto& c : enabled) {
        file.put("enabled_modes.acc-1", c.stored);
        EXPECT_EQ(file.store.enabledModesRaw(), c.expected) << c.stored.value_or("NULL");
    }

    file.put("active_mode.acc-1", " notes ");
    EXPECT_EQ(file.store.activeModeRaw(), " notes ") << "returned as stored";
    file.put("active_mode.acc-1", "");
    EXPECT_EQ(file.store.activeModeRaw(), std::nullopt);

    const std::pair<std::optional<std::string>, bool> seen[] = {
        {"1", true},    {"TRUE", true}, {"True", true}, {"0", false},
        {"yes", false}, {"", false},    {" 1", false},  {std::nullopt, false},
    };
    for (const auto& [stored, expected] : seen) {
        file.put("seen_mode_choice.acc-1", stored);
        EXPECT_EQ(file.store.hasSeenModeChoice(), expected) << stored.value_or("NULL");
    }
}

TEST(AppModePreferenceStore, WritesPerAccountAndKeepsAccountsApart) {
    GlobalFile file;
    AppModePreferenceStore other(file.prefs, "acc-2");
    file.store.setActiveModeRaw("student");
    file.store.setEnabledModesRaw({"meetings", "notes"});
    file.store.setSeenModeChoice(false);
    other.setSeenModeChoice(true);
    other.setEnabledModesRaw({});

    EXPECT_EQ(file.value("active_mode.acc-1"), "student");
    EXPECT_EQ(file.value("enabled_modes.acc-1"), "meetings,notes");
    EXPECT_EQ(file.value("seen_mode_choice.acc-1"), "0");
    EXPECT_EQ(file.value("seen_mode_choice.acc-2"), "1");
    EXPECT_EQ(file.value("active_mode"), std::nullopt) << "no device-level key is written";

    EXPECT_EQ(file.store.enabledModesRaw(), (std::vector<std::string>{"meetings", "notes"}));
    EXPECT_FALSE(file.store.hasSeenModeChoice());
    EXPECT_TRUE(other.hasSeenModeChoice());
    EXPECT_EQ(other.activeModeRaw(), std::nullopt);
    EXPECT_EQ(other.enabledModesRaw(), std::nullopt);
    EXPECT_GT(
        file.database.count("SELECT updated_at FROM app_prefs WHERE key = 'active_mode.acc-1'"),
        1'600'000'000'000);
}

TEST(AppModePreferenceStore, AFailedReadAnswersTheDefaultsWithOneWarningEach) {
    GlobalFile file;
    file.database.execute("DROP TABLE app_prefs");
    Testing::LogCapture log;
    EXPECT_EQ(file.store.activeModeRaw(), std::nullopt);
    EXPECT_EQ(file.store.enabledModesRaw(), std::nullopt);
    EXPECT_TRUE(file.store.hasSeenModeChoice()) << "errs on the side of not prompting again";
    const std::string text = log.text();
    for (const std::string line :
         {"[warn] [app] active-mode read failed; caller will use the default mode",
          "[warn] [app] enabled-modes read failed; caller will use the all-modes default",
          "[warn] [app] seen-mode-choice read failed; treating as seen to avoid re-prompting"})
        EXPECT_EQ(occurrences(text, line), 1u) << text;
    EXPECT_THROW(file.store.setActiveModeRaw("notes"), TembraDatabaseError);
    EXPECT_THROW(file.store.adoptLegacyDeviceKeys(), TembraDatabaseError);
}

TEST(AppModePreferenceStore, LegacyDeviceKeysAreAdoptedOnceAndBlanked) {
    GlobalFile file;
    file.put("active_mode", "student");
    file.put("seen_mode_choice", "1");
    Testing::LogCapture log;
    file.store.adoptLegacyDeviceKeys();
    EXPECT_EQ(file.value("active_mode.acc-1"), "student");
    EXPECT_EQ(file.value("seen_mode_choice.acc-1"), "1");
    EXPECT_EQ(file.value("enabled_modes.acc-1"), std::nullopt);
    EXPECT_EQ(file.value("active_mode"), "") << "the device-level row stays, blanked";
    EXPECT_EQ(file.value("seen_mode_choice"), "");
    EXPECT_EQ(file.value("enabled_modes"), std::nullopt);

    // A second account signing in on the device finds nothing left to adopt.
    AppModePreferenceStore second(file.prefs, "acc-2");
    second.adoptLegacyDeviceKeys();
    EXPECT_EQ(second.activeModeRaw(), std::nullopt);
    EXPECT_EQ(occurrences(log.text(),
                          "[info] [app] mode prefs: legacy device keys adopted by the "
                          "signing-in account"),
              1u);

    // An account with a value of its own adopts nothing, even "0".
    GlobalFile owned;
    owned.put("seen_mode_choice.acc-1", "0");
    owned.put("active_mode", "notes");
    Testing::LogCapture quiet;
    owned.store.adoptLegacyDeviceKeys();
    EXPECT_EQ(owned.value("active_mode"), "notes");
    EXPECT_EQ(owned.value("active_mode.acc-1"), std::nullopt);
    EXPECT_EQ(quiet.text().find("legacy device keys adopted"), std::string::npos);
}

TEST(AppModePreferenceStore, AnAdoptionStoppedByAFailedWriteKeepsWhatItMovedAndResumes) {
    GlobalFile file;
    file.put("active_mode", "student");
    file.put("enabled_modes", "notes,student");
    // The file refuses to store the account's enabled modes.
    file.database.execute(
        "CREATE TRIGGER refuse_enabled BEFORE INSERT ON app_prefs "
        "WHEN NEW.key = 'enabled_modes.acc-1' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Testing::LogCapture log;
    EXPECT_THROW(file.store.adoptLegacyDeviceKeys(), TembraDatabaseError);
    EXPECT_EQ(file.value("active_mode.acc-1"), "student");
    EXPECT_EQ(file.value("active_mode"), "");
    EXPECT_EQ(file.value("enabled_modes"), "notes,student") << "the failing step keeps its value";
    EXPECT_EQ(log.text().find("legacy device keys adopted"), std::string::npos);

    // The account now has a value of its own, so a later call adopts nothing more.
    file.database.execute("DROP TRIGGER refuse_enabled");
    file.store.adoptLegacyDeviceKeys();
    EXPECT_EQ(file.value("enabled_modes.acc-1"), std::nullopt);
}

}  // namespace app_mode_preference_store_test
}  // namespace TembraCore
