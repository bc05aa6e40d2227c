#include "Murmora/Inference/TokenSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include "Murmora/tests/Support/Logits.h"

namespace Murmora {
namespace {

using Testing::makeLogits;

constexpr int eot = 9;

DecodingOptions withTopK(int topK) {
    DecodingOptions options;
    options.topK = topK;
    return options;
}

// Hands out the given 24-bit values in turn.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::deque<std::uint32_t> values) : values_(std::move(values)) {}
    std::uint32_t next24Bits() override {
        const std::uint32_t value = values_.front();
        values_.pop_front();
        return value;
    }

  private:
    std::deque<std::uint32_t> values_;
};

double logSoftmax(const std::vector<float>& values, int index, float scale = 1) {
    double sum = 0;
    for (float value : values)
        sum += std::exp(static_cast<double>(value) * scale);
    return values[index] * scale - std::log(sum);
}

TEST(GreedyTokenSampler, AtTemperatureZeroTakesTheLargestLogitWhateverTopK) {
    const std::vector<float> values{0.5f, 2.0f, -1.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int topK : {1, 3, 10}) {
        GreedyTokenSampler sampler(Float16(0), eot, withTopK(topK), RandomSource::seeded(1));
        const SamplingResult result = sampler.update({7}, makeLogits(values), {-0.25f});
        EXPECT_EQ(result.tokens, (std::vector<int>{7, 1}));
        ASSERT_EQ(result.logProbs.size(), 2u);
        EXPECT_EQ(result.logProbs[0], -0.25f);
        EXPECT_NEAR(result.logProbs[1], logSoftmax(values, 1), 1e-4);
        EXPECT_FALSE(result.completed);
    }
}

TEST(GreedyTokenSampler, SamplingTheEndTokenCompletesTheSequence) {
    std::vector<float> values(10, 0.0f);
    values[eot] = 3.0f;
    GreedyTokenSampler sampler(Float16(0), eot, withTopK(5));
    EXPECT_TRUE(sampler.update({}, makeLogits(values), {}).completed);
}

TEST(GreedyTokenSampler, DrawsAtATemperatureAmongTheTopKWithTheirProbabilities) {
    // Token 2 has three times the probability of token 5 at temperature 1; the rest is masked.
    std::vector<float> values(10, -std::numeric_limits<float>::infinity());
    values[2] = std::log(3.0f);
    values[5] = 0.0f;
    GreedyTokenSampler sampler(Float16(1), eot, withTopK(5), RandomSource::seeded(42));
    std::map<int, int> counts;
    for (int i = 0; i < 4000; ++i) {
        const SamplingResult result = sampler.update({}, makeLogits(values), {});
        ++counts[result.tokens.back()];
        const double expected = result.tokens.back() == 2 ? std::log(0.75) : std::log(0.25);
        ASSERT_NEAR(result.logProbs.back(), expected, 1e-3);
    }
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[2] / 4000.0, 0.75, 0.03);

    // The same seed draws the same tokens.
    GreedyTokenSampler first(Float16(1), eot, withTopK(5), RandomSource::seeded(7));
    GreedyTokenSampler second(Float16(1), eot, withTopK(5), RandomSource::seeded(7));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(first.sample(makeLogits(values)), second.sample(makeLogits(values)));
}

TEST(GreedyTokenSampler, TemperatureScalesTheLogitsBeforeTheSoftmax) {
    const std::vector<float> values{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    GreedyTokenSampler sampler(Float16(0.5f), eot, withTopK(1), RandomSource::seeded(3));
    for (int i = 0; i < 20; ++i) {
        const TokenChoice choice = sampler.sample(makeLogits(values));
        EXPECT_EQ(choice.token, 0);  // k = 1 always takes the likeliest
        EXPECT_NEAR(choice.logProb, logSoftmax(values, 0, 2.0f), 1e-4);
    }
}

TEST(GreedyTokenSampler, ADrawEqualToARunningSumMovesOnToTheNextCandidate) {
    std::vector<float> values(10, -std::numeric_limits<float>::infinity());
    values[3] = 0.0f;
    values[6] = 0.0f;
    // Half of 2^24: the draw lands exactly on the first running sum, 0.5.
    GreedyTokenSampler sampler(
        Float16(1), eot, withTopK(2),
        std::make_shared<ScriptedRandom>(std::deque<std::uint32_t>{1u << 23, (1u << 23) - 1}));
    EXPECT_EQ(sampler.sample(makeLogits(values)).token, 6);
    EXPECT_EQ(sampler.sample(makeLogits(values)).token, 3);
}

TEST(GreedyTokenSampler, WithEveryTokenForbiddenEndsTheWindow) {
    const std::vector<float> values(10, -std::numeric_limits<float>::infinity());
    for (float temperature : {0.0f, 1.0f}) {
        GreedyTokenSampler sampler(Float16(temperature), eot, withTopK(5));
        const SamplingResult result = sampler.update({4}, makeLogits(values), {0});
        EXPECT_EQ(result.tokens.back(), eot);
        EXPECT_TRUE(result.completed);
        EXPECT_TRUE(std::isinf(result.logProbs.back()));
    }
}

TEST(GreedyTokenSampler, FinalizeAppendsTheEndTokenOnlyWhenMissing) {
    GreedyTokenSampler sampler(Float16(0), 50257, withTopK(5));
    EXPECT_EQ(sampler.finalize({50258, 400}, {-0.5f, -0.1f}),
              (SamplingResult{{50258, 400, 50257}, {-0.5f, -0.1f, 0.0f}, true}));
    EXPECT_EQ(sampler.finalize({50258, 50257}, {-0.5f, -0.1f}),
              (SamplingResult{{50258, 50257}, {-0.5f, -0.1f}, true}));
    EXPECT_EQ(sampler.finalize({}, {}), (SamplingResult{{50257}, {0.0f}, true}));
}

TEST(BeamSearchTokenSampler, HoldsItsConfigurationAndRefusesToSample) {
    BeamSearchTokenSampler sampler(5, eot, 1.0f);
    EXPECT_EQ(sampler.maxCandidates(), 5);
    EXPECT_TRUE(sampler.finishedSequences().empty());
    EXPECT_THROW(sampler.update({}, makeLogits({0.0f}), {}), std::logic_error);
    EXPECT_THROW(sampler.finalize({}, {}), std::logic_error);

    struct Refusal {
        int beamSize;
        float patience;
        const char* message;
    };
    for (const Refusal& refusal : {Refusal{5, 0.1f, "Invalid beam size 5 or patience 0.1"},
                                   Refusal{0, 1.0f, "Invalid beam size 0 or patience 1.0"}}) {
        try {
            BeamSearchTokenSampler refused(refusal.beamSize, eot, refusal.patience);
            ADD_FAILURE() << "accepted " << refusal.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), refusal.message);
        }
    }
}

}  // namespace
}  // namespace Murmora
