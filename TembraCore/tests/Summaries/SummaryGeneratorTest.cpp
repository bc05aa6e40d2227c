#include <gtest/gtest.h>

#include <condition_variable>
#include <nlohmann/json.hpp>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Summaries/SummaryGeneratorTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace summary_generator_test {

using nlohmann::json;
using Testing::GeneratorHarness;
using Testing::modelItem;
using Testing::ReplayReply;
using Testing::summaryJSON;

std::string gatewaySummaries(const std::string& content) {
    return json{{"content", content},
                {"finishReason", "stop"},
                {"usage", {{"promptTokens", 310}, {"completionTokens", 42}}},
                {"cost", {{"usd", 0.0125}}}}
        .dump();
}

std::string openAIReply(const std::string& content, std::int64_t prompt = 100,
                        std::int64_t completion = 20) {
    return json{{"choices",
                 json::array({{{"finish_reason", "stop"}, {"message", {{"content", content}}}}})},
                {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}}
        .dump();
}

struct LiveItem {
    std::string description;
    std::optional<std::string> personId;
    std::optional<std::string> assigneeType;
    std::optional<std::int64_t> displayOrder;
    bool deleted = false;

    bool operator==(const LiveItem&) const = default;
};

std::vector<LiveItem> storedItems(GeneratorHarness& harness, const std::string& recording) {
    return harness.store.database.pool->read([&](SQLite::Connection& db) {
        std::vector<LiveItem> items;
        for (const auto& row : db.fetchAll("SELECT * FROM action_items WHERE transcription_id = ? "
                                           "ORDER BY display_order",
                                           {recording})) {
            const auto item = ActionItem::fromRow(row);
            items.push_back({item.description.value_or(""), item.personId, item.assigneeType,
                             item.displayOrder, item.deletedAt.has_value()});
        }
        return items;
    });
}

class SummaryGeneratorTest : public ::testing::Test {
  protected:
    // A meeting with the user's microphone, two diarized voices (one attributed), a line
    // without a voice, two attendees (one the user) and a calendar series.
    void SetUp() override {
        dana = harness.store.person("Dana Reyes", "dana@example.com");
        jordan = harness.store.person("Jordan Lee", "jordan@example.com");
        omar = harness.store.person("Omar Haddad", "omar@example.com");
        recording = harness.store.recording([](Transcription& value) {
            value.icalUid = "weekly-sync-uid";
            value.startedAtMs = GeneratorHarness::nowMs - 3'600'000;
        });
        harness.store.participation(
            dana, [&](PersonParticipation& value) { value.transcriptionId = recording; });
        harness.store.participation(jordan, [&](PersonParticipation& value) {
            value.transcriptionId = recording;
            value.isSelf = true;
        });
        harness.store.attribution(recording, "spk-B", omar);
        harness.segment(recording, "mic", "spk-A", "  Let's ship on Friday.  ", 0);
        harness.segment(recording, "system", "spk-A", "I'll mail ops@example.com the deck.", 1);
        harness.segment(recording, "system", "spk-B", "Budget looks fine.", 2);
        harness.segment(recording, "system", std::nullopt, " \n ", 3);
        harness.segment(recording, "system", std::nullopt, "Thanks all", 4);
    }

    json items() const {
        return json::array({modelItem("Send the deck", "speaker", "Dana Reyes"),
                            modelItem("send  the DÉCK", "speaker", "Dana Reyes"),
                            modelItem("Book the room", "speaker", "me"),
                            modelItem("Review the budget", "speaker", "Omar Haddad"),
                            modelItem("Plan the offsite", "team")});
    }

    GeneratorHarness harness;
    std::string dana, jordan, omar, recording;
};

TEST_F(SummaryGeneratorTest, AGatewayRunStoresTheSummaryItsItemsAndOneNotice) {
    harness.server.enqueue(
        {200, {}, json{{"gatewayToken", "gw-token"}, {"expiresIn", 3600}}.dump()});
    harness.server.enqueue({200, {}, gatewaySummaries(summaryJSON(items()))});
    auto generator = harness.generator(harness.gatewayBackend());

    EXPECT_EQ(harness.generate(generator, recording), SummaryOutcome::completed(recording));

    const auto rows = harness.summaryRows(recording);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.status, "completed");
    EXPECT_EQ(row.deletedAt, std::nullopt);
    EXPECT_EQ(row.generationMode, "single");
    EXPECT_EQ(row.promptTokens, 310);
    EXPECT_EQ(row.completionTokens, 42);
    EXPECT_EQ(row.costUsd, 0.0125);
    EXPECT_EQ(row.redactionCount, 1);
    EXPECT_EQ(row.generationAttempt, 1);
    EXPECT_EQ(row.model, "gemini-3.6-flash");
    EXPECT_EQ(row.generatedAtMs, GeneratorHarness::nowMs);
    EXPECT_EQ(harness.store.count("SELECT COUNT(*) FROM summary_fts WHERE rowid = (SELECT rowid "
                                  "FROM summaries WHERE id = ?) AND search_text LIKE '%Friday%'",
                                  {row.id}),
              1);
    EXPECT_GE(harness.store.count(
                  "SELECT COUNT(*) FROM sync_queue WHERE table_name = 'summaries' AND row_id = ?",
                  {row.id}),
              1);

    // The prompt carried labelled, scrubbed lines.
    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 2u);
    const auto& prompt = sent[1].body;
    for (const char* line : {"You: Let's ship on Friday.", "Speaker 1: I'll mail [REDACTED_EMAIL]",
                             "Omar Haddad: Budget looks fine.", "Others: Thanks all"})
        EXPECT_NE(prompt.find(line), std::string::npos) << line;
    EXPECT_EQ(prompt.find("ops@example.com"), std::string::npos);

    // Persons resolved; the repeated item is skipped and its position left empty.
    EXPECT_EQ(storedItems(harness, recording),
              (std::vector<LiveItem>{{"Send the deck", dana, "speaker", 0},
                                     {"Book the room", jordan, "speaker", 2},
                                     {"Review the budget", omar, "speaker", 3},
                                     {"Plan the offsite", std::nullopt, "team", 4}}));
    EXPECT_EQ(harness.summaryNotices.count(), 1);
}

TEST_F(SummaryGeneratorTest, OverTheDailyCapNothingIsStoredOrSent) {
    auto backend = harness.openAIBackend();
    harness.settings.setDailyCostCapUsd(0.000001);
    auto generator = harness.generator(backend);

    EXPECT_EQ(harness.generate(generator, recording), SummaryOutcome::capReached());
    EXPECT_TRUE(harness.summaryRows(recording).empty());
    EXPECT_TRUE(harness.server.requests().empty());
    EXPECT_EQ(harness.summaryNotices.count(), 0);
}

TEST_F(SummaryGeneratorTest, ATranscriptBeyondTheContextWindowCompletesByMapReduce) {
    // About 132,000 estimated tokens against OpenAI's 128,000-token window.
    std::string words;
    for (int index = 0; index < 1000; ++index)
        words += index == 0 ? "word" : " word";
    for (int index = 0; index < 132; ++index)
        harness.segment(recording, "system", "spk-A", words, 10 + index);
    harness.server.enqueue({200, {}, openAIReply(summaryJSON())});
    harness.server.enqueue({200, {}, openAIReply(summaryJSON())});
    harness.server.enqueue({200, {}, openAIReply(summaryJSON(items()))});
    auto generator = harness.generator(harness.openAIBackend());

    EXPECT_EQ(harness.generate(generator, recording), SummaryOutcome::completed(recording));

    const auto sent = harness.server.requests();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& request : sent) {
        // Every call has room to answer: the cap follows what that call sends.
        const auto body = json::parse(request.body);
        EXPECT_GT(body.at("max_tokens").get<std::int64_t>(), 10'000);
        EXPECT_LE(body.at("max_tokens").get<std::int64_t>(), 16'384);
    }
    const auto rows = harness.summaryRows(recording);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[0].generationMode, "map_reduce");
    EXPECT_EQ(rows[0].promptTokens, 300);
    EXPECT_EQ(rows[0].completionTokens, 60);
    EXPECT_EQ(storedItems(harness, recording).size(), 4u);
}

TEST_F(SummaryGeneratorTest, EveryFailureAfterTheReservationBecomesItsOutcomeAndReleasesTheRow) {
    using Error = SummaryGenerationError;
    using Failure = Error::ProviderFailure;
    using Cause = SummaryError::Cause;
    struct Case {
        const char* name;
        std::exception_ptr error;
        SummaryOutcome expected;
    };
    const std::vector<Case> cases = {
        {"optedOut",
         std::make_exception_ptr(Error::unavailable(Error::SummaryUnavailableReason::optedOut)),
         SummaryOutcome::unavailable(UnavailableReason::optedOut)},
        {"noKey",
         std::make_exception_ptr(Error::unavailable(Error::SummaryUnavailableReason::noKey)),
         SummaryOutcome::unavailable(UnavailableReason::noKey)},
        {"truncated", std::make_exception_ptr(Error::providerFailed(Failure::truncated)),
         SummaryOutcome::failed({Cause::tooLong, false})},
        {"rateLimited", std::make_exception_ptr(Error::providerFailed(Failure::rateLimited)),
         SummaryOutcome::failed({Cause::transient, true})},
        {"transport", std::make_exception_ptr(Error::providerFailed(Failure::transport)),
         SummaryOutcome::failed({Cause::transient, true})},
        {"cap", std::make_exception_ptr(Error::dailyCostCapReached()),
         SummaryOutcome::capReached()},
        {"parse", std::make_exception_ptr(Error::summaryParseFailed()),
         SummaryOutcome::failed({Cause::malformedResponse, false})},
        {"empty", std::make_exception_ptr(Error::emptyResult()),
         SummaryOutcome::failed({Cause::malformedResponse, false})},
        {"model", std::make_exception_ptr(Error::modelUnavailable()),
         SummaryOutcome::failed({Cause::modelUnavailable, false})},
        {"persistence", std::make_exception_ptr(Error::persistenceFailed()),
         SummaryOutcome::failed({Cause::unknown, true})},
        {"update", std::make_exception_ptr(Error::updateRequired()),
         SummaryOutcome::failed({Cause::updateRequired, false})},
        {"foreign", std::make_exception_ptr(std::runtime_error("socket closed")),
         SummaryOutcome::failed({Cause::unknown, true})},
    };
    auto backend = std::make_shared<Testing::ScriptedSummaryBackend>();
    auto generator = harness.generator(backend);
    for (const auto& testCase : cases) {
        backend->service->fail(testCase.error);
        EXPECT_EQ(harness.generate(generator, recording), testCase.expected) << testCase.name;
    }
    // Each run reserved a row and released it; the day's spend is back to nothing.
    const auto rows = harness.summaryRows(recording);
    EXPECT_EQ(rows.size(), cases.size());
    for (const auto& row : rows)
        EXPECT_TRUE(row.deletedAt.has_value()) << row.id;
    EXPECT_EQ(harness.summaries->dailySpendUsd(GeneratorHarness::nowMs), 0.0);
    EXPECT_TRUE(storedItems(harness, recording).empty());
    EXPECT_EQ(harness.summaryNotices.count(), 0);
}

TEST_F(SummaryGeneratorTest, FailuresBeforeAnyModelCallLeaveNoRow) {
    auto backend = std::make_shared<Testing::ScriptedSummaryBackend>();
    auto generator = harness.generator(backend);

    harness.settings.setSendsTranscriptsToOpenAI(false);
    EXPECT_EQ(harness.generate(generator, recording),
              SummaryOutcome::unavailable(UnavailableReason::optedOut));
    harness.settings.setSendsTranscriptsToOpenAI(true);

    const auto silent = harness.store.recording();
    harness.segment(silent, "mic", std::nullopt, "   ", 0);
    EXPECT_EQ(harness.generate(generator, silent),
              SummaryOutcome::failed({SummaryError::Cause::malformedResponse, false}));

    EXPECT_TRUE(harness.summaryRows(recording).empty());
    EXPECT_TRUE(harness.summaryRows(silent).empty());
    EXPECT_TRUE(backend->service->requests().empty());
}

TEST_F(SummaryGeneratorTest, ARecordingTrashedDuringTheRunCompletesSilentlyWithDeletedItems) {
    auto backend = std::make_shared<Testing::ScriptedSummaryBackend>();
    SummaryResult reply;
    reply.body.summary = "Done.";
    reply.body.actionItems = {{"Send the deck", AssigneeType::team, std::nullopt, std::nullopt}};
    backend->service->answer(reply);
    const std::int64_t trashedAt = GeneratorHarness::nowMs + 5;
    backend->service->onCall([&] {
        harness.store.set("transcriptions", "deleted_at = ?, deleted_source = 'user'", recording,
                          {trashedAt});
    });
    auto generator = harness.generator(backend);

    EXPECT_EQ(harness.generate(generator, recording), SummaryOutcome::completed(recording));
    const auto rows = harness.summaryRows(recording);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[0].deletedAt, std::nullopt);
    EXPECT_EQ(harness.summaryNotices.count(), 0);
    const auto items = storedItems(harness, recording);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].deleted);
    EXPECT_EQ(
        harness.store.count("SELECT COUNT(*) FROM action_items WHERE deleted_at = ?", {trashedAt}),
        1);
}

TEST_F(SummaryGeneratorTest, ExtractionFollowsTheSeriesSwitchAndSurvivesItsReadFailing) {
    struct Case {
        const char* name;
        std::function<Async::Task<bool>(std::string)> suppression;
        std::size_t items;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"suppressed",
         [](std::string uid) -> Async::Task<bool> { co_return uid == "weekly-sync-uid"; }, 0,
         "summary extraction suppressed id="},
        {"read fails",
         [](std::string) -> Async::Task<bool> {
             throw std::runtime_error("prefs unreadable");
             co_return false;
         },
         1, "summary suppression read failed; extracting"},
    };
    for (const auto& testCase : cases) {
        Testing::LogCapture logs;
        GeneratorHarness local;
        const auto meeting =
            local.store.recording([](Transcription& value) { value.icalUid = "weekly-sync-uid"; });
        local.segment(meeting, "mic", std::nullopt, "Ship it.", 0);
        local.suppression = testCase.suppression;
        auto backend = std::make_shared<Testing::ScriptedSummaryBackend>();
        SummaryResult reply;
        reply.body.actionItems = {
            {"Send the deck", AssigneeType::team, std::nullopt, std::nullopt}};
        backend->service->answer(reply);

        EXPECT_EQ(local.generate(local.generator(backend), meeting),
                  SummaryOutcome::completed(meeting))
            << testCase.name;
        EXPECT_EQ(storedItems(local, meeting).size(), testCase.items) << testCase.name;
        EXPECT_EQ(local.summaryRows(meeting).at(0).status, "completed") << testCase.name;
        EXPECT_NE(logs.text().find(testCase.logLine), std::string::npos) << testCase.name;
    }
}

TEST_F(SummaryGeneratorTest, AFailingExtractionReleasesTheCompletedRow) {
    auto backend = std::make_shared<Testing::ScriptedSummaryBackend>();
    SummaryResult reply;
    reply.body.actionItems = {{"Send the deck", AssigneeType::team, std::nullopt, std::nullopt}};
    backend->service->answer(reply);
    harness.store.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_items BEFORE INSERT ON action_items BEGIN SELECT "
            "RAISE(ABORT, 'items refused'); END;");
    });
    auto generator = harness.generator(backend);

    EXPECT_EQ(harness.generate(generator, recording),
              SummaryOutcome::failed({SummaryError::Cause::unknown, true}));
    const auto rows = harness.summaryRows(recording);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_TRUE(rows[0].deletedAt.has_value());
    EXPECT_EQ(harness.summaryNotices.count(), 0);
}

// Holds the call whose text names the held meeting until the test lets it go; answers the rest.
class HeldService final : public SummaryService {
  public:
    Async::Task<SummaryResult> summarize(SummaryRequest request) override {
        if (request.chunk.scrubbedText.find("held meeting") != std::string::npos) {
            auto hold = [this](Async::Continuation<void> pass) {
                std::unique_lock guard(lock_);
                held_ = true;
                changed_.notify_all();
                if (open_) {
                    guard.unlock();
                    pass.resume();
                    return;
                }
                waiting_.emplace(std::move(pass));
            };
            auto gate = Async::withContinuation<void>(std::move(hold));
            co_await gate;
        }
        co_return SummaryResult{};
    }
    void waitUntilHeld() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return held_; });
    }
    void open() {
        std::optional<Async::Continuation<void>> waiting;
        {
            std::lock_guard guard(lock_);
            open_ = true;
            waiting.swap(waiting_);
        }
        if (waiting)
            waiting->resume();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
    std::optional<Async::Continuation<void>> waiting_;
};

struct HeldBackend final : SummaryBackend {
    std::shared_ptr<HeldService> service;
    std::shared_ptr<SummaryMetering> meter;
    Async::Task<bool> isReady() override { co_return true; }
    SummaryCostRegime costRegime() const override { return SummaryCostRegime::localCap; }
    Async::Task<std::optional<SummaryRoute>> makeRoute() override {
        co_return SummaryRoute{"openai", "gpt-4o-mini", ModelPriceTable::gpt4oMini, service, meter};
    }
};

TEST_F(SummaryGeneratorTest, ARunWaitingOnTheModelLetsAnotherRunThrough) {
    auto held = std::make_shared<HeldService>();
    auto route = std::make_shared<HeldBackend>();
    route->service = held;
    route->meter =
        std::make_shared<PriceTableMetering>(SummaryProviderKind::openai, "gpt-4o-mini", 2.0);
    const auto first = harness.store.recording();
    harness.segment(first, "mic", std::nullopt, "The held meeting starts.", 0);
    auto generator = harness.generator(route);

    auto waiting = Async::spawn(Async::ThreadPool::shared(),
                                [generator, first] { return generator->generate(first); });
    held->waitUntilHeld();
    // The generator is free while the first run awaits its model call.
    EXPECT_EQ(harness.generate(generator, recording), SummaryOutcome::completed(recording));
    EXPECT_FALSE(waiting.isFinished());
    held->open();
    EXPECT_EQ(waiting.get(), SummaryOutcome::completed(first));
    EXPECT_EQ(harness.summaryRows(first).at(0).status, "completed");
    EXPECT_EQ(harness.summaryRows(recording).at(0).status, "completed");
    EXPECT_EQ(harness.summaryNotices.count(), 2);
}

TEST(SummaryGeneratorPlanTest, PricesTheWholeTranscript) {
    const ModelPricing openAI = ModelPriceTable::gpt4oMini;  // 128000 / 115000 / 16384
    using Plan = SummaryGenerator::SpendPlan;
    EXPECT_EQ(SummaryGenerator::planSpend(openAI, 1000), (Plan{1000, 16384, 16384, false}));
    EXPECT_EQ(SummaryGenerator::planSpend(openAI, 113'501), (Plan{113'501, 12'999, 25'998, true}));
    // With no room left the cap is 1, and map-reduce is expected above 7 tokens.
    EXPECT_EQ(SummaryGenerator::planSpend(openAI, 126'500), (Plan{126'500, 1, 2, true}));
    const ModelPricing tiny{0, 0, 1500, 100'000, 100};
    EXPECT_EQ(SummaryGenerator::planSpend(tiny, 7), (Plan{7, 1, 1, false}));
    EXPECT_EQ(SummaryGenerator::planSpend(tiny, 8), (Plan{8, 1, 2, true}));
}

}  // namespace summary_generator_test
}  // namespace TembraCore
