#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "TembraCore/Auth/IdentityBootstrap.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/tests/Support/FailingKeychain.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace identity_bootstrap_test {

const std::string deviceItem = "ai.tembra.shared.device_id";
const std::string installItem = "ai.tembra.shared.install_id";

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(IdentityBootstrap, CreatesUpperCaseVersionSevenIdsOnceAndReusesThemOnTheNextLaunch) {
    auto keychain = std::make_shared<InMemoryKeychainManager>();
    Testing::LogCapture first;
    const auto created = IdentityBootstrap(keychain).bootstrap();
    const std::string firstLog = first.text();
    EXPECT_LT(firstLog.find("identity: created key=" + deviceItem),
              firstLog.find("identity: created key=" + installItem));
    EXPECT_NE(created.first, created.second);

    const std::regex upperV7("[0-9A-F]{8}-[0-9A-F]{4}-7[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const auto stored = keychain->storage();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(std::regex_match(stored.at(deviceItem), upperV7)) << stored.at(deviceItem);
    EXPECT_TRUE(std::regex_match(stored.at(installItem), upperV7)) << stored.at(installItem);
    EXPECT_EQ(stored.at(deviceItem), upperCaseUUIDText(created.first));

    Testing::LogCapture second;
    EXPECT_EQ(IdentityBootstrap(keychain).bootstrap(), created);
    const std::string secondLog = second.text();
    EXPECT_EQ(countOf(secondLog, "identity: reused key="), 2u) << secondLog;
    EXPECT_EQ(countOf(secondLog, "identity: created key="), 0u) << secondLog;
    EXPECT_EQ(keychain->storage(), stored);
}

TEST(IdentityBootstrap, ReusesAnyCanonicalTextAsItIsAndReplacesAnythingElse) {
    struct Case {
        std::string stored;
        bool reused;
    };
    const Case cases[] = {
        {"0190f2c4-1a2b-7c3d-8e4f-a1b2c3d4e5f6", true},
        {"0190F2C4-1A2B-7C3D-8E4F-A1B2C3D4E5F6", true},
        {"0190f2c4-1A2b-7c3d-8e4f-a1b2c3d4e5f6", true},  // letter cases mixed
        {"not-a-uuid", false},
        {"", false},
        {"0190f2c41a2b7c3d8e4fa1b2c3d4e5f6", false},  // without dashes
        {"{0190f2c4-1a2b-7c3d-8e4f-a1b2c3d4e5f6}", false},
        {" 0190f2c4-1a2b-7c3d-8e4f-a1b2c3d4e5f6", false},
        {"0190f2c4-1a2b-7c3d-8e4f-a1b2c3d4e5fg", false},
        {"0190f2c4-1a2b-7c3d-8e4fa-1b2c3d4e5f6", false},  // a dash out of place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto keychain = std::make_shared<Testing::FailingKeychain>(
            std::map<std::string, std::string>{{deviceItem, c.stored}});
        Testing::LogCapture log;
        const UUID id = IdentityBootstrap(keychain).reuseOrCreate(KeychainKey::deviceId());
        const std::string stored = keychain->storage().at(deviceItem);
        if (c.reused) {
            EXPECT_EQ(stored, c.stored);  // not rewritten
            EXPECT_EQ(keychain->calls(), 1);
            EXPECT_EQ(upperCaseUUIDText(id), upperCaseUUIDText(*parseCanonicalUUID(c.stored)));
            EXPECT_NE(log.text().find("identity: reused key=" + deviceItem), std::string::npos);
        } else {
            EXPECT_EQ(stored, upperCaseUUIDText(id));
            EXPECT_TRUE(UUIDv7::timestamp(id).has_value());
            EXPECT_NE(log.text().find("identity: created key=" + deviceItem), std::string::npos);
        }
    }
}

TEST(IdentityBootstrap, PassesKeychainFailuresOnAndKeepsWhatWasWrittenBefore) {
    struct Case {
        const char* name;
        std::int64_t failingCall;  // read device, write device, read install, write install
        bool deviceStored;
    };
    const Case cases[] = {
        {"device read", 1, false},
        {"device write", 2, false},
        {"install read", 3, true},
        {"install write", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto keychain = std::make_shared<Testing::FailingKeychain>();
        keychain->failCall(c.failingCall);
        Testing::LogCapture log;
        try {
            IdentityBootstrap(keychain).bootstrap();
            ADD_FAILURE() << "no failure";
        } catch (const TembraError& error) {
            EXPECT_EQ(error, TembraError(TembraError::Permission::keychainAccessDenied));
        }
        const auto stored = keychain->storage();
        EXPECT_EQ(stored.count(deviceItem), c.deviceStored ? 1u : 0u);
        EXPECT_EQ(stored.count(installItem), 0u);
        EXPECT_EQ(countOf(log.text(), "identity: created key="), c.deviceStored ? 1u : 0u);
    }
}

TEST(AppGroup, BuildsTheAccessGroupFromATrimmedTeamPrefix) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \n\t \r\n", std::nullopt},
        {"ABCDE12345", "ABCDE12345.ai.tembra.shared"},
        {" ABCDE12345\n", "ABCDE12345.ai.tembra.shared"},
        {"AB CD", "AB CD.ai.tembra.shared"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppGroup::keychainAccessGroup(c.first), c.second) << c.first.value_or("(none)");
    EXPECT_EQ(AppGroup::keychainItemPrefix, std::string(AppGroup::keychainGroupIdentifier) + ".");
}

TEST(ForegroundRefreshPolicy, RefreshesOnceAMinuteAndWhenTheClockMovedBack) {
    struct Case {
        std::int64_t now;
        std::optional<std::int64_t> last;
        bool due;
    };
    constexpr std::int64_t base = 1'700'000'000'000;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {base, std::nullopt, true},      {base + 59999, base, false}, {base + 60000, base, true},
        {base - 1, base, true},          {base, base, false},         {highest, lowest, true},
        {lowest + 59999, lowest, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForegroundRefreshPolicy::shouldRefresh(c.now, c.last), c.due)
            << c.now << " after " << c.last.value_or(-1);
}

TEST(IdentityContext, InitialisersTakeTheSubjectFirstAndTheAccountLast) {
    const auto full = IdentityContext::make("u", "apple", "D", "I", "owner", "a", "p");
    EXPECT_EQ(full, (IdentityContext{"a", "p", "u", "apple", "D", "I", "owner"}));
    const auto own = IdentityContext::make("u", "local", "D", "I", "owner");
    EXPECT_EQ(own, (IdentityContext{"u", "u", "u", "local", "D", "I", "owner"}));
    EXPECT_NE(own, IdentityContext::make("u", "local", "D", "I", "viewer"));
}

TEST(IdentityTriplet, ComparesTheSubjectIncludingItsAbsenceAndBothIds) {
    const UUID device = UUIDv7::make();
    const UUID install = UUIDv7::make();
    EXPECT_EQ((IdentityTriplet{std::nullopt, device, install}),
              (IdentityTriplet{std::nullopt, device, install}));
    EXPECT_NE((IdentityTriplet{std::nullopt, device, install}),
              (IdentityTriplet{"", device, install}));
    EXPECT_NE((IdentityTriplet{"s", device, install}), (IdentityTriplet{"s", install, device}));
}

}  // namespace identity_bootstrap_test
}  // namespace TembraCore
