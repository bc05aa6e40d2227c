#include <gtest/gtest.h>

#include "TembraCore/Auth/KeychainStoreMigration.h"
#include "TembraCore/tests/Support/FailingKeychain.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace keychain_store_migration_test {

using Items = std::map<std::string, std::string>;
using Outcome = KeychainStoreMigration::Outcome;

const std::string x = "ai.tembra.shared.test.x";
const std::string y = "ai.tembra.shared.test.y";
const std::string gateway = "ai.tembra.shared.auth.gateway.account-42.token.refresh";
const std::string gatewayRedacted = "ai.tembra.shared.auth.gateway.acco\u2026.token.refresh";

TEST(KeychainStoreMigration, WithNothingToDrainItDoesNothingAndLogsNothing) {
    Testing::LogCapture log;
    InMemoryKeychainManager current;
    EXPECT_TRUE(KeychainStoreMigration::run(nullptr, current).isNoop());
    InMemoryLegacyKeychainStore empty;
    EXPECT_TRUE(KeychainStoreMigration::run(&empty, current).isNoop());
    // Items outside the shared prefix are never listed, so never touched.
    InMemoryLegacyKeychainStore foreign(Items{{"com.other.item", "v"}, {"ai.tembra.sharedx", "v"}});
    EXPECT_EQ(KeychainStoreMigration::run(&foreign, current), Outcome{});
    EXPECT_EQ(foreign.storage().size(), 2u);
    EXPECT_TRUE(current.storage().empty());
    EXPECT_EQ(log.text().find("keychain migration"), std::string::npos);
}

// Each outcome with its effect on both stores and its lines.
TEST(KeychainStoreMigration, CountsEachItemByWhatHappenedToIt) {
    struct Case {
        const char* name;
        Items legacy;
        Items current;
        std::set<std::string> loadFailures;
        std::set<std::string> deleteFailures;
        std::optional<std::pair<std::string, std::string>> alteredRead;  // current store lies
        Outcome outcome;
        Items legacyAfter;
        Items currentAfter;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"moved",
         {{x, "a"}},
         {},
         {},
         {},
         std::nullopt,
         {1, 0, 0, 0},
         {},
         {{x, "a"}},
         {"keychain migration: 1 legacy item(s) to drain",
          "keychain migration: moved=1 stale=0 vanished=0 failed=0"}},
        {"stale",
         {{x, "old"}},
         {{x, "new"}},
         {},
         {},
         std::nullopt,
         {0, 1, 0, 0},
         {},
         {{x, "new"}},
         {"keychain migration: moved=0 stale=1 vanished=0 failed=0"}},
        {"load fails, the other item still moves",
         {{gateway, "r"}, {x, "a"}},
         {},
         {gateway},
         {},
         std::nullopt,
         {1, 0, 0, 1},
         {{gateway, "r"}},
         {{x, "a"}},
         {"keychain migration: [critical] error.permission.keychainAccessDenied key=" +
              gatewayRedacted,
          "keychain migration: moved=1 stale=0 vanished=0 failed=1"}},
        {"delete fails after the copy",
         {{x, "a"}},
         {},
         {},
         {x},
         std::nullopt,
         {0, 0, 0, 1},
         {{x, "a"}},
         {{x, "a"}},
         {"keychain migration: [critical] error.permission.keychainAccessDenied key=" + x}},
        {"read-back mismatch",
         {{gateway, "r"}},
         {},
         {},
         {},
         std::make_pair(gateway, std::string("other")),
         {0, 0, 0, 1},
         {{gateway, "r"}},
         {{gateway, "r"}},
         {"keychain migration: read-back mismatch key=" + gatewayRedacted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LogCapture log;
        InMemoryLegacyKeychainStore legacy(c.legacy);
        legacy.setLoadFailures(c.loadFailures);
        legacy.setDeleteFailures(c.deleteFailures);
        Testing::FailingKeychain current(c.current);
        if (c.alteredRead)
            current.alterReadsOf(c.alteredRead->first, c.alteredRead->second);
        EXPECT_EQ(KeychainStoreMigration::run(&legacy, current), c.outcome);
        EXPECT_EQ(legacy.storage(), c.legacyAfter);
        EXPECT_EQ(current.storage(), c.currentAfter);
        const std::string text = log.text();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("account-42"), std::string::npos);
    }
}

TEST(KeychainStoreMigration, AnItemThatHasVanishedIsCountedAndNothingIsWritten) {
    // Listed, but gone by the time it is loaded.
    class Vanishing final : public LegacyKeychainReading {
      public:
        std::vector<std::string> itemNames(const std::string&) override { return {x}; }
        std::optional<std::string> load(const std::string&) override { return std::nullopt; }
        void delete_(const std::string&) override { ADD_FAILURE() << "deleted"; }
    } legacy;
    InMemoryKeychainManager current;
    EXPECT_EQ(KeychainStoreMigration::run(&legacy, current), (Outcome{0, 0, 1, 0}));
    EXPECT_TRUE(current.storage().empty());
}

TEST(KeychainStoreMigration, AFailedItemIsRetriedOnTheNextPass) {
    InMemoryLegacyKeychainStore legacy(Items{{x, "a"}, {y, "b"}});
    legacy.setDeleteFailures({x});
    Testing::FailingKeychain current;
    current.failCall(4);  // y's first read of the current store
    const Outcome first = KeychainStoreMigration::run(&legacy, current);
    EXPECT_EQ(first, (Outcome{0, 0, 0, 2}));
    EXPECT_FALSE(first.isClean());

    legacy.setDeleteFailures({});
    Testing::LogCapture log;
    const Outcome second = KeychainStoreMigration::run(&legacy, current);
    EXPECT_EQ(second, (Outcome{1, 1, 0, 0}));  // x was copied before: stale; y moves now
    EXPECT_TRUE(second.isClean());
    EXPECT_TRUE(legacy.storage().empty());
    EXPECT_EQ(current.storage(), (Items{{x, "a"}, {y, "b"}}));
    EXPECT_NE(log.text().find("keychain migration: moved=1 stale=1 vanished=0 failed=0"),
              std::string::npos);
}

TEST(KeychainStoreMigration, AnErrorOfAnotherKindIsNamedByItsTypeOnly) {
    InMemoryLegacyKeychainStore legacy(Items{{gateway, "token-value-9"}});
    Testing::FailingKeychain current;
    current.failCall(1, std::make_exception_ptr(std::runtime_error("token-value-9")));
    Testing::LogCapture log;
    EXPECT_EQ(KeychainStoreMigration::run(&legacy, current), (Outcome{0, 0, 0, 1}));
    const std::string text = log.text();
    EXPECT_NE(
        text.find("keychain migration: unexpected error (runtime_error) key=" + gatewayRedacted),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("token-value-9"), std::string::npos);
}

}  // namespace keychain_store_migration_test
}  // namespace TembraCore
