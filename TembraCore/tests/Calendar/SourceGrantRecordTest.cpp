#include "TembraCore/Calendar/SourceGrantRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace TembraCore {
namespace source_grant_record_test {

const std::string readScope = "https://www.googleapis.com/auth/calendar.readonly";
const std::string writeScope = "https://www.googleapis.com/auth/calendar.events";

ConnectedAccount sourceWith(std::optional<std::string> scopes,
                            std::optional<std::int64_t> needsReconsent) {
    ConnectedAccount account = ConnectedAccount::make("src", "a@example.com", std::move(scopes));
    account.needsReconsent = needsReconsent;
    return account;
}

TEST(SourceGrantRecord, ASufficientGrantClearsTheMarkOnceAndThenChangesNothing) {
    const ConnectedAccount flagged = sourceWith("openid", 5);
    const auto updated =
        SourceGrantRecord::recordingGrant(flagged, writeScope + "  " + readScope + " openid", 9);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->needsReconsent, std::nullopt);
    EXPECT_EQ(updated->scopes,
              "https://www.googleapis.com/auth/calendar.events "
              "https://www.googleapis.com/auth/calendar.readonly openid");
    EXPECT_EQ(updated->sourceSub, "src");
    EXPECT_EQ(
        SourceGrantRecord::recordingGrant(*updated, readScope + " " + writeScope + " openid", 10),
        std::nullopt);
}

TEST(SourceGrantRecord, AnInsufficientGrantMarksAtNowOrKeepsTheFirstMark) {
    const auto marked =
        SourceGrantRecord::recordingGrant(sourceWith(readScope, std::nullopt), "openid email", 42);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->needsReconsent, 42);
    EXPECT_EQ(marked->scopes, "email openid");

    const auto kept = SourceGrantRecord::recordingGrant(sourceWith("openid", 7), "email", 42);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->needsReconsent, 7);
    EXPECT_EQ(kept->scopes, "email");
    EXPECT_EQ(SourceGrantRecord::recordingGrant(sourceWith("openid", 7), " openid ", 42),
              std::nullopt);
}

TEST(SourceGrantRecord, TheSameScopesInAnotherOrderOrSpacingKeepTheStoredText) {
    const ConnectedAccount source = sourceWith("openid  " + readScope, std::nullopt);
    EXPECT_EQ(SourceGrantRecord::recordingGrant(source, readScope + " openid", 1), std::nullopt);
    const auto marked =
        SourceGrantRecord::recordingGrant(sourceWith("b  a", std::nullopt), "a b", 3);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->scopes, "b  a");
    EXPECT_EQ(marked->needsReconsent, 3);
}

TEST(SourceGrantRecord, ALocalCalendarTakesNoGrant) {
    ConnectedAccount local = sourceWith(std::nullopt, 3);
    local.provider = "apple";
    EXPECT_EQ(SourceGrantRecord::recordingGrant(local, readScope, 9), std::nullopt);
    EXPECT_TRUE(SourceGrantRecord::recordingGrant(sourceWith(std::nullopt, 3), readScope, 9));
}

}  // namespace source_grant_record_test
}  // namespace TembraCore
