#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <random>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/Diarizer/Online/DiarizerManager.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "Sonarith/tests/Support/RecordingModel.h"

namespace diarizer_manager_test {

using namespace Sonarith;
using Sonarith::Testing::RecordingModel;

constexpr std::int64_t frames = 589;  // the segmentation model's frames per 10 s

// Powerset class per frame: 0 silence, 1/2/3 one local speaker, 4 speakers 0 and 1 together.
std::vector<float> classScores(const std::vector<int>& classes) {
    std::vector<float> scores(classes.size() * 7, 0.0f);
    for (std::size_t f = 0; f < classes.size(); ++f)
        scores[f * 7 + static_cast<std::size_t>(classes[f])] = 1.0f;
    return scores;
}

std::vector<int> runs(std::initializer_list<std::tuple<int, int, int>> spans) {
    std::vector<int> classes(frames, 0);
    for (const auto& [from, to, cls] : spans)
        std::fill(classes.begin() + from, classes.begin() + to, cls);
    return classes;
}

std::vector<float> talker(int index) {
    std::vector<float> v(256, 0.0f);
    v[static_cast<std::size_t>(index)] = 1.0f;
    v[255] = 0.2f;
    return v;
}

// Answers each prediction with the next scripted output, in call order.
class ScriptedModel final : public ML::MLModel {
  public:
    ScriptedModel(std::string name, std::vector<std::int64_t> shape)
        : MLModel({}, {}), name_(std::move(name)), shape_(std::move(shape)) {}
    void push(std::vector<float> values) { script_.push_back(std::move(values)); }
    int calls() const { return calls_; }
    // The second half of the audio the last prediction saw.
    std::vector<float> lastAudioTail() const {
        std::lock_guard lock(mutex_);
        return tail_;
    }

    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (const auto audio = input.featureValue("audio")) {
            if (const auto array = audio->multiArrayValue()) {
                const auto values = array->toFloatArray();
                tail_.assign(values.begin() + std::min<std::size_t>(80000, values.size()),
                             values.end());
            }
        }
        if (script_.empty())
            throw std::runtime_error("script ran out");
        ML::MLMultiArray array(shape_, ML::MLMultiArrayDataType::float32);
        std::copy(script_.front().begin(), script_.front().end(), array.data<float>());
        script_.pop_front();
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set(name_, ML::MLFeatureValue::fromMultiArray(std::move(array)));
        return output;
    }

  private:
    std::string name_;
    std::vector<std::int64_t> shape_;
    mutable std::mutex mutex_;
    mutable std::deque<std::vector<float>> script_;
    mutable int calls_ = 0;
    mutable std::vector<float> tail_;
};

struct Scripted {
    std::shared_ptr<ScriptedModel> segmentation =
        std::make_shared<ScriptedModel>("segments", std::vector<std::int64_t>{1, frames, 7});
    std::shared_ptr<ScriptedModel> embedding =
        std::make_shared<ScriptedModel>("embedding", std::vector<std::int64_t>{1, 256});
    DiarizerManager diarizer;

    explicit Scripted(DiarizerConfig config = DiarizerConfig::defaultConfig()) : diarizer(config) {
        diarizer.speakerManager.speakerThreshold = 0.76f;
        diarizer.speakerManager.embeddingThreshold = 0.56f;
        diarizer.initialize({segmentation, embedding, 0.5});
    }
};

TEST(DiarizerManager, RefusesUnusableSettingsBeforeAnyWork) {
    const std::vector<float> audio(16000 * 12, 0.1f);
    DiarizerManager bare;
    try {
        bare.performCompleteDiarization(audio);
        FAIL();
    } catch (const DiarizerError& error) {
        EXPECT_EQ(error.kind(), DiarizerError::Kind::notInitialized);
    }
    const struct {
        float chunk, overlap;
    } cases[] = {{20, 0}, {10.6f, 0}, {10, 10}, {5, 7}, {0.4f, 0}, {10, -1}};
    for (const auto& item : cases) {
        DiarizerConfig config;
        config.chunkDuration = item.chunk;
        config.chunkOverlap = item.overlap;
        Scripted run(config);
        try {
            run.diarizer.performCompleteDiarization(audio);
            ADD_FAILURE() << item.chunk << " " << item.overlap;
        } catch (const DiarizerError& error) {
            EXPECT_EQ(error.kind(), DiarizerError::Kind::processingFailed);
        }
        EXPECT_EQ(run.segmentation->calls(), 0);
    }
    // 10.4 s rounds to 10 and is accepted.
    DiarizerConfig rounded;
    rounded.chunkDuration = 10.4f;
    Scripted accepted(rounded);
    accepted.segmentation->push(classScores(runs({})));
    accepted.segmentation->push(classScores(runs({})));
    EXPECT_NO_THROW(accepted.diarizer.performCompleteDiarization(audio));
    EXPECT_EQ(accepted.segmentation->calls(), 2);
}

TEST(DiarizerManager, ChunksKeepLabelsAcrossChunksAndCallsOnTheCallersTimeLine) {
    DiarizerConfig config;
    config.debugMode = true;
    Scripted run(config);
    // Chunk 0: talker A on local 0 (frames 0-199), talker B on local 1 (250-449), overlap 200-249.
    run.segmentation->push(classScores(runs({{0, 200, 1}, {200, 250, 4}, {250, 450, 2}})));
    run.embedding->push(talker(0));
    run.embedding->push(talker(1));
    // Chunk 1: B now on local 0, A on local 2.
    run.segmentation->push(classScores(runs({{10, 70, 1}, {100, 400, 3}})));
    run.embedding->push(talker(1));
    run.embedding->push(talker(0));
    // Chunk 2 (5 s of audio, padded): A until the last frame.
    run.segmentation->push(classScores(runs({{300, frames, 1}})));
    run.embedding->push(talker(0));

    std::vector<double> progress;
    const std::vector<float> audio(16000 * 25, 0.1f);
    const DiarizationResult result = run.diarizer.performCompleteDiarization(
        audio, 16000, 100.0, [&](double fraction) { progress.push_back(fraction); });
    EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0, 1.0}));
    EXPECT_EQ(run.segmentation->lastAudioTail(), std::vector<float>(80000, 0.0f));

    const double d = DiarizerManager::frameStepSeconds;
    const struct {
        const char* speaker;
        double start, end;
    } expected[] = {{"1", 100, 100 + 250 * d},
                    {"2", 100 + 200 * d, 100 + 450 * d},
                    {"2", 110 + 10 * d, 110 + 70 * d},
                    {"1", 110 + 100 * d, 110 + 400 * d},
                    {"1", 120 + 300 * d, 120 + frames * d}};
    ASSERT_EQ(result.segments.size(), std::size(expected));
    for (std::size_t i = 0; i < result.segments.size(); ++i) {
        EXPECT_EQ(result.segments[i].speakerId, expected[i].speaker) << i;
        EXPECT_FLOAT_EQ(result.segments[i].startTimeSeconds, static_cast<float>(expected[i].start));
        EXPECT_FLOAT_EQ(result.segments[i].endTimeSeconds, static_cast<float>(expected[i].end));
    }
    ASSERT_TRUE(result.speakerDatabase && result.timings);
    EXPECT_EQ(result.speakerDatabase->size(), 2u);
    EXPECT_EQ(result.timings->audioLoadingSeconds, 0);
    EXPECT_EQ(result.timings->modelCompilationSeconds, 0.5);

    // A later call keeps the database: the same voice is still "2".
    run.segmentation->push(classScores(runs({{0, 100, 2}})));
    run.embedding->push(talker(1));
    const auto again = run.diarizer.performCompleteDiarization(std::vector<float>(16000, 0.1f));
    ASSERT_EQ(again.segments.size(), 1u);
    EXPECT_EQ(again.segments[0].speakerId, "2");
}

TEST(DiarizerManager, SegmentRulesAtTheFrameBoundaries) {
    const DiarizerManager diarizer;
    const auto grid = [](std::initializer_list<std::tuple<int, int, int>> spans) {
        std::vector<std::vector<float>> activity(frames, std::vector<float>(3, 0.0f));
        for (const auto& [from, to, slot] : spans)
            for (int f = from; f < to; ++f)
                activity[static_cast<std::size_t>(f)][static_cast<std::size_t>(slot)] = 1.0f;
        return activity;
    };
    const std::vector<std::vector<float>> embeddings(3, talker(0));
    const std::vector<std::string> ids{"1", "2", "3"};
    // 60 frames last 1.0125 s and pass; 59 frames (0.995625 s) do not.
    const auto sixty = diarizer.createTimedSegments(grid({{10, 70, 0}, {100, 159, 1}}), embeddings,
                                                    ids, {60, 59, 0}, 0, 0.016875);
    ASSERT_EQ(sixty.size(), 1u);
    EXPECT_EQ(sixty[0].speakerId, "1");
    EXPECT_FLOAT_EQ(sixty[0].endTimeSeconds - sixty[0].startTimeSeconds, 1.0125f);
    // Activity exactly at the gate keeps segments; an empty identifier drops them.
    const auto gated = diarizer.createTimedSegments(grid({{0, 100, 0}, {200, 300, 1}}), embeddings,
                                                    {"1", "", "3"}, {10, 100, 0}, 0, 0.016875);
    ASSERT_EQ(gated.size(), 1u);
    EXPECT_EQ(gated[0].speakerId, "1");

    // A weak 0.2 value counts only while another local speaker is above 0.3.
    auto weak = grid({{0, 100, 1}});
    for (int f = 0; f < 200; ++f)
        weak[static_cast<std::size_t>(f)][0] = 0.2f;
    const auto overlap =
        diarizer.createTimedSegments(weak, embeddings, ids, {40, 100, 0}, 0, 0.016875);
    ASSERT_EQ(overlap.size(), 2u);
    EXPECT_FLOAT_EQ(overlap[0].endTimeSeconds, static_cast<float>(100 * 0.016875));
}

TEST(DiarizerManager, ValidationRules) {
    const auto shortClip = AudioValidation::validateAudio(std::vector<float>(8000, 0.5f));
    EXPECT_FALSE(shortClip.isValid);
    EXPECT_EQ(shortClip.durationSeconds, 0.5f);
    EXPECT_EQ(shortClip.issues, std::vector<std::string>{"Audio too short (minimum 1 second)"});
    EXPECT_EQ(AudioValidation::validateAudio(std::vector<float>(16000, 0.0f)).issues,
              std::vector<std::string>{"Audio too quiet or silent"});
    EXPECT_EQ(AudioValidation::validateAudio({}).issues.size(), 3u);
    EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>(256, 0.006f)));
    EXPECT_TRUE(AudioValidation::validateEmbedding(std::vector<float>(256, 0.007f)));
    EXPECT_FALSE(AudioValidation::validateEmbedding({1, std::numeric_limits<float>::infinity()}));
}

TEST(DiarizerManager, RealStagesOnRandomWeightsGiveWellFormedOutput) {
    const auto& fixture = Sonarith::Testing::DiarizerModelsFixture::shared();
    DiarizerManager diarizer;
    diarizer.initialize(DiarizerModelLoading::load(
        fixture.segmentationPath(), fixture.embeddingPath(), ML::MLModelConfiguration{}));
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> audio(16000 * 12);
    for (float& sample : audio)
        sample = noise(random);
    const DiarizationResult result = diarizer.performCompleteDiarization(audio, 16000, 3.0);
    for (const auto& segment : result.segments) {
        EXPECT_GE(segment.startTimeSeconds, 3.0f);
        EXPECT_LE(segment.endTimeSeconds, 3.0f + 20.0f);
        EXPECT_LT(segment.startTimeSeconds, segment.endTimeSeconds);
        EXPECT_EQ(segment.embedding.size(), 256u);
        EXPECT_TRUE(diarizer.speakerManager.hasSpeaker(segment.speakerId));
    }
    EXPECT_EQ(diarizer.extractSpeakerEmbedding(audio).size(), 256u);
    diarizer.cleanup();
    EXPECT_FALSE(diarizer.isAvailable());
    EXPECT_THROW(diarizer.extractSpeakerEmbedding(audio), DiarizerError);
}

}  // namespace diarizer_manager_test
