#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/tests/Engine/ScriptedRunEngine.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

namespace Murmora {
namespace {

using MurmoraTestSupport::EngineLogCapture;
using MurmoraTestSupport::failureMarker;
using MurmoraTestSupport::ScriptedRunEngine;
using TessaronCore::Logging;

// Array i holds 1600 + i samples of the value i, so a run's samples name their array.
std::vector<std::vector<float>> taggedArrays(int count) {
    std::vector<std::vector<float>> arrays;
    for (int i = 0; i < count; ++i)
        arrays.emplace_back(1600 + i, static_cast<float>(i));
    return arrays;
}

std::optional<DecodingOptions> withWorkers(int count) {
    if (count < 0)
        return std::nullopt;
    DecodingOptions options;
    options.concurrentWorkerCount = count;
    return options;
}

std::string errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const WhisperError& whisperError) {
        return whisperError.message();
    } catch (...) {
        return "not a WhisperError";
    }
}

TEST(MurmoraBatch, RunsBatchesOfTheLargestWorkerCountAndAnswersInInputOrder) {
    struct Case {
        const char* name;
        std::vector<int> workerCounts;  // one per array; -1 for absent options
        std::size_t batch;
    };
    const std::vector<Case> cases{
        {"default options", std::vector<int>(40, 16), 16},
        {"the largest count", {1, 4, 1, 1, 1, 1, 1}, 4},
        {"no limit", {0, 0, 0, 0, 0}, 5},
        {"absent options", {-1, -1, -1}, 3},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto count = static_cast<int>(testCase.workerCounts.size());
        auto engine = ScriptedRunEngine::make();
        // Later arrays of a batch finish first.
        engine->extraHops = count;
        std::vector<std::optional<DecodingOptions>> options;
        for (int workers : testCase.workerCounts)
            options.push_back(withWorkers(workers));
        std::mutex mutex;
        std::multiset<int> windowIds;
        TranscriptionCallback callback = [&](const TranscriptionProgress& progress) {
            std::lock_guard lock(mutex);
            windowIds.insert(progress.windowId);
            return std::optional<bool>();
        };

        const std::vector<TranscriptionOutcome> outcomes = Async::blockOn([&] {
            return engine->transcribeWithOptions(taggedArrays(count), options, std::nullopt,
                                                 callback);
        });

        ASSERT_EQ(outcomes.size(), testCase.workerCounts.size());
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(outcomes[i].succeeded());
            EXPECT_EQ(outcomes[i].results.at(0)->text(), std::to_string(1600 + i));
            EXPECT_EQ(windowIds.count(i), 1u);
        }
        EXPECT_LE(engine->mostInFlight(), static_cast<int>(testCase.batch));
        // No array starts before every array of the batches before its own has ended.
        std::set<int> ended;
        for (const ScriptedRunEngine::Event& event : engine->events()) {
            const int tag = static_cast<int>(event.tag);
            if (!event.start) {
                ended.insert(tag);
                continue;
            }
            const int firstOfBatch = tag / static_cast<int>(testCase.batch) * testCase.batch;
            for (int earlier = 0; earlier < firstOfBatch; ++earlier)
                EXPECT_TRUE(ended.count(earlier)) << tag << " started before " << earlier;
        }
    }
}

TEST(MurmoraBatch, UnbalancedArgumentsGiveOneFailureAndNothingRuns) {
    struct Case {
        const char* name;
        int arrays;
        int options;
        std::optional<std::vector<std::int64_t>> offsets;
        std::string message;
    };
    const std::vector<Case> cases{
        {"options", 3, 2, std::nullopt,
         "The number of audio arrays and decoding options must be balanced."},
        {"offsets", 2, 2, std::vector<std::int64_t>{0},
         "The number of audio arrays and seek offset indexes must be balanced."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto engine = ScriptedRunEngine::make();
        const std::vector<TranscriptionOutcome> outcomes = Async::blockOn([&] {
            return engine->transcribeWithOptions(
                taggedArrays(testCase.arrays),
                std::vector<std::optional<DecodingOptions>>(testCase.options, DecodingOptions{}),
                testCase.offsets);
        });
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(errorMessage(outcomes[0].error), testCase.message);
        EXPECT_TRUE(engine->runs().empty());
    }
    auto engine = ScriptedRunEngine::make();
    EXPECT_TRUE(Async::blockOn([&] {
                    return engine->transcribeWithResults(std::vector<std::vector<float>>());
                }).empty());
}

TEST(MurmoraBatch, AFailedArrayKeepsItsPlaceAndSparesTheOthers) {
    auto engine = ScriptedRunEngine::make();
    std::vector<std::vector<float>> arrays = taggedArrays(3);
    arrays[1][100] = failureMarker;

    const std::vector<TranscriptionOutcome> outcomes =
        Async::blockOn([&] { return engine->transcribeWithResults(arrays); });
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(errorMessage(outcomes[1].error), "scripted failure");
    EXPECT_EQ(outcomes[2].results.at(0)->text(), "1602");

    const auto results = Async::blockOn([&] { return engine->transcribe(arrays); });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0] && results[2]);
    EXPECT_FALSE(results[1]);
}

TEST(MurmoraBatch, OffsetsMoveOnlyWhatTheSegmentCallbackSees) {
    auto engine = ScriptedRunEngine::make();
    std::mutex mutex;
    std::vector<TranscriptionSegment> seen;
    engine->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        std::lock_guard lock(mutex);
        seen.insert(seen.end(), segments.begin(), segments.end());
    });
    const std::vector<std::int64_t> offsets{0, 480000};

    const std::vector<TranscriptionOutcome> outcomes = Async::blockOn([&] {
        return engine->transcribeWithOptions(taggedArrays(2), {DecodingOptions{}, std::nullopt},
                                             offsets);
    });

    ASSERT_EQ(seen.size(), 2u);
    std::sort(seen.begin(), seen.end(),
              [](const auto& a, const auto& b) { return a.seek < b.seek; });
    EXPECT_EQ(seen[0].seek, 0);
    EXPECT_FLOAT_EQ(seen[0].start, 0.0f);
    EXPECT_EQ(seen[1].seek, 480000);
    EXPECT_FLOAT_EQ(seen[1].start, 30.0f);
    EXPECT_FLOAT_EQ(seen[1].end, 30.0f + 1601 / 16000.0f);
    EXPECT_FLOAT_EQ(outcomes[1].results.at(0)->segments().at(0).start, 0.0f);
}

}  // namespace
}  // namespace Murmora
