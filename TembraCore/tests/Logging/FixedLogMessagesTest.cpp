#include "TembraCore/Logging/FixedLogMessages.h"

#include "TembraCore/Logging/PIIRedactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace TembraCore {
namespace {

using Level = TembraLogger::Level;

const std::set<std::string_view> loggerCategories = {
    "account",     "app",           "audio",      "auth",      "biometric",   "calendar",
    "consent",     "data",          "db",         "detection", "diagnostics", "hitTest",
    "hitch",       "identity",      "keychain",   "lock",      "meeting",     "model",
    "notes-purge", "notifications", "onboarding", "people",    "reminder",    "reminders",
    "repo",        "session",       "shell",      "summary",   "surface",     "sync",
    "time",        "transcription", "updates",    "watchdog"};

std::vector<FixedLogMessage> everyMessage() {
    std::vector<FixedLogMessage> all(fixedLogMessages().begin(), fixedLogMessages().end());
    all.insert(all.end(), transcriptionFixedLogMessages().begin(),
               transcriptionFixedLogMessages().end());
    return all;
}

// Code points of a UTF-8 text other than ASCII; an invalid sequence shows as 0xFFFD.
std::vector<char32_t> nonAsciiCodePoints(std::string_view text) {
    std::vector<char32_t> found;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if ((byte & 0xF0) != 0xE0 || i + 2 >= text.size()) {
            found.push_back(0xFFFD);
            ++i;
            continue;
        }
        found.push_back(((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
        i += 3;
    }
    return found;
}

TEST(FixedLogMessagesTest, CatalogueHoldsEverySentenceOnce) {
    auto catalogue = fixedLogMessages();
    ASSERT_EQ(catalogue.size(), 175u);
    std::set<std::string_view> texts;
    std::map<std::string_view, int> perCategory;
    std::map<Level, int> perLevel;
    for (const auto& entry : catalogue) {
        texts.insert(entry.message);
        ++perCategory[entry.category];
        ++perLevel[entry.level];
    }
    EXPECT_EQ(texts.size(), catalogue.size());
    const std::map<std::string_view, int> expectedPerCategory = {
        {"account", 15},  {"app", 2},          {"audio", 5},      {"auth", 51},
        {"calendar", 26}, {"consent", 12},     {"detection", 4},  {"lock", 4},
        {"meeting", 13},  {"notes-purge", 2},  {"onboarding", 2}, {"people", 5},
        {"reminder", 2},  {"reminders", 1},    {"summary", 17},   {"sync", 10},
        {"time", 3},      {"transcription", 1}};
    EXPECT_EQ(perCategory, expectedPerCategory);
    const std::map<Level, int> expectedPerLevel = {
        {Level::debug, 26}, {Level::info, 57}, {Level::warn, 64}, {Level::error, 28}};
    EXPECT_EQ(perLevel, expectedPerLevel);
}

TEST(FixedLogMessagesTest, SentencesKeepTheirExactTextLevelAndCategory) {
    const std::vector<FixedLogMessage> samples = {
        {"account re-key relocation aborted \xE2\x80\x94 segment collision; will retry next launch",
         Level::error, "account", "AccountRekeyRelocation"},
        {"mic authorization bounded wait failed unexpectedly \xE2\x86\x92 proceeding", Level::error,
         "meeting", "MeetingFlowCoordinator"},
        {"adoptAccount refused \xE2\x80\x94 login maps to a different local account (pre-pivot "
         "id). Delete the stale local account and sign in fresh.",
         Level::error, "auth", "AuthService, RemoteAuthProvider, AccountIdentityRepository"},
        {"calendar sync fetch failed [transport]", Level::warn, "calendar", "GoogleCalendarClient"},
        {"push pull ran; nothing new", Level::debug, "sync", "CloudKitSyncEngine"},
        {"server account deletion confirmed (204)", Level::info, "auth", "AuthService"},
        {"notes purge skipped an out-of-root attachment path", Level::error, "notes-purge",
         "notes purge"},
        {"coursework sink: lecture trashed during generation, skipping item", Level::debug,
         "summary", "CourseworkExtractionSink"},
    };
    auto catalogue = fixedLogMessages();
    for (const auto& sample : samples) {
        EXPECT_NE(std::find(catalogue.begin(), catalogue.end(), sample), catalogue.end())
            << sample.message;
    }
}

TEST(FixedLogMessagesTest, OnlyTheEmDashAndArrowAreNotAscii) {
    int dashes = 0;
    int arrows = 0;
    for (const auto& entry : fixedLogMessages()) {
        for (char32_t codePoint : nonAsciiCodePoints(entry.message)) {
            EXPECT_TRUE(codePoint == U'\u2014' || codePoint == U'\u2192') << entry.message;
            dashes += codePoint == U'\u2014';
            arrows += codePoint == U'\u2192';
        }
    }
    EXPECT_EQ(dashes, 36);
    EXPECT_EQ(arrows, 4);
}

TEST(FixedLogMessagesTest, EveryCategoryIsALoggerCategory) {
    for (const auto& entry : everyMessage()) {
        EXPECT_TRUE(loggerCategories.contains(entry.category)) << entry.message;
        EXPECT_FALSE(entry.raisedBy.empty()) << entry.message;
    }
}

TEST(FixedLogMessagesTest, RedactionLeavesEverySentenceUnchanged) {
    int passingPreCheck = 0;
    for (const auto& entry : everyMessage()) {
        EXPECT_EQ(PIIRedactor::redactIfNeeded(entry.message), entry.message);
        EXPECT_EQ(PIIRedactor::redact(entry.message), entry.message);
        passingPreCheck += PIIRedactor::mayContainPII(entry.message);
    }
    // Sentences with digits, "@" or long hyphenated words do reach the patterns.
    EXPECT_GT(passingPreCheck, 10);
}

}  // namespace
}  // namespace TembraCore
