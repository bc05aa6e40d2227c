#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Preferences/OnboardingPreferenceStore.h"
#include "TembraCore/Preferences/SummaryActionReviewPreferenceStore.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace onboarding_and_action_review_stores_test {

struct GlobalFile {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    OnboardingPreferenceStore onboarding{prefs, "acc-1"};
    SummaryActionReviewPreferenceStore review{prefs, "acc-1"};

    void put(const std::string& key, const std::optional<std::string>& value) {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {key, value ? SQLite::Value(*value) : SQLite::Value(nullptr)});
    }
    std::optional<std::string> value(const std::string& key) { return prefs->value(key); }
};

TEST(OnboardingPreferenceStore, ReadsTheFlagLenientlyAndTheStepExactly) {
    GlobalFile file;
    EXPECT_FALSE(file.onboarding.isCompleted());
    EXPECT_EQ(file.onboarding.step(), std::nullopt);

    const std::pair<std::optional<std::string>, bool> completed[] = {
        {"1", true},   {"true", true}, {"TRUE", true}, {"yes", false},        {"on", false},
        {" 1", false}, {"2", false},   {"", false},    {std::nullopt, false},
    };
    for (const auto& [stored, expected] : completed) {
        file.put("onboarding_completed.acc-1", stored);
        EXPECT_EQ(file.onboarding.isCompleted(), expected) << stored.value_or("NULL");
    }

    const std::pair<std::optional<std::string>, std::optional<OnboardingStep>> steps[] = {
        {"welcome", OnboardingStep::welcome},
        {"microphone", OnboardingStep::microphone},
        {"engine", OnboardingStep::engine},
        {"try-it", OnboardingStep::tryIt},
        {"ready", OnboardingStep::ready},
        {"Try-It", std::nullopt},
        {"tryIt", std::nullopt},
        {"done", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : steps) {
        file.put("onboarding_step.acc-1", stored);
        EXPECT_EQ(file.onboarding.step(), expected) << stored.value_or("NULL");
    }
}

TEST(OnboardingPreferenceStore, CompletingStoresTheFlagAndEmptiesTheStep) {
    GlobalFile file;
    OnboardingPreferenceStore other(file.prefs, "acc-2");
    file.onboarding.setStep(OnboardingStep::tryIt);
    other.setStep(OnboardingStep::engine);
    EXPECT_EQ(file.value("onboarding_step.acc-1"), "try-it");
    EXPECT_EQ(file.onboarding.step(), OnboardingStep::tryIt);

    file.onboarding.setCompleted(false);
    EXPECT_EQ(file.value("onboarding_completed.acc-1"), "0");
    EXPECT_EQ(file.value("onboarding_step.acc-1"), "");
    EXPECT_EQ(file.onboarding.step(), std::nullopt);
    file.onboarding.setCompleted(true);
    EXPECT_TRUE(file.onboarding.isCompleted());
    EXPECT_EQ(other.step(), OnboardingStep::engine) << "another account's rows are its own";
    EXPECT_FALSE(other.isCompleted());

    // The flag is written first; a refused step write leaves it stored and is thrown.
    file.database.execute(
        "CREATE TRIGGER refuse_step BEFORE UPDATE ON app_prefs "
        "WHEN NEW.key = 'onboarding_step.acc-2' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(other.setCompleted(true), TembraDatabaseError);
    EXPECT_TRUE(other.isCompleted());
    EXPECT_EQ(other.step(), OnboardingStep::engine);
}

TEST(SummaryActionReviewPreferenceStore, IsOnUnlessTurnedOff) {
    GlobalFile file;
    EXPECT_TRUE(file.review.isEnabled());
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"0", false},  {"false", false}, {"FALSE", false}, {"no", true},
        {"off", true}, {"", true},       {"1", true},      {std::nullopt, true},
    };
    for (const auto& [stored, expected] : cases) {
        file.put("summary.actionReview.enabled.acc-1", stored);
        EXPECT_EQ(file.review.isEnabled(), expected) << stored.value_or("NULL");
    }
    SummaryActionReviewPreferenceStore other(file.prefs, "acc-2");
    file.review.setEnabled(false);
    EXPECT_EQ(file.value("summary.actionReview.enabled.acc-1"), "0");
    EXPECT_FALSE(file.review.isEnabled());
    EXPECT_TRUE(other.isEnabled());
    other.setEnabled(true);
    EXPECT_EQ(file.value("summary.actionReview.enabled.acc-2"), "1");
}

TEST(AccountPreferenceStores, AnUnreadableFileAnswersTheSafeDefaultsAndWritesThrow) {
    GlobalFile file;
    file.database.execute("DROP TABLE app_prefs");
    Testing::LogCapture log;
    EXPECT_TRUE(file.onboarding.isCompleted()) << "setup never re-presents";
    EXPECT_EQ(file.onboarding.step(), std::nullopt);
    EXPECT_TRUE(file.review.isEnabled()) << "the review is never retired silently";
    const std::string text = log.text();
    for (const std::string line :
         {"[warn] [onboarding] onboarding-completed read failed; treating as completed so setup "
          "never re-presents",
          "[warn] [onboarding] onboarding-step read failed; setup will resume from the beginning",
          "[warn] [summary] action-review pref read failed; treating as enabled so the review is "
          "never silently retired"}) {
        const auto at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged once";
    }
    EXPECT_THROW(file.onboarding.setStep(OnboardingStep::welcome), TembraDatabaseError);
    EXPECT_THROW(file.onboarding.setCompleted(true), TembraDatabaseError);
    EXPECT_THROW(file.review.setEnabled(true), TembraDatabaseError);
}

}  // namespace onboarding_and_action_review_stores_test
}  // namespace TembraCore
