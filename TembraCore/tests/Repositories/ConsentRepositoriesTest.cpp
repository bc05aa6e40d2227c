#include "TembraCore/Repositories/ConsentRepositories.h"

#include <gtest/gtest.h>

#include <regex>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::MigratedDatabase;

ConsentPolicy rule(std::string scope, std::optional<std::string> key, std::string text) {
    return {"", std::move(scope), std::move(key), std::move(text), std::nullopt};
}

TEST(ConsentPolicyRepositoryTest, StoresANewRuleWithFreshIdAndInstant) {
    MigratedDatabase database(DatabaseTier::account);
    auto policies = database.repository<ConsentPolicyRepository>();

    const auto before = UTCClock::nowMillis();
    const auto stored = policies.insert(rule("global", std::nullopt, "ask"));

    EXPECT_TRUE(
        std::regex_match(stored.id, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
    ASSERT_TRUE(stored.updatedAtMs.has_value());
    EXPECT_GE(*stored.updatedAtMs, before);
    EXPECT_EQ(policies.policy("global", std::nullopt), stored);
    EXPECT_EQ(policies.allPolicies(), std::vector<ConsentPolicy>{stored});
}

TEST(ConsentPolicyRepositoryTest, AbsentKeyMatchesOnlyTheNullKey) {
    MigratedDatabase database(DatabaseTier::account);
    auto policies = database.repository<ConsentPolicyRepository>();
    const auto global = policies.insert(rule("global", std::nullopt, "always"));
    const auto person = policies.insert(rule("person", "p1", "never"));

    EXPECT_EQ(policies.policy("global", std::nullopt), global);
    EXPECT_EQ(policies.policy("global", ""), std::nullopt);
    EXPECT_EQ(policies.policy("person", "p1"), person);
    EXPECT_EQ(policies.policy("person", std::nullopt), std::nullopt);
    EXPECT_EQ(policies.policy("meeting", "p1"), std::nullopt);
}

// Setting a rule for a pair that already has one replaces it in place, whichever way the caller
// builds the value: a later "never" must be what every reader finds.
TEST(ConsentPolicyRepositoryTest, ARuleSetAgainReplacesTheRowOfItsPair) {
    struct Case {
        const char* name;
        std::string scope;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"global", "global", std::nullopt},
        {"person", "person", "p1"},
        {"data handling", "data_handling", "never_record_audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MigratedDatabase database(DatabaseTier::account);
        auto policies = database.repository<ConsentPolicyRepository>();

        const auto first = policies.insert(rule(c.scope, c.key, "always"));
        const auto second = policies.insert(rule(c.scope, c.key, "never"));

        EXPECT_EQ(second.id, first.id);
        EXPECT_EQ(second.rule, "never");
        EXPECT_EQ(policies.allPolicies(), std::vector<ConsentPolicy>{second});
        EXPECT_EQ(policies.policy(c.scope, c.key)->rule, "never");
    }
}

TEST(ConsentPolicyRepositoryTest, SavingTheReturnedPolicyUpdatesItsRow) {
    MigratedDatabase database(DatabaseTier::account);
    auto policies = database.repository<ConsentPolicyRepository>();
    auto stored = policies.insert(rule("meeting", "ev-1", "ask"));
    policies.insert(rule("meeting", "ev-2", "ask"));

    stored.rule = "never";
    stored.updatedAtMs = 1;
    const auto saved = policies.insert(stored);

    EXPECT_EQ(saved.id, stored.id);
    EXPECT_EQ(saved.rule, "never");
    EXPECT_GT(*saved.updatedAtMs, 1);
    EXPECT_EQ(policies.allPolicies().size(), 2u);
    EXPECT_EQ(policies.policy("meeting", "ev-1"), saved);
}

TEST(ConsentPolicyRepositoryTest, MovingARowOntoAnotherRowsPairFailsAndChangesNothing) {
    MigratedDatabase database(DatabaseTier::account);
    auto policies = database.repository<ConsentPolicyRepository>();
    auto moving = policies.insert(rule("person", "p1", "always"));
    const auto holder = policies.insert(rule("person", "p2", "never"));

    moving.scopeKey = "p2";
    try {
        policies.insert(moving);
        FAIL() << "expected a constraint violation";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::constraintViolation);
    }
    EXPECT_EQ(policies.policy("person", "p2"), holder);
    EXPECT_EQ(policies.policy("person", "p1")->rule, "always");
}

TEST(ConsentPolicyRepositoryTest, DeleteRemovesOnlyTheGivenPair) {
    MigratedDatabase database(DatabaseTier::account);
    auto policies = database.repository<ConsentPolicyRepository>();
    const auto global = policies.insert(rule("global", std::nullopt, "ask"));
    policies.insert(rule("person", "p1", "never"));
    const auto other = policies.insert(rule("person", "p2", "always"));

    policies.delete_("person", "p1");
    policies.delete_("person", "missing");
    policies.delete_("global", "");

    EXPECT_EQ(policies.policy("person", "p1"), std::nullopt);
    EXPECT_EQ(policies.policy("person", "p2"), other);
    EXPECT_EQ(policies.policy("global", std::nullopt), global);

    policies.delete_("global", std::nullopt);
    EXPECT_EQ(policies.allPolicies(), std::vector<ConsentPolicy>{other});
}

ConsentAuditEntry decision(std::int64_t createdAtMs, std::string verdict) {
    return {std::nullopt, "decision", "ev-1", std::move(verdict), R"({"scope":"global-default"})",
            createdAtMs};
}

TEST(ConsentAuditRepositoryTest, AppendReturnsTheStoredEntryWithItsNewId) {
    MigratedDatabase database(DatabaseTier::account);
    auto audit = database.repository<ConsentAuditRepository>();

    const auto first = audit.append(decision(100, "allow"));
    const auto second =
        audit.append({std::nullopt, "prompt_answer", std::nullopt, std::nullopt, std::nullopt, 50});

    ASSERT_TRUE(first.id.has_value());
    ASSERT_TRUE(second.id.has_value());
    EXPECT_GT(*second.id, *first.id);
    auto expected = decision(100, "allow");
    expected.id = first.id;
    EXPECT_EQ(first, expected);
    EXPECT_EQ(audit.allEntries(), (std::vector<ConsentAuditEntry>{first, second}));
}

TEST(ConsentAuditRepositoryTest, RecentListsNewestFirstAndHonoursTheLimit) {
    MigratedDatabase database(DatabaseTier::account);
    auto audit = database.repository<ConsentAuditRepository>();
    const auto oldest = audit.append(decision(10, "deny"));
    const auto sameMillisecondFirst = audit.append(decision(30, "allow"));
    const auto sameMillisecondLater = audit.append(decision(30, "ask"));
    const auto middle = audit.append(decision(20, "allow"));

    EXPECT_TRUE(audit.recent(0).empty());
    EXPECT_TRUE(audit.recent(-1).empty());
    EXPECT_EQ(audit.recent(2),
              (std::vector<ConsentAuditEntry>{sameMillisecondLater, sameMillisecondFirst}));
    EXPECT_EQ(audit.recent(10), (std::vector<ConsentAuditEntry>{
                                    sameMillisecondLater, sameMillisecondFirst, middle, oldest}));
    EXPECT_EQ(audit.allEntries(), (std::vector<ConsentAuditEntry>{oldest, sameMillisecondFirst,
                                                                  sameMillisecondLater, middle}));
}

}  // namespace
}  // namespace TembraCore
