#include <gtest/gtest.h>

#include <stdexcept>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Summaries/SummaryGate.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"

namespace TembraCore {
namespace summary_gate_test {

struct ReadinessFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A backend readiness that answers as told, counts the questions and can fail.
class ScriptedReadiness final : public SummaryBackendReadiness {
  public:
    Async::Task<bool> isReady() override {
        ++asked;
        if (fails)
            throw ReadinessFailure("backend unreachable");
        co_return ready;
    }

    bool ready = true;
    bool fails = false;
    int asked = 0;
};

// Counts the questions the gate asks of the real consent table.
class CountingConsent final : public SummaryConsentReading {
  public:
    explicit CountingConsent(std::shared_ptr<SummaryConsentRepository> repository)
        : repository(std::move(repository)) {}
    bool hasConsent(const std::string& transcriptionId) override {
        ++asked;
        return repository->hasConsent(transcriptionId);
    }

    std::shared_ptr<SummaryConsentRepository> repository;
    int asked = 0;
};

class SummaryGateTest : public ::testing::Test {
  protected:
    SummaryGate::Decision evaluate(std::optional<std::string> id) {
        return Async::blockOn([&] { return gate.evaluate(id); });
    }

    Testing::AccountDatabase database;
    AccountStateSettings settings{std::make_shared<AccountStateRepository>(
        database.pool, Testing::testIdentity(), std::make_shared<PermissiveLoggingPolicy>(),
        database.telemetry())};
    std::shared_ptr<SummaryConsentRepository> consents =
        std::make_shared<SummaryConsentRepository>(database.pool, Testing::testIdentity());
    std::shared_ptr<ScriptedReadiness> readiness = std::make_shared<ScriptedReadiness>();
    std::shared_ptr<CountingConsent> consent = std::make_shared<CountingConsent>(consents);
    SummaryGate gate{settings, readiness, consent};
};

TEST_F(SummaryGateTest, ConsentIsAskedOnlyWhileOptedOutAndReadinessOnlyOnceAllowed) {
    struct Case {
        const char* what;
        bool optedIn;
        bool consented;
        std::optional<std::string> id;
        bool ready;
        SummaryGate::Decision expected;
        int consentQuestions;
        int readinessQuestions;
    };
    using D = SummaryGate::Decision;
    const std::vector<Case> cases = {
        {"opted in, no consent row", true, false, "m1", true, D::eligible, 0, 1},
        {"opted in, not ready", true, false, "m1", false, D::unavailableNoKey, 0, 1},
        {"consent for the meeting, not ready", false, true, "m1", false, D::unavailableNoKey, 1, 1},
        {"consent for the meeting, ready", false, true, "m1", true, D::eligible, 1, 1},
        {"opted out without a recording", false, true, std::nullopt, true, D::unavailableOptedOut,
         0, 0},
        {"opted out, no consent, not ready", false, false, "m1", false, D::unavailableOptedOut, 1,
         0},
        {"consent for another meeting", false, true, "m2", true, D::unavailableOptedOut, 1, 0},
    };
    for (const auto& c : cases) {
        settings.setSendsTranscriptsToOpenAI(c.optedIn);
        c.consented ? consents->grant("m1") : consents->revoke("m1");
        readiness->ready = c.ready;
        readiness->asked = 0;
        consent->asked = 0;
        EXPECT_EQ(evaluate(c.id), c.expected) << c.what;
        EXPECT_EQ(consent->asked, c.consentQuestions) << c.what;
        EXPECT_EQ(readiness->asked, c.readinessQuestions) << c.what;
    }
}

TEST_F(SummaryGateTest, FailingReadsPassThroughUnchanged) {
    settings.setSendsTranscriptsToOpenAI(true);
    readiness->fails = true;
    EXPECT_THROW(evaluate("m1"), ReadinessFailure);

    settings.setSendsTranscriptsToOpenAI(false);
    database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE summary_meeting_consent"); });
    EXPECT_THROW(evaluate("m1"), TembraDatabaseError);

    database.pool->write([](SQLite::Connection& db) { db.execute("DROP TABLE account_state"); });
    EXPECT_THROW(evaluate("m1"), TembraDatabaseError);
}

TEST(SummaryGateDecisionTest, CaseNamesAndErrors) {
    using D = SummaryGate::Decision;
    using Reason = SummaryGenerationError::SummaryUnavailableReason;
    EXPECT_EQ(caseName(D::unavailableNoKey), "unavailableNoKey");
    EXPECT_EQ(unavailabilityError(D::eligible), std::nullopt);
    EXPECT_EQ(unavailabilityError(D::unavailableOptedOut),
              SummaryGenerationError::unavailable(Reason::optedOut));
    EXPECT_EQ(unavailabilityError(D::unavailableNoKey),
              SummaryGenerationError::unavailable(Reason::noKey));
}

}  // namespace summary_gate_test
}  // namespace TembraCore
