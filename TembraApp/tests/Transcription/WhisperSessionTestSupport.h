#pragma once

// What the Whisper provider and session tests share: a tiny random-weight checkpoint compiled once
// per process into stage bundles, an engine loaded from it whose text decoder is the engine tests'
// scripted decoder (run step by step through the installed logits filters, so the no-speech
// observer and the repetition guard see real logits), a tap on the window audio the engine decodes
// and the speech fixtures.
//
// The scripted decoder "hears" its window: each half second of real audio from the window start
// (the engine's zero padding left out) whose level reaches the word level becomes one word, timed
// at that half second, so what a
// hop should produce follows from the audio alone. Quieter audio that is still audible gives no
// word.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/tests/Support/ScriptedTextDecoder.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TembraApp/tests/Support/WavReader.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace TembraApp::WhisperTesting {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& relative) {
    return fs::path(TEMBRA_SOURCE_DIR) / ".." / "shared" / "fixtures" / relative;
}

// Level of a span in dBFS (RMS), minus infinity for digital silence.
inline double levelOf(const float* samples, std::size_t count) {
    if (count == 0)
        return -INFINITY;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(count));
    return rms > 0 ? 20 * std::log10(rms) : -INFINITY;
}

// The samples scaled so that their loudest half second sits at `loudestDBFS`.
inline std::vector<float> scaledTo(std::vector<float> samples, double loudestDBFS) {
    double loudest = -INFINITY;
    for (std::size_t at = 0; at < samples.size(); at += 8000)
        loudest = std::max(loudest, levelOf(samples.data() + at,
                                            std::min<std::size_t>(8000, samples.size() - at)));
    const double gain = std::pow(10.0, (loudestDBFS - loudest) / 20);
    for (float& sample : samples)
        sample = static_cast<float>(sample * gain);
    return samples;
}

inline std::vector<float> speech(const std::string& relative, double loudestDBFS) {
    return scaledTo(Testing::readMonoWav(fixture("speech/" + relative)), loudestDBFS);
}

// A tiny Whisper checkpoint (English tokenizer) compiled into stage bundles, once per process.
class TinyWhisperBundles {
  public:
    static const TinyWhisperBundles& shared() {
        static const TinyWhisperBundles instance;
        return instance;
    }
    ~TinyWhisperBundles() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path checkpoint() const { return root_ / "checkpoint"; }
    fs::path bundles() const { return root_ / "bundles"; }

  private:
    TinyWhisperBundles()
        : root_(fs::temp_directory_path() /
                ("tembra-whisper-session-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        ML::WhisperCheckpointDimensions dimensions;
        dimensions.dModel = 32;
        dimensions.ffnDim = 128;
        dimensions.vocabSize = 51865;
        ML::WhisperCheckpointGenerator::generate(checkpoint().string(), dimensions, 11);
        TessaronCore::Testing::writeEnglishWhisperTokenizer(checkpoint());
        ML::WhisperCheckpointCompiler::compile(checkpoint().string(), bundles().string());
    }
    fs::path root_;
};

// Passes every window to the real feature extractor and keeps the last one's audio, with the
// start and end of every engine call (so overlapping decodes would show).
class WindowAudioTap final : public Murmora::FeatureExtracting {
  public:
    explicit WindowAudioTap(std::shared_ptr<Murmora::FeatureExtracting> inner)
        : inner_(std::move(inner)) {}

    std::optional<int> melCount() const override { return inner_->melCount(); }
    std::optional<int> windowSamples() const override { return inner_->windowSamples(); }
    Async::Task<Murmora::MLArrayRef> logMelSpectrogram(Murmora::MLArrayRef audio) override {
        {
            std::lock_guard guard(lock_);
            const std::vector<float> values = audio->toFloatArray();
            std::size_t length = values.size();
            while (length > 0 && values[length - 1] == 0.0f)
                --length;
            lastWindow_.assign(values.begin(), values.begin() + static_cast<long>(length));
        }
        co_return co_await inner_->logMelSpectrogram(audio);
    }

    std::vector<float> lastWindow() const {
        std::lock_guard guard(lock_);
        return lastWindow_;
    }

  private:
    std::shared_ptr<Murmora::FeatureExtracting> inner_;
    mutable std::mutex lock_;
    std::vector<float> lastWindow_;
};

// The scripted decoder played one step at a time through the decoder's installed filters.
class HearingDecoder final : public MurmoraTestSupport::ScriptedTextDecoder {
  public:
    enum class Script {
        hear,     // one word per loud second of the window
        silence,  // the no-speech token dominates the first step
        loop,     // a word, then the same word over and over
        fail,     // every decode throws
    };
    static constexpr double wordLevelDBFS = -38;

    explicit HearingDecoder(std::shared_ptr<WindowAudioTap> tap) : tap_(std::move(tap)) {}

    std::atomic<Script> script{Script::hear};
    std::atomic<int> decodes{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> forcedEnds{0};

    std::optional<int> logitsSize() const override { return 51865; }

    static const std::vector<std::string>& vocabulary() {
        static const std::vector<std::string> words{
            " one",  " two", " three", " four", " five",  " six",   " seven", " eight",
            " nine", " ten", " red",   " blue", " green", " black", " white", " house"};
        return words;
    }

    Async::Task<Murmora::DecodingResult> decode(Murmora::MLArrayRef,
                                                std::shared_ptr<Murmora::DecodingInputsType> inputs,
                                                std::shared_ptr<Murmora::TokenSampling>,
                                                Murmora::DecodingOptions,
                                                Murmora::TranscriptionCallback) override {
        if (running_.fetch_add(1) != 0)
            ++overlaps;
        ++decodes;
        struct Leave {
            std::atomic<int>& running;
            ~Leave() { --running; }
        } leave{running_};
        // Long enough that two decodes asked at once would overlap without the gate.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (script.load() == Script::fail)
            throw std::runtime_error("scripted decode failure");
        co_return play(plannedTokens(), inputs->initialPrompt());
    }

  private:
    int timestamp(double seconds) const {
        return tokenizer()->specialTokens().timeTokenBegin +
               static_cast<int>(std::lround(seconds / 0.02));
    }
    int noSpeechToken() const {
        for (const char* name : {"<|nospeech|>", "<|nocaptions|>"}) {
            const auto id = tokenizer()->tokenId(name);
            if (id && tokenizer()->tokenText(*id) == name)
                return *id;
        }
        throw std::logic_error("no no-speech token");
    }

    // The word's first text token: the tokenizer wraps plain text in special tokens.
    int word(std::size_t index) const {
        const int specialBegin = tokenizer()->specialTokens().specialTokenBegin;
        for (int id : tokenizer()->encode(vocabulary()[index % vocabulary().size()]))
            if (id < specialBegin)
                return id;
        throw std::logic_error("word without a text token");
    }

    std::vector<int> plannedTokens() const {
        std::vector<int> tokens;
        switch (script.load()) {
            case Script::silence:
                tokens = {timestamp(0), word(0), timestamp(1)};
                break;
            case Script::loop:
                // Two words, then one word in segments of its own until the guard ends it.
                tokens = {timestamp(0),   word(1), timestamp(0.5),
                          timestamp(0.5), word(3), timestamp(1.0)};
                for (int i = 2; i < 24; ++i) {
                    tokens.push_back(timestamp(i * 0.5));
                    tokens.push_back(word(2));
                    tokens.push_back(timestamp(i * 0.5 + 0.5));
                }
                break;
            default: {
                // Half seconds from the window start; a last part of at least 0.1 s counts.
                const std::vector<float> window = tap_->lastWindow();
                for (std::size_t start = 0; start + 1600 <= window.size(); start += 8000) {
                    const std::size_t length = std::min<std::size_t>(8000, window.size() - start);
                    if (levelOf(window.data() + start, length) < wordLevelDBFS)
                        continue;
                    const double from = static_cast<double>(start) / 16000;
                    tokens.push_back(timestamp(from));
                    tokens.push_back(word(start / 8000));
                    tokens.push_back(timestamp(from + static_cast<double>(length) / 16000));
                }
                break;
            }
        }
        return tokens;
    }

    // Each step offers the planned token; the filters may end the text instead.
    Murmora::DecodingResult play(const std::vector<int>& planned, std::vector<int> prompt) {
        const auto& special = tokenizer()->specialTokens();
        const int vocabularySize = *logitsSize();
        Murmora::DecodingResult result;
        result.language = "en";
        result.avgLogProb = -0.2f;
        result.compressionRatio = 1.2f;
        std::vector<int> sequence = std::move(prompt);
        const auto filters = logitsFilters();
        for (std::size_t step = 0; step <= planned.size(); ++step) {
            const int offered = step < planned.size() ? planned[step] : special.endToken;
            Murmora::MLMultiArray logits({1, 1, vocabularySize},
                                         TessaronCore::MLMultiArrayDataType::float16);
            auto* values = logits.data<TessaronCore::Float16>();
            for (int i = 0; i < vocabularySize; ++i)
                values[i] = static_cast<TessaronCore::Float16>(0);
            values[offered] = static_cast<TessaronCore::Float16>(10);
            if (step == 0 && script.load() == Script::silence)
                values[noSpeechToken()] = static_cast<TessaronCore::Float16>(15);
            for (const auto& filter : filters)
                logits = filter->filterLogits(logits, sequence);
            const bool ended = offered != special.endToken &&
                               std::isinf(static_cast<float>(values[offered])) &&
                               static_cast<float>(values[special.endToken]) == 0.0f;
            if (ended)
                ++forcedEnds;
            const int token = ended ? special.endToken : offered;
            result.tokens.push_back(token);
            result.tokenLogProbs.push_back({{token, -0.1f}});
            sequence.push_back(token);
            if (token == special.endToken)
                break;
        }
        return result;
    }

    std::shared_ptr<WindowAudioTap> tap_;
    std::atomic<int> running_{0};
};

// An engine on the tiny bundles; with a hearing decoder unless `randomDecoder`.
struct TinyEngine {
    std::shared_ptr<Murmora::Murmora> murmora;
    std::shared_ptr<WindowAudioTap> tap;
    std::shared_ptr<HearingDecoder> decoder;

    explicit TinyEngine(bool randomDecoder = false) {
        const auto& bundles = TinyWhisperBundles::shared();
        Murmora::MurmoraConfig config;
        config.modelFolder = bundles.bundles().string();
        config.tokenizerFolder = bundles.checkpoint();
        config.verbose = false;
        config.logLevel = TessaronCore::Logging::LogLevel::error;
        config.load = true;
        config.download = false;
        murmora = Async::blockOn([config] { return Murmora::Murmora::create(config); });
        tap = std::make_shared<WindowAudioTap>(murmora->featureExtractor());
        murmora->setFeatureExtractor(tap);
        if (randomDecoder)
            return;
        decoder = std::make_shared<HearingDecoder>(tap);
        decoder->setTokenizer(murmora->tokenizer());
        murmora->setTextDecoder(decoder);
    }
};

}  // namespace TembraApp::WhisperTesting
