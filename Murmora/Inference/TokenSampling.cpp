#include "Murmora/Inference/TokenSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

class SystemRandomSource : public RandomSource {
  public:
    std::uint32_t next24Bits() override { return device_() & 0xFFFFFFu; }

  private:
    std::random_device device_;
};

class SeededRandomSource : public RandomSource {
  public:
    explicit SeededRandomSource(std::uint64_t seed) : engine_(seed) {}
    std::uint32_t next24Bits() override { return static_cast<std::uint32_t>(engine_() >> 40); }

  private:
    std::mt19937_64 engine_;
};

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

}  // namespace

float RandomSource::uniform(float lower, float upper) {
    while (true) {
        const float value =
            lower + (upper - lower) * static_cast<float>(next24Bits()) / float(1u << 24);
        if (value != upper)
            return value;
    }
}

std::shared_ptr<RandomSource> RandomSource::system() {
    return std::make_shared<SystemRandomSource>();
}

std::shared_ptr<RandomSource> RandomSource::seeded(std::uint64_t seed) {
    return std::make_shared<SeededRandomSource>(seed);
}

GreedyTokenSampler::GreedyTokenSampler(Float16 temperature, int eotToken,
                                       DecodingOptions decodingOptions,
                                       std::shared_ptr<RandomSource> random)
    : temperature_(temperature),
      eotToken_(eotToken),
      decodingOptions_(std::move(decodingOptions)),
      random_(std::move(random)) {}

TokenChoice GreedyTokenSampler::sample(const MLMultiArray& logits) {
    const std::vector<float> raw = logits.toFloatArray();
    const bool greedy = temperature_ == Float16(0);
    std::vector<float> scaled = raw;
    if (!greedy) {
        const auto inverse = static_cast<float>(Float16(1) / temperature_);
        for (float& value : scaled)
            value *= inverse;
    }

    const float maximum = *std::max_element(scaled.begin(), scaled.end());
    if (!std::isfinite(maximum))
        return {eotToken_, negativeInfinity};
    double sum = 0;
    for (float value : scaled)
        sum += std::exp(static_cast<double>(value - maximum));
    const auto logNormaliser = maximum + static_cast<float>(std::log(sum));
    auto logProbability = [&](int token) { return scaled[token] - logNormaliser; };

    if (greedy) {
        const auto token = static_cast<int>(std::max_element(raw.begin(), raw.end()) - raw.begin());
        return {token, logProbability(token)};
    }

    // The k likeliest tokens, likeliest first (lower id first among equals).
    const int vocabulary = static_cast<int>(scaled.size());
    const int k = std::clamp(decodingOptions_.topK, 1, vocabulary);
    std::vector<int> candidates(vocabulary);
    std::iota(candidates.begin(), candidates.end(), 0);
    std::partial_sort(
        candidates.begin(), candidates.begin() + k, candidates.end(),
        [&](int a, int b) { return scaled[a] > scaled[b] || (scaled[a] == scaled[b] && a < b); });
    candidates.resize(k);

    std::vector<float> probabilities(k);
    float total = 0;
    for (int i = 0; i < k; ++i) {
        probabilities[i] = std::exp(logProbability(candidates[i]));
        total += probabilities[i];
    }
    // The first candidate whose running sum passes the draw; rounding that reaches no candidate
    // keeps the likeliest.
    const float draw = random_->uniform(0, total);
    int chosen = candidates.front();
    float running = 0;
    for (int i = 0; i < k; ++i) {
        running += probabilities[i];
        if (draw < running) {
            chosen = candidates[i];
            break;
        }
    }
    return {chosen, logProbability(chosen)};
}

SamplingResult GreedyTokenSampler::update(const std::vector<int>& tokens,
                                          const MLMultiArray& logits,
                                          const std::vector<float>& logProbs) {
    const TokenChoice choice = sample(logits);
    SamplingResult result{tokens, logProbs, choice.token == eotToken_};
    result.tokens.push_back(choice.token);
    result.logProbs.push_back(choice.logProb);
    return result;
}

SamplingResult GreedyTokenSampler::finalize(const std::vector<int>& tokens,
                                            const std::vector<float>& logProbs) {
    SamplingResult result{tokens, logProbs, true};
    if (tokens.empty() || tokens.back() != eotToken_) {
        result.tokens.push_back(eotToken_);
        result.logProbs.push_back(0);
    }
    return result;
}

BeamSearchTokenSampler::BeamSearchTokenSampler(int beamSize, int eotToken, float patience)
    : beamSize_(beamSize),
      eotToken_(eotToken),
      patience_(patience),
      maxCandidates_(static_cast<int>(static_cast<float>(beamSize) * patience)) {
    if (maxCandidates_ <= 0)
        throw std::invalid_argument("Invalid beam size " + std::to_string(beamSize) +
                                    " or patience " + TessaronCore::Logging::describe(patience));
}

SamplingResult BeamSearchTokenSampler::update(const std::vector<int>&, const MLMultiArray&,
                                              const std::vector<float>&) {
    throw std::logic_error("Not implemented: update(tokens:logits:logProbs:)");
}

SamplingResult BeamSearchTokenSampler::finalize(const std::vector<int>&,
                                                const std::vector<float>&) {
    throw std::logic_error("Not implemented: finalize(tokens:logProbs:)");
}

}  // namespace Murmora
