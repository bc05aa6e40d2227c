#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarOverviewResolver.h"
#include "TembraCore/Calendar/DescriptionHash.h"
#include "TembraCore/Calendar/HTMLSanitizer.h"
#include "TembraCore/Calendar/LiveEventOverviewService.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Summaries/SummaryGeneratorTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace event_overview_test {

using namespace TembraCore;
using Testing::ScriptedSummaryBackend;

class Readiness final : public SummaryBackendReadiness {
  public:
    explicit Readiness(bool ready) : ready_(ready) {}
    Async::Task<bool> isReady() override { co_return ready_; }

  private:
    bool ready_;
};

SummaryResult answer(std::vector<std::string> keyTopics) {
    SummaryResult result;
    result.body.summary = "One line.";
    result.body.keyTopics = std::move(keyTopics);
    result.promptTokens = 900;
    result.completionTokens = 60;
    return result;
}

// An account file with the overview and summary stores, the account's consent to send content,
// and a scripted model behind the live overview service.
struct OverviewRig {
    static constexpr std::int64_t nowMs = 1'760'000'000'000;

    explicit OverviewRig(double dailyCapUsd = 2.0, bool ready = true)
        : backend(std::make_shared<ScriptedSummaryBackend>(dailyCapUsd)) {
        settings.setSendsTranscriptsToOpenAI(true);
        SummaryGate gate{settings, std::make_shared<Readiness>(ready), consent};
        live = std::make_shared<LiveEventOverviewService>(overviews, summaries, gate, backend,
                                                          [] { return nowMs; });
    }

    EventOverviewRendering resolve(const std::optional<std::string>& description,
                                   const std::string& eventId = "event-1") {
        const CalendarOverviewResolver resolver{overviews, live};
        return Async::blockOn([&] { return resolver.resolve(eventId, description); });
    }

    std::size_t modelCalls() { return backend->service->requests().size(); }
    std::int64_t count(const std::string& sql) { return store.database.count(sql); }

    Testing::RecordingStore store;
    std::shared_ptr<SummaryRepository> summaries = std::make_shared<SummaryRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    std::shared_ptr<EventDescriptionOverviewRepository> overviews =
        std::make_shared<EventDescriptionOverviewRepository>(store.database.pool,
                                                             Testing::testIdentity(), store.policy,
                                                             false, RepositoryTelemetry{});
    AccountStateSettings settings{std::make_shared<AccountStateRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry())};
    std::shared_ptr<SummaryConsentRepository> consent =
        std::make_shared<SummaryConsentRepository>(store.database.pool, Testing::testIdentity());
    std::shared_ptr<ScriptedSummaryBackend> backend;
    std::shared_ptr<LiveEventOverviewService> live;
};

const std::string agenda =
    "<p>Quarterly <b>planning</b></p>Ask <a href=\"mailto:ana@example.org\">ana@example.org</a>";

}  // namespace event_overview_test

using event_overview_test::OverviewRig;
using TembraCore::EventOverviewRendering;

TEST(EventOverviewService, GeneratesStoresAndThenAnswersFromTheStore) {
    OverviewRig rig;
    rig.backend->service->answer(event_overview_test::answer({" Budget\n", "  ", "Hiring"}));

    EXPECT_EQ(rig.resolve(event_overview_test::agenda),
              EventOverviewRendering::bullets({"Budget", "Hiring"}));
    const auto requests = rig.backend->service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].chunk.role, TembraCore::SummaryChunk::Role::overview);
    // The sanitised description, scrubbed: the address never leaves the device.
    EXPECT_EQ(requests[0].chunk.scrubbedText, "Quarterly planning\nAsk [REDACTED_EMAIL]");
    EXPECT_EQ(requests[0].maxOutputTokens, 400);
    EXPECT_EQ(requests[0].model, "gpt-4o-mini");
    EXPECT_TRUE(requests[0].attendees.empty());
    EXPECT_EQ(requests[0].register_, TembraCore::SummaryPromptRegister::meeting);
    EXPECT_EQ(requests[0].occurrence, std::nullopt);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM summaries WHERE status = 'completed' AND "
                        "transcription_id IS NULL AND generation_mode = 'single' AND "
                        "generation_attempt = 1 AND redaction_count = 0 AND deleted_at IS NULL"),
              1);
    const auto stored = rig.overviews->overview(
        "event-1", TembraCore::DescriptionHash::hash(event_overview_test::agenda));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bodyJson, R"(["Budget","Hiring"])");
    EXPECT_EQ(stored->generatedAtMs.has_value(), true);

    // Markup, entity forms and spacing alone do not make a new description.
    EXPECT_EQ(rig.resolve("<div>Quarterly &nbsp; planning</div>  Ask ana@example.org"),
              EventOverviewRendering::bullets({"Budget", "Hiring"}));
    EXPECT_EQ(rig.modelCalls(), 1u);
    // Another event with the same description has its own overview.
    rig.backend->service->answer(event_overview_test::answer({"Other"}));
    EXPECT_EQ(rig.resolve(event_overview_test::agenda, "event-2"),
              EventOverviewRendering::bullets({"Other"}));
    EXPECT_EQ(rig.modelCalls(), 2u);
}

// Decoded "&lt;a@x.org&gt;" reads as a tag when sanitised again, so the overview must be stored
// under the key the resolver looked up, not under a hash of the sanitised text.
TEST(EventOverviewService, ADescriptionThatIsNotStableUnderSanitisingHitsItsStoredOverview) {
    OverviewRig rig;
    rig.backend->service->answer(event_overview_test::answer({"Contact"}));
    const std::string description = "Agenda from &lt;a@x.org&gt;";

    EXPECT_EQ(rig.resolve(description), EventOverviewRendering::bullets({"Contact"}));
    EXPECT_EQ(rig.resolve(description), EventOverviewRendering::bullets({"Contact"}));
    EXPECT_EQ(rig.modelCalls(), 1u);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM event_description_overviews"), 1);
}

TEST(EventOverviewService, AnEmptyStoredOverviewIsGeneratedAgain) {
    for (const std::string body : {"[]", "not json", "{\"a\":1}"}) {
        OverviewRig rig;
        TembraCore::EventDescriptionOverview row(
            "", "event-1", TembraCore::DescriptionHash::hash(event_overview_test::agenda));
        row.bodyJson = body;
        rig.overviews->insert(row);
        rig.backend->service->answer(event_overview_test::answer({"Fresh"}));

        EXPECT_EQ(rig.resolve(event_overview_test::agenda),
                  EventOverviewRendering::bullets({"Fresh"}))
            << body;
        EXPECT_EQ(rig.count("SELECT COUNT(*) FROM event_description_overviews"), 2) << body;
    }
}

TEST(EventOverviewService, FallsBackToTheDescriptionWithoutSpendingOrStoring) {
    struct Case {
        std::string name;
        std::optional<std::string> description;
        bool consented = true;
        bool ready = true;
    };
    const std::vector<Case> cases = {
        {"no description", std::nullopt},
        {"only markup and blanks", "<p> </p>&nbsp;"},
        {"not consented", event_overview_test::agenda, false},
        {"backend not ready", event_overview_test::agenda, true, false},
    };
    for (const Case& c : cases) {
        OverviewRig rig(2.0, c.ready);
        rig.settings.setSendsTranscriptsToOpenAI(c.consented);
        EXPECT_EQ(rig.resolve(c.description),
                  EventOverviewRendering::descriptionOnly(
                      TembraCore::HTMLSanitizer::sanitize(c.description)))
            << c.name;
        EXPECT_EQ(rig.modelCalls(), 0u) << c.name;
        EXPECT_EQ(rig.count("SELECT COUNT(*) FROM summaries"), 0) << c.name;
        EXPECT_EQ(rig.count("SELECT COUNT(*) FROM event_description_overviews"), 0) << c.name;
    }
}

TEST(EventOverviewService, TheDailyCapStopsTheCallAndSaysSo) {
    OverviewRig rig(0.000001);
    TembraCore::Testing::LogCapture logs;

    EXPECT_EQ(rig.resolve(event_overview_test::agenda),
              EventOverviewRendering::descriptionOnly(
                  TembraCore::HTMLSanitizer::sanitize(event_overview_test::agenda)));
    EXPECT_EQ(rig.modelCalls(), 0u);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM summaries"), 0);
    const std::string text = logs.text();
    EXPECT_NE(text.find("reserveSpend blocked: dailyCostCapReached (cap reached)"),
              std::string::npos);
    EXPECT_NE(text.find("summary.error.dailyCostCapReached"), std::string::npos);
}

TEST(EventOverviewService, AFailedOrEmptyAnswerReleasesTheReservation) {
    struct Case {
        std::string name;
        std::function<void(TembraCore::Testing::ScriptedSummaryService&)> script;
        std::string logLine;  // empty: none expected
    };
    const std::vector<Case> cases = {
        {"blank topics",
         [](auto& service) {
             service.answer(event_overview_test::answer({" ", "\n"}));
         },
         ""},
        {"provider failure",
         [](auto& service) {
             service.fail(
                 std::make_exception_ptr(TembraCore::SummaryGenerationError::providerFailed(
                     TembraCore::SummaryGenerationError::ProviderFailure::transport)));
         },
         "summary.error.providerFailed reason=transport"},
        {"any other failure",
         [](auto& service) { service.fail(std::make_exception_ptr(std::runtime_error("boom"))); },
         ""},
    };
    for (const Case& c : cases) {
        OverviewRig rig;
        c.script(*rig.backend->service);
        TembraCore::Testing::LogCapture logs;

        EXPECT_TRUE(std::holds_alternative<EventOverviewRendering::DescriptionOnly>(
            rig.resolve(event_overview_test::agenda).value))
            << c.name;
        EXPECT_EQ(rig.modelCalls(), 1u) << c.name;
        EXPECT_EQ(rig.count("SELECT COUNT(*) FROM summaries WHERE deleted_at IS NULL"), 0)
            << c.name;
        EXPECT_DOUBLE_EQ(rig.summaries->dailySpendUsd(OverviewRig::nowMs), 0) << c.name;
        EXPECT_EQ(rig.count("SELECT COUNT(*) FROM event_description_overviews"), 0) << c.name;
        if (!c.logLine.empty())
            EXPECT_NE(logs.text().find(c.logLine), std::string::npos) << c.name;
        else
            EXPECT_EQ(logs.text().find("summary.error."), std::string::npos) << c.name;
    }
}

TEST(EventOverviewService, TheDeferredGeneratorOnlyShowsStoredOverviews) {
    OverviewRig rig;
    const TembraCore::CalendarOverviewResolver resolver{
        rig.overviews, std::make_shared<TembraCore::DeferredOverviewService>()};
    const auto resolve = [&](const std::string& eventId) {
        return Async::blockOn(
            [&] { return resolver.resolve(eventId, event_overview_test::agenda); });
    };
    TembraCore::EventDescriptionOverview row(
        "", "cached", TembraCore::DescriptionHash::hash(event_overview_test::agenda));
    row.bodyJson = R"(["Kept"])";
    rig.overviews->insert(row);

    EXPECT_EQ(resolve("cached"), EventOverviewRendering::bullets({"Kept"}));
    EXPECT_EQ(resolve("fresh"),
              EventOverviewRendering::descriptionOnly(
                  TembraCore::HTMLSanitizer::sanitize(event_overview_test::agenda)));
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM event_description_overviews"), 1);
}

TEST(EventOverviewService, AnUnreadableStoreIsADatabaseError) {
    OverviewRig rig;
    rig.store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE event_description_overviews"); });
    EXPECT_THROW(rig.resolve(event_overview_test::agenda), TembraCore::TembraDatabaseError);
    EXPECT_EQ(rig.modelCalls(), 0u);
}
