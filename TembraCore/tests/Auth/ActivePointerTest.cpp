#include "TembraCore/Auth/ActivePointer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace active_pointer_test {

using Testing::MigratedDatabase;

struct PointerFixture {
    MigratedDatabase database{DatabaseTier::global};
    ActivePointer pointer{
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>())};

    void storeRaw(std::string_view key, const std::optional<std::string>& value) const {
        SQLite::Value stored = value ? SQLite::Value(*value) : SQLite::Value();
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {std::string(key), std::move(stored)});
    }
    std::int64_t nullRows() const {
        return database.count(
            "SELECT COUNT(*) FROM app_prefs WHERE key IN ('active_user_sub', "
            "'active_auth_provider') AND value IS NULL AND updated_at > 1000000000000");
    }
};

TEST(ActivePointer, WriteThenReadGivesThePairAndStampsBothRowsInMilliseconds) {
    PointerFixture fixture;
    EXPECT_EQ(fixture.pointer.read(), std::nullopt);
    for (const AuthProviderKind kind : allAuthProviderKinds()) {
        fixture.pointer.write("sub-" + std::string(rawValue(kind)), kind);
        EXPECT_EQ(fixture.pointer.read(),
                  (ActivePointer::Pointer{"sub-" + std::string(rawValue(kind)), kind}));
    }
    EXPECT_EQ(fixture.database.count(
                  "SELECT COUNT(*) FROM app_prefs WHERE key = 'active_auth_provider' AND "
                  "value = 'local' AND updated_at > 1000000000000"),
              1);
}

TEST(ActivePointer, ReadsNoPointerFromMissingEmptyOrUnknownRows) {
    // Stored subject, then stored provider text.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, "google"}, {"", "google"},    {"sub", std::nullopt}, {"sub", "Google"},
        {"sub", "APPLE"},         {"sub", "github"}, {"sub", ""},           {"sub", " local"},
    };
    for (const auto& [userSub, provider] : cases) {
        PointerFixture fixture;
        fixture.storeRaw(ActivePointer::userSubKey, userSub);
        fixture.storeRaw(ActivePointer::providerKey, provider);
        EXPECT_EQ(fixture.pointer.read(), std::nullopt)
            << userSub.value_or("NULL") << " / " << provider.value_or("NULL");
    }
}

TEST(ActivePointer, ClearKeepsBothRowsWithNullValues) {
    PointerFixture fixture;
    fixture.pointer.write("sub", AuthProviderKind::apple);
    fixture.pointer.clear();
    EXPECT_EQ(fixture.nullRows(), 2);
    EXPECT_EQ(fixture.pointer.read(), std::nullopt);
}

TEST(ActivePointer, AFailingProviderRowLeavesTheSubjectCommittedAndThrows) {
    PointerFixture fixture;
    fixture.pointer.write("old", AuthProviderKind::google);
    fixture.database.execute(
        "CREATE TRIGGER refuse_provider BEFORE INSERT ON app_prefs "
        "WHEN NEW.key = 'active_auth_provider' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    fixture.database.execute(
        "CREATE TRIGGER refuse_provider_update BEFORE UPDATE ON app_prefs "
        "WHEN NEW.key = 'active_auth_provider' BEGIN SELECT RAISE(ABORT, 'refused'); END");

    EXPECT_THROW(fixture.pointer.write("new", AuthProviderKind::local), TembraDatabaseError);
    EXPECT_EQ(fixture.pointer.read(), (ActivePointer::Pointer{"new", AuthProviderKind::google}));

    EXPECT_THROW(fixture.pointer.clear(), TembraDatabaseError);
    EXPECT_EQ(fixture.pointer.read(), std::nullopt);

    fixture.database.execute("DROP TABLE app_prefs");
    EXPECT_THROW(fixture.pointer.read(), TembraDatabaseError);
}

}  // namespace active_pointer_test
}  // namespace TembraCore
