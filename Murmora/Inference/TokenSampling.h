#pragma once

// Choosing the next token from a step's filtered logits: greedily at temperature 0, otherwise a
// draw among the k likeliest tokens. The random source is injectable so that decoding at a
// temperature can be repeated exactly.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

using TessaronCore::Float16;
using TessaronCore::MLMultiArray;

struct SamplingResult {
    // The whole sequence, the new token included.
    std::vector<int> tokens;
    // One log-probability per sampled token.
    std::vector<float> logProbs;
    bool completed = false;

    bool operator==(const SamplingResult&) const = default;
};

class TokenSampling {
  public:
    virtual ~TokenSampling() = default;
    virtual SamplingResult update(const std::vector<int>& tokens, const MLMultiArray& logits,
                                  const std::vector<float>& logProbs) = 0;
    virtual SamplingResult finalize(const std::vector<int>& tokens,
                                    const std::vector<float>& logProbs) = 0;
};

// Uniform draws for the sampler. The system source reads the operating system's generator; a
// seeded one repeats its sequence.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // 24 uniformly random bits.
    virtual std::uint32_t next24Bits() = 0;
    // A value in [lower, upper): lower + (upper − lower) × u24 / 2^24, drawn again when rounding
    // lands on upper.
    float uniform(float lower, float upper);

    static std::shared_ptr<RandomSource> system();
    static std::shared_ptr<RandomSource> seeded(std::uint64_t seed);
};

struct TokenChoice {
    int token = 0;
    float logProb = 0;
    bool operator==(const TokenChoice&) const = default;
};

class GreedyTokenSampler : public TokenSampling {
  public:
    GreedyTokenSampler(Float16 temperature, int eotToken, DecodingOptions decodingOptions,
                       std::shared_ptr<RandomSource> random = RandomSource::system());

    Float16 temperature() const { return temperature_; }
    void setTemperature(Float16 value) { temperature_ = value; }
    int eotToken() const { return eotToken_; }
    void setEotToken(int value) { eotToken_ = value; }
    const DecodingOptions& decodingOptions() const { return decodingOptions_; }
    void setDecodingOptions(DecodingOptions value) { decodingOptions_ = std::move(value); }

    // The next token and its log-probability under the (scaled) softmax. When every logit is
    // negative infinity nothing can be drawn: the end token is chosen with a log-probability of
    // negative infinity, which ends the window.
    virtual TokenChoice sample(const MLMultiArray& logits);

    SamplingResult update(const std::vector<int>& tokens, const MLMultiArray& logits,
                          const std::vector<float>& logProbs) override;
    SamplingResult finalize(const std::vector<int>& tokens,
                            const std::vector<float>& logProbs) override;

  private:
    Float16 temperature_;
    int eotToken_;
    DecodingOptions decodingOptions_;
    std::shared_ptr<RandomSource> random_;
};

// Holds a beam-search configuration; the engine never creates it and sampling is not implemented.
class BeamSearchTokenSampler : public TokenSampling {
  public:
    // Throws std::invalid_argument "Invalid beam size <b> or patience <p>" when
    // beamSize × patience truncates to 0 or less.
    BeamSearchTokenSampler(int beamSize, int eotToken, float patience);

    int beamSize() const { return beamSize_; }
    int eotToken() const { return eotToken_; }
    float patience() const { return patience_; }
    int maxCandidates() const { return maxCandidates_; }
    const std::vector<float>& finishedSequences() const { return finishedSequences_; }
    void reset() { finishedSequences_.clear(); }

    // Both refuse with std::logic_error "Not implemented: ...".
    SamplingResult update(const std::vector<int>& tokens, const MLMultiArray& logits,
                          const std::vector<float>& logProbs) override;
    SamplingResult finalize(const std::vector<int>& tokens,
                            const std::vector<float>& logProbs) override;

  private:
    int beamSize_;
    int eotToken_;
    float patience_;
    int maxCandidates_;
    std::vector<float> finishedSequences_;
};

}  // namespace Murmora
