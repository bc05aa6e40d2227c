#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <stdexcept>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Summaries/MapReduceSummarizer.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"
#include "TembraCore/Summaries/TranscriptChunker.h"

namespace TembraCore {
namespace map_reduce_summarizer_test {

// Answers each call with the next scripted result (or failure) and keeps every request.
class ScriptedService final : public SummaryService {
  public:
    void answer(SummaryResult result) { script_.push_back(std::move(result)); }
    void fail(SummaryGenerationError error) { script_.push_back(error); }

    Async::Task<SummaryResult> summarize(SummaryRequest request) override {
        std::variant<SummaryResult, SummaryGenerationError> next = SummaryResult{};
        {
            std::lock_guard guard(lock_);
            requests_.push_back(request);
            if (!script_.empty()) {
                next = script_.front();
                script_.pop_front();
            }
        }
        if (auto* error = std::get_if<SummaryGenerationError>(&next))
            throw *error;
        co_return std::get<SummaryResult>(next);
    }

    std::vector<SummaryRequest> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

  private:
    std::mutex lock_;
    std::deque<std::variant<SummaryResult, SummaryGenerationError>> script_;
    std::vector<SummaryRequest> requests_;
};

SummaryResult result(SummaryBody body, std::optional<std::int64_t> prompt,
                     std::optional<std::int64_t> completion, std::optional<double> cost) {
    return {std::move(body), prompt, completion, cost};
}

SummaryBody body(std::string summary) {
    SummaryBody value;
    value.summary = std::move(summary);
    return value;
}

// A line of exactly `tokens` estimated tokens (one word per token).
std::string words(int tokens) {
    std::string text;
    for (int index = 0; index < tokens; ++index)
        text += index == 0 ? "w" : " w";
    return text;
}

struct ChunkCase {
    const char* name;
    std::vector<std::string> lines;
    std::int64_t budget;
    std::vector<std::int64_t> segmentCounts;
};

TEST(TranscriptChunkerTest, PacksWholeLinesUpToTheBudget) {
    const std::vector<ChunkCase> cases = {
        {"no lines", {}, 10, {}},
        {"exactly at the budget stays one chunk", {words(4), words(6)}, 10, {2}},
        {"one over the budget closes the chunk", {words(4), words(7)}, 10, {1, 1}},
        {"an oversize line travels alone", {words(3), words(25), words(2)}, 10, {1, 1, 1}},
        {"zero-estimate lines join the chunk before them",
         {words(9), "", "", words(2)},
         10,
         {3, 1}},
        {"leading empty lines stay with an oversize line", {"", "", words(30)}, 10, {3}},
        {"a budget of one gives a chunk per non-empty line",
         {"", words(1), "", words(2), words(1)},
         1,
         {3, 1, 1}},
        {"a budget below one counts as one", {words(1), words(1)}, -5, {1, 1}},
    };
    for (const auto& testCase : cases) {
        const auto chunks = TranscriptChunker::chunk(testCase.lines, testCase.budget);
        std::vector<std::int64_t> counts;
        std::vector<std::string> rejoined;
        for (const auto& chunk : chunks) {
            counts.push_back(chunk.segmentCount);
            rejoined.push_back(chunk.scrubbedText);
        }
        EXPECT_EQ(counts, testCase.segmentCounts) << testCase.name;
        // Every line arrives once, in order, with empty lines kept as empty lines.
        std::string all;
        for (std::size_t index = 0; index < rejoined.size(); ++index)
            all += (index ? "\n" : "") + rejoined[index];
        std::string expected;
        for (std::size_t index = 0; index < testCase.lines.size(); ++index)
            expected += (index ? "\n" : "") + testCase.lines[index];
        EXPECT_EQ(all, expected) << testCase.name;
    }
    EXPECT_TRUE(TranscriptChunker::fits({words(4), words(6)}, 10));
    EXPECT_FALSE(TranscriptChunker::fits({words(4), words(7)}, 10));
    EXPECT_TRUE(TranscriptChunker::fits(std::vector<std::string>{}, 0));
    EXPECT_TRUE(TranscriptChunker::fits({"", words(1)}, 0));
}

class MapReduceSummarizerTest : public ::testing::Test {
  protected:
    MapReduceSummarizer::Output run(MapReduceSummarizer& summarizer,
                                    std::vector<std::string> lines) {
        return Async::blockOn(
            [&] { return summarizer.summarize(std::move(lines), attendees, occurrence); });
    }
    MapReduceSummarizer make(std::int64_t inputBudget, std::int64_t contextWindow = 128000,
                             std::int64_t maxOutput = 16384) {
        return MapReduceSummarizer(service, "gpt-4o-mini", maxOutput, contextWindow, inputBudget,
                                   SummaryPromptRegister::lecture);
    }

    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    std::vector<ResolvedAttendee> attendees = {{"p-1", "Dana", false}, {"p-self", "Me", true}};
    std::optional<CaptureOccurrence> occurrence = CaptureOccurrence{1'700'000'000'000, "UTC"};
};

TEST_F(MapReduceSummarizerTest, ASingleCallReturnsItsBodyUnmerged) {
    SummaryBody reply = body("Short.");
    reply.keyTopics = {"Budget", "budget"};
    service->answer(result(reply, 120, std::nullopt, std::nullopt));
    auto summarizer = make(1500 + 10);

    const auto output = run(summarizer, {words(4), "", words(6)});

    EXPECT_EQ(output.mode, MapReduceSummarizer::GenerationMode::single);
    EXPECT_EQ(output.chunkCount, 1);
    EXPECT_EQ(output.body, reply);
    EXPECT_EQ(output.promptTokens, 120);
    EXPECT_EQ(output.completionTokens, 0);
    EXPECT_EQ(output.costUsd, std::nullopt);
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].chunk,
              (SummaryChunk{SummaryChunk::Role::singlePass, words(4) + "\n\n" + words(6)}));
    EXPECT_EQ(requests[0].attendees, attendees);
    EXPECT_EQ(requests[0].register_, SummaryPromptRegister::lecture);
    EXPECT_EQ(requests[0].occurrence, occurrence);
}

TEST_F(MapReduceSummarizerTest, MapCallsThenOneReduceOverTheGoldenRendering) {
    SummaryBody first = body("Budget talk.");
    first.sections = {{"Decisions", {{"Raise the cap", {"from May", "for all"}}, {"Hire", {}}}},
                      {"Empty", {}}};
    first.keyTopics = {"budget", "hiring"};
    first.actionItems = {{"Send the plan", AssigneeType::speaker, "Dana", "Friday"},
                         {"Book a room", AssigneeType::team, std::nullopt, std::nullopt}};
    const SummaryBody second = body("Nothing else.");
    SummaryBody reduced = body("All of it.");
    reduced.keyTopics = {"Budget", "  budget ", "BUDGET", "Hiring"};
    reduced.actionItems = {{"Send the plan", AssigneeType::speaker, "Dana", std::nullopt},
                           {"send  THE plan", AssigneeType::team, std::nullopt, std::nullopt},
                           {"Book a room", AssigneeType::team, std::nullopt, "Monday"}};
    service->answer(result(first, 100, 10, 0.01));
    service->answer(result(second, 200, 20, std::nullopt));
    service->answer(result(reduced, 300, 30, 0.03));
    auto summarizer = make(1500 + 10);

    const auto output = run(summarizer, {words(6), words(6)});

    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].chunk, (SummaryChunk{SummaryChunk::Role::map, words(6)}));
    EXPECT_EQ(requests[1].chunk, (SummaryChunk{SummaryChunk::Role::map, words(6)}));
    EXPECT_EQ(requests[2].chunk.role, SummaryChunk::Role::reduce);
    EXPECT_EQ(requests[2].chunk.scrubbedText,
              "Part 1 summary:\nBudget talk.\nSections:\n"
              "# Decisions\n  - Raise the cap\n    - from May\n    - for all\n  - Hire\n"
              "# Empty\n"
              "\nTopics: budget, hiring\nAction items:\n- Send the plan\n- Book a room"
              "\n\n"
              "Part 2 summary:\nNothing else.\nSections:\n\nTopics: \nAction items:\n");
    EXPECT_EQ(output.mode, MapReduceSummarizer::GenerationMode::mapReduce);
    EXPECT_EQ(output.chunkCount, 2);
    EXPECT_EQ(output.body.keyTopics, (std::vector<std::string>{"Budget", "Hiring"}));
    ASSERT_EQ(output.body.actionItems.size(), 2u);
    EXPECT_EQ(output.body.actionItems[0], reduced.actionItems[0]);
    EXPECT_EQ(output.body.actionItems[1], reduced.actionItems[2]);
    EXPECT_EQ(output.promptTokens, 600);
    EXPECT_EQ(output.completionTokens, 60);
    // One map call reported no cost, so the run has none.
    EXPECT_EQ(output.costUsd, std::nullopt);
    EXPECT_EQ(output.usage(), (SummaryUsage{600, 60, std::nullopt}));
}

TEST_F(MapReduceSummarizerTest, CostsAddUpWhenEveryCallReportsOne) {
    service->answer(result(body("a"), 1, 1, 0.25));
    service->answer(result(body("b"), 1, 1, 0.5));
    auto summarizer = make(1500 + 1);  // a chunk budget of 1: one oversize line, one map call

    const auto output = run(summarizer, {words(40)});

    EXPECT_EQ(output.mode, MapReduceSummarizer::GenerationMode::mapReduce);
    EXPECT_EQ(output.chunkCount, 1);
    EXPECT_EQ(service->requests().size(), 2u);
    ASSERT_TRUE(output.costUsd);
    EXPECT_DOUBLE_EQ(*output.costUsd, 0.75);
}

TEST_F(MapReduceSummarizerTest, EachCallsOutputCapLeavesRoomForWhatItSends) {
    // The route of a small model: 3000 tokens of context, 800 of output.
    auto summarizer = make(1500 + 1000, 3000, 800);
    const std::vector<std::string> lines = {words(900), words(900), words(900)};
    const auto output = run(summarizer, lines);

    EXPECT_EQ(output.chunkCount, 3);
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(requests[index].maxOutputTokens, 3000 - 900 - 1500) << index;
    // The reduce text is small, so its cap is the route's ceiling.
    EXPECT_EQ(requests[3].maxOutputTokens, 800);
    // A call that fills the window still gets a cap of one token rather than none.
    EXPECT_EQ(summarizer.outputCap(words(2999)), 1);
    EXPECT_EQ(summarizer.chunkBudget(), 1000);
    EXPECT_EQ(make(1400).chunkBudget(), 1);
}

TEST_F(MapReduceSummarizerTest, AFailingMapCallEndsTheRunWithItsError) {
    service->answer(result(body("first"), 10, 10, 0.1));
    service->fail(SummaryGenerationError::providerFailed(
        SummaryGenerationError::ProviderFailure::rateLimited));
    auto summarizer = make(1500 + 5);
    try {
        run(summarizer, {words(5), words(5), words(5)});
        FAIL() << "the run should have failed";
    } catch (const SummaryGenerationError& error) {
        EXPECT_EQ(error, SummaryGenerationError::providerFailed(
                             SummaryGenerationError::ProviderFailure::rateLimited));
    }
    EXPECT_EQ(service->requests().size(), 2u);
}

}  // namespace map_reduce_summarizer_test
}  // namespace TembraCore
