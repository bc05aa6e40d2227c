#include <gtest/gtest.h>

#include <stdexcept>

#include "TembraCore/Summaries/AccountStateSettings.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace account_state_settings_test {

class AccountStateSettingsTest : public ::testing::Test {
  protected:
    // Stores a raw value text under a key, as another device or an older build may have.
    void store(AccountStateSettings::Key key, std::optional<std::string> value) {
        auto entry = settings.entry(key);
        auto record = entry ? *entry : AccountStateEntry::make(std::string(rawValue(key)), {});
        record.value = std::move(value);
        repository->insert(record);
    }

    Testing::AccountDatabase database;
    std::shared_ptr<AccountStateRepository> repository = std::make_shared<AccountStateRepository>(
        database.pool, Testing::testIdentity(), std::make_shared<PermissiveLoggingPolicy>(),
        database.telemetry());
    AccountStateSettings settings{repository};
};

TEST_F(AccountStateSettingsTest, FreshAccountReadsTheDefaults) {
    EXPECT_FALSE(settings.sendsTranscriptsToOpenAI());
    EXPECT_EQ(settings.summaryProvider(), SummaryProviderKind::gemini);
    EXPECT_EQ(settings.summaryModelId(), "gemini-3.6-flash");
    EXPECT_EQ(settings.dailyCostCapUsd(), 2.0);
    EXPECT_FALSE(settings.enrollsVoiceprints());

    settings.setSummaryProvider(SummaryProviderKind::openai);
    EXPECT_EQ(settings.summaryModelId(), "gpt-4o-mini");
    store(AccountStateSettings::Key::summaryModelId, "");
    EXPECT_EQ(settings.summaryModelId(), "gpt-4o-mini");
    settings.setSummaryModelId("gpt-x");
    EXPECT_EQ(settings.summaryModelId(), "gpt-x");
}

TEST_F(AccountStateSettingsTest, StoredTextsReadByTheirRules) {
    using Key = AccountStateSettings::Key;
    struct BooleanCase {
        std::optional<std::string> text;
        bool expected;
    };
    for (const auto& c : std::vector<BooleanCase>{{"true", true},
                                                  {"YES", true},
                                                  {"1", true},
                                                  {"t", true},
                                                  {"  +007", true},
                                                  {"false", false},
                                                  {"no", false},
                                                  {"0", false},
                                                  {"", false},
                                                  {std::nullopt, false}}) {
        store(Key::sendTranscriptsToOpenai, c.text);
        store(Key::enrollVoiceprints, c.text);
        EXPECT_EQ(settings.sendsTranscriptsToOpenAI(), c.expected) << c.text.value_or("null");
        EXPECT_EQ(settings.enrollsVoiceprints(), c.expected) << c.text.value_or("null");
    }

    struct CapCase {
        std::optional<std::string> text;
        double expected;
    };
    // "inf" would switch the cap off; every non-finite text reads as the default.
    for (const auto& c : std::vector<CapCase>{{"5", 5.0},
                                              {"5.5", 5.5},
                                              {"1e1", 10.0},
                                              {"0", 2.0},
                                              {"-3", 2.0},
                                              {"abc", 2.0},
                                              {" 5", 2.0},
                                              {"5 ", 2.0},
                                              {"nan", 2.0},
                                              {"inf", 2.0},
                                              {"-inf", 2.0},
                                              {"infinity", 2.0},
                                              {"1e400", 2.0},
                                              {std::nullopt, 2.0}}) {
        store(Key::dailyCostCapUsd, c.text);
        EXPECT_EQ(settings.dailyCostCapUsd(), c.expected) << c.text.value_or("null");
    }

    for (const auto* text : {"OpenAI", "gemini", "", "openai "}) {
        store(Key::summaryProvider, std::string(text));
        EXPECT_EQ(settings.summaryProvider(), SummaryProviderKind::gemini) << text;
    }
    store(Key::summaryProvider, "openai");
    EXPECT_EQ(settings.summaryProvider(), SummaryProviderKind::openai);
}

TEST_F(AccountStateSettingsTest, SettersWriteTheCanonicalTexts) {
    using Key = AccountStateSettings::Key;
    struct Case {
        double cap;
        std::string text;
    };
    for (const auto& c :
         std::vector<Case>{{2.0, "2.0"}, {0.5, "0.5"}, {10.0, "10.0"}, {0.1, "0.1"}}) {
        settings.setDailyCostCapUsd(c.cap);
        EXPECT_EQ(settings.entry(Key::dailyCostCapUsd)->value, c.text);
        EXPECT_EQ(settings.dailyCostCapUsd(), c.cap);
    }
    settings.setSendsTranscriptsToOpenAI(true);
    EXPECT_EQ(settings.entry(Key::sendTranscriptsToOpenai)->value, "true");
    settings.setEnrollsVoiceprints(false);
    EXPECT_EQ(settings.entry(Key::enrollVoiceprints)->value, "false");
}

TEST_F(AccountStateSettingsTest, WritingAKeyTwiceKeepsOneLiveRowAtVersionTwo) {
    settings.setSendsTranscriptsToOpenAI(true);
    const auto first = *settings.entry(AccountStateSettings::Key::sendTranscriptsToOpenai);
    EXPECT_EQ(database.rows("SELECT operation FROM sync_queue WHERE row_id = ?", {first.id})
                  .at(0)
                  .text("operation"),
              "insert");
    settings.setSendsTranscriptsToOpenAI(false);

    const auto rows = database.rows(
        "SELECT id, version FROM account_state WHERE key = 'send_transcripts_to_openai' AND "
        "deleted_at IS NULL");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("id"), first.id);
    EXPECT_EQ(rows[0].integer("version"), 2);
    const auto queued =
        database.rows("SELECT operation FROM sync_queue WHERE row_id = ?", {first.id});
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text("operation"), "update");
}

TEST_F(AccountStateSettingsTest, KeysMatchTheirStoredTextsExactly) {
    EXPECT_EQ(accountStateKeyFromRawValue("daily_cost_cap_usd"),
              AccountStateSettings::Key::dailyCostCapUsd);
    EXPECT_EQ(accountStateKeyFromRawValue("Daily_Cost_Cap_USD"), std::nullopt);
    for (const auto key : AccountStateSettings::allKeys)
        EXPECT_EQ(accountStateKeyFromRawValue(rawValue(key)), key);
}

class ThrowingKeychain final : public KeychainManaging {
  public:
    void set(const std::string&, const std::string&) override {
        throw std::runtime_error("locked");
    }
    std::optional<std::string> read(const std::string&) override {
        throw std::runtime_error("locked");
    }
    void delete_(const std::string&) override { throw std::runtime_error("locked"); }
};

TEST(AccountStateSettingsKeyTest, KeyPresenceNeedsAStoredNonEmptyKey) {
    InMemoryKeychainManager keychain(
        {{"ai.tembra.shared.openai_api_key", ""}, {"ai.tembra.shared.gemini_api_key", "g-key"}});
    EXPECT_FALSE(AccountStateSettings::hasAPIKey(SummaryProviderKind::openai, keychain));
    EXPECT_TRUE(AccountStateSettings::hasAPIKey(SummaryProviderKind::gemini, keychain));
    ThrowingKeychain locked;
    EXPECT_FALSE(AccountStateSettings::hasAPIKey(SummaryProviderKind::gemini, locked));
}

}  // namespace account_state_settings_test
}  // namespace TembraCore
