#pragma once

// Stand-ins for the whole-recording diarizer's four stages that compute from the audio itself,
// small enough to run in a test: a voice-activity and pitch tracker stands in for the learned
// ones. Segmentation marks every run of loud frames as one local speaker, picked by the run's
// median pitch (below `pitchSplitHz` slot 0, else slot 1); the filter bank gives each frame its
// activity and pitch; the embedding is the mask-weighted histogram of log pitch (256 bins, unit
// length); the PLDA projection sums neighbouring pairs of bins, scaled to the spread of a
// real PLDA space.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace Sonarith::Testing {

class FunctionModel final : public ML::MLModel {
  public:
    using Body =
        std::function<std::unique_ptr<ML::MLFeatureProvider>(const ML::MLFeatureProvider&)>;
    FunctionModel(ML::MLModelDescription description, Body body)
        : MLModel(std::move(description), {}), body_(std::move(body)) {}
    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
        return body_(input);
    }

  private:
    Body body_;
};

struct OfflineModelDoubles {
    static constexpr int frames = 589;
    static constexpr float quietRms = 0.02f;
    static constexpr float pitchSplitHz = 145.0f;
    static constexpr int bridgedFrames = 30;  // about half a second
    static constexpr float decisive = 10.0f;  // the winning class's score, the others 0

    struct FrameVoice {
        float rms = 0;
        float f0 = 0;  // Hz; 0 when quiet or unvoiced
    };

    // Activity and autocorrelation pitch of `frames` equal frames, on every other sample (the
    // fixtures were recorded at 8 kHz).
    static std::vector<FrameVoice> voiceTrack(const float* samples, std::int64_t count) {
        std::vector<FrameVoice> track(frames);
        constexpr int window = 320;  // 40 ms at 8 kHz
        const double frameLength = static_cast<double>(count) / frames;
        std::vector<float> x(window);
        for (int f = 0; f < frames; ++f) {
            const auto centre = static_cast<std::int64_t>((f + 0.5) * frameLength);
            double energy = 0;
            for (int i = 0; i < window; ++i) {
                const std::int64_t at = centre + 2 * (i - window / 2);
                x[i] = at >= 0 && at < count ? samples[at] : 0.0f;
                energy += static_cast<double>(x[i]) * x[i];
            }
            track[f].rms = static_cast<float>(std::sqrt(energy / window));
            if (track[f].rms < quietRms)
                continue;
            double mean = 0;
            for (const float v : x)
                mean += v;
            mean /= window;
            for (auto& v : x)
                v -= static_cast<float>(mean);
            double zero = 0;
            for (const float v : x)
                zero += static_cast<double>(v) * v;
            double best = 0;
            int bestLag = 0;
            for (int lag = 20; lag <= 133; ++lag) {  // 400 to 60 Hz
                double sum = 0;
                for (int i = 0; i + lag < window; ++i)
                    sum += static_cast<double>(x[i]) * x[i + lag];
                if (sum > best) {
                    best = sum;
                    bestLag = lag;
                }
            }
            if (bestLag > 0 && best > 0.3 * zero)
                track[f].f0 = 8000.0f / static_cast<float>(bestLag);
        }
        return track;
    }

    static ML::MLFeatureDescription array(const char* name, std::vector<std::int64_t> shape) {
        ML::MLFeatureDescription description;
        description.name = name;
        description.multiArrayConstraint = ML::MLMultiArrayConstraint{std::move(shape), {}, {}};
        return description;
    }

    static std::unique_ptr<ML::MLFeatureProvider> single(const char* name,
                                                         std::vector<std::int64_t> shape,
                                                         const std::vector<float>& values) {
        ML::MLMultiArray out(std::move(shape), ML::MLMultiArrayDataType::float32);
        std::copy(values.begin(), values.end(), out.data<float>());
        auto provider = std::make_unique<ML::MLDictionaryFeatureProvider>();
        provider->set(name, ML::MLFeatureValue::fromMultiArray(std::move(out)));
        return provider;
    }

    static std::shared_ptr<ML::MLModel> segmentation() {
        ML::MLModelDescription description;
        description.inputDescriptionsByName["audio"] = array("audio", {1, 1, 160000});
        description.outputDescriptionsByName["segments"] = array("segments", {1, frames, 7});
        return std::make_shared<FunctionModel>(description, [](const ML::MLFeatureProvider& input) {
            const auto audio = input.featureValue("audio")->multiArrayValue();
            const auto& shape = audio->shape();
            const std::int64_t batch = shape[0];
            const std::int64_t length = shape.back();
            const std::vector<float> samples = audio->toFloatArray();
            std::vector<float> scores(static_cast<std::size_t>(batch * frames * 7), 0.0f);
            for (std::int64_t b = 0; b < batch; ++b) {
                const auto track = voiceTrack(samples.data() + b * length, length);
                float* out = scores.data() + b * frames * 7;
                // Runs of loud frames (pauses within a turn bridged), one speaker per run.
                for (int f = 0; f < frames;) {
                    if (track[f].rms < quietRms) {
                        out[f * 7] = decisive;
                        ++f;
                        continue;
                    }
                    int end = f, last = f;
                    while (end < frames && end - last <= bridgedFrames) {
                        if (track[end].rms >= quietRms)
                            last = end;
                        ++end;
                    }
                    std::vector<float> pitches;
                    for (int g = f; g <= last; ++g)
                        if (track[g].f0 > 0)
                            pitches.push_back(track[g].f0);
                    std::ranges::sort(pitches);
                    const bool high =
                        !pitches.empty() && pitches[pitches.size() / 2] >= pitchSplitHz;
                    for (int g = f; g <= last; ++g)
                        out[g * 7 + (high ? 2 : 1)] = decisive;
                    f = last + 1;
                }
            }
            return single("segments", {batch, frames, 7}, scores);
        });
    }

    static std::shared_ptr<ML::MLModel> filterBank() {
        ML::MLModelDescription description;
        description.inputDescriptionsByName["audio"] = array("audio", {1, 1, 160000});
        description.outputDescriptionsByName["fbank_features"] =
            array("fbank_features", {1, frames, 2});
        return std::make_shared<FunctionModel>(description, [](const ML::MLFeatureProvider& input) {
            const auto audio = input.featureValue("audio")->multiArrayValue();
            const std::int64_t batch = audio->shape()[0];
            const std::int64_t length = audio->shape().back();
            const std::vector<float> samples = audio->toFloatArray();
            std::vector<float> features;
            for (std::int64_t b = 0; b < batch; ++b)
                for (const auto& frame : voiceTrack(samples.data() + b * length, length)) {
                    features.push_back(frame.rms >= quietRms ? 1.0f : 0.0f);
                    features.push_back(frame.f0);
                }
            return single("fbank_features", {batch, frames, 2}, features);
        });
    }

    static std::shared_ptr<ML::MLModel> embedding() {
        ML::MLModelDescription description;
        description.inputDescriptionsByName["fbank_features"] =
            array("fbank_features", {1, frames, 2});
        description.inputDescriptionsByName["weights"] = array("weights", {1, frames});
        description.outputDescriptionsByName["embedding"] = array("embedding", {1, 256});
        return std::make_shared<FunctionModel>(description, [](const ML::MLFeatureProvider& input) {
            const std::vector<float> features =
                input.featureValue("fbank_features")->multiArrayValue()->toFloatArray();
            const std::vector<float> weights =
                input.featureValue("weights")->multiArrayValue()->toFloatArray();
            std::vector<double> histogram(256, 0.0);
            const double low = std::log2(60.0), high = std::log2(400.0);
            for (int f = 0; f < frames; ++f) {
                const float f0 = features[static_cast<std::size_t>(f) * 2 + 1];
                if (!(f0 > 0) || !(weights[static_cast<std::size_t>(f)] > 0))
                    continue;
                const double bin = (std::log2(f0) - low) / (high - low) * 255.0;
                for (int k = 0; k < 256; ++k)
                    histogram[k] += weights[static_cast<std::size_t>(f)] *
                                    std::exp(-0.5 * std::pow((k - bin) / 6.0, 2));
            }
            double norm = 0;
            for (const double v : histogram)
                norm += v * v;
            std::vector<float> embedding(256, 1.0f / 16.0f);
            if (norm > 0)
                for (int k = 0; k < 256; ++k)
                    embedding[k] = static_cast<float>(histogram[k] / std::sqrt(norm));
            return single("embedding", {1, 256}, embedding);
        });
    }

    static std::shared_ptr<ML::MLModel> pldaRho() {
        ML::MLModelDescription description;
        description.inputDescriptionsByName["embeddings"] = array("embeddings", {1, 256});
        description.outputDescriptionsByName["rho"] = array("rho", {1, 128});
        return std::make_shared<FunctionModel>(description, [](const ML::MLFeatureProvider& input) {
            const auto embeddings = input.featureValue("embeddings")->multiArrayValue();
            const std::int64_t rows = embeddings->shape()[0];
            const std::vector<float> values = embeddings->toFloatArray();
            std::vector<float> rho(static_cast<std::size_t>(rows * 128));
            for (std::int64_t r = 0; r < rows; ++r)
                for (int d = 0; d < 128; ++d)
                    rho[r * 128 + d] =
                        30.0f * (values[r * 256 + 2 * d] + values[r * 256 + 2 * d + 1]);
            return single("rho", {rows, 128}, rho);
        });
    }
};

}  // namespace Sonarith::Testing
