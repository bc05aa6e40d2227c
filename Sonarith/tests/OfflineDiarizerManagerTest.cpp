#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/Async/Spawn.h"
#include "Sonarith/Diarizer/DiarizationDER.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerManager.h"
#include "Support/LogCapture.h"
#include "Support/OfflineModelDoubles.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace offline_diarizer_manager_test {

using namespace Sonarith;
using Sonarith::Testing::OfflineModelDoubles;

const std::string speakersFolder =
    std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/";

std::vector<float> clip(const std::string& name) {
    const auto source = MappedAudioSampleSource::fromFile(speakersFolder + name, 16000);
    std::vector<float> samples(static_cast<std::size_t>(source->sampleCount()));
    source->copySamples(samples.data(), 0, source->sampleCount());
    return samples;
}

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(16000, 4);
    put(32000, 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(dataBytes, 4);
    for (const float sample : samples)
        put(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))),
            2);
}

// Two talkers (a low and a high voice) taking six turns each with a second of silence between
// turns; the reference turns are the clips' spans.
struct Conversation {
    std::vector<float> samples;
    std::vector<DERSpeakerSegment> reference;
};

Conversation conversation() {
    const std::vector<float> low = clip("morig.wav");
    const std::vector<float> high = clip("forig.wav");
    Conversation result;
    result.samples.assign(8000, 0.0f);
    for (int turn = 0; turn < 6; ++turn)
        for (const auto* voice : {&low, &high}) {
            const double start = static_cast<double>(result.samples.size()) / 16000;
            result.samples.insert(result.samples.end(), voice->begin(), voice->end());
            result.reference.push_back({voice == &low ? "low" : "high", start,
                                        static_cast<double>(result.samples.size()) / 16000});
            result.samples.insert(result.samples.end(), 16000, 0.0f);
        }
    return result;
}

OfflineDiarizerModels doubles() {
    OfflineDiarizerModels models;
    models.segmentationModel = OfflineModelDoubles::segmentation();
    models.fbankModel = OfflineModelDoubles::filterBank();
    models.embeddingModel = OfflineModelDoubles::embedding();
    models.pldaRhoModel = OfflineModelDoubles::pldaRho();
    models.pldaPsi.assign(128, 1.0);
    return models;
}

OfflineDiarizerConfig conversationConfig() {
    OfflineDiarizerConfig config;
    // Turns hold pauses of up to half a second, and the shortest turn is 1.6 s.
    config.postProcessing.minGapDurationSeconds = 0.5;
    config.embedding.minSegmentDurationSeconds = 0.5;
    return config;
}

OfflineDiarizationRun run(OfflineDiarizerManager& manager, const std::filesystem::path& file) {
    return Async::blockOn([&] { return manager.process(file); });
}

std::vector<DERSpeakerSegment> hypothesis(const DiarizationResult& result) {
    std::vector<DERSpeakerSegment> turns;
    for (const auto& segment : result.segments)
        turns.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
    return turns;
}

std::set<std::string> speakers(const DiarizationResult& result) {
    std::set<std::string> names;
    for (const auto& segment : result.segments)
        names.insert(segment.speakerId);
    return names;
}

TEST(OfflineDiarizerManager, DiarizesAMixedConversationFromAWavFile) {
    TembraCore::Testing::TemporaryFolder folder;
    const Conversation mixed = conversation();
    const auto wav = folder.path() / "conversation.wav";
    writeWav(wav, mixed.samples);

    OfflineDiarizerConfig config = conversationConfig();
    config.exportSettings.embeddingsPath = (folder.path() / "embeddings.json").string();
    config.exposeChunkEmbeddings = true;
    OfflineDiarizerManager manager(config);
    manager.initialize(doubles());
    std::vector<std::pair<int, int>> progress;
    const OfflineDiarizationRun result = Async::blockOn([&] {
        return manager.process(
            wav, [&](int done, int expected) { progress.emplace_back(done, expected); });
    });
    ASSERT_FALSE(result.exportFailure) << *result.exportFailure;

    const auto& segments = result.result.segments;
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(speakers(result.result), (std::set<std::string>{"S1", "S2"}));
    for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_GE(segments[i].startTimeSeconds, segments[i - 1].endTimeSeconds)
            << "overlap at " << i;
    const DERResult score =
        DiarizationDER::compute(mixed.reference, hypothesis(result.result), 0.01, 0.5);
    // The reference counts the pauses inside a turn as speech; the doubles bridge pauses up to
    // half a second and leave the rest as missed speech (about 0.06 of the scored reference).
    // Giving one turn to the wrong talker adds at least 0.07 (1.1 s of 15.4 s), so 0.12 fails it.
    EXPECT_LT(score.der, 0.12) << "miss " << score.miss << ", false alarm " << score.falseAlarm
                               << ", confusion " << score.confusion;
    EXPECT_EQ(score.confusion, 0);
    EXPECT_EQ(score.mapping.size(), 2u);

    // Progress for every window of the 2 s stride, in order.
    ASSERT_EQ(progress.size(), 17u);
    EXPECT_EQ(progress.front(), std::make_pair(1, 17));
    EXPECT_EQ(progress.back(), std::make_pair(17, 17));

    // The export holds one object per timed embedding, with its cluster.
    std::ifstream exported(*config.exportSettings.embeddingsPath);
    const nlohmann::json array = nlohmann::json::parse(exported);
    ASSERT_TRUE(array.is_array());
    ASSERT_TRUE(result.result.chunkEmbeddings);
    EXPECT_EQ(array.size(), result.result.chunkEmbeddings->size());
    EXPECT_EQ(array.front().size(), 9u);
    EXPECT_EQ(array.front()["embedding256"].size(), 256u);
    EXPECT_EQ(array.front()["rho128"].size(), 128u);
    EXPECT_TRUE(result.result.speakerDatabase->contains("S1"));
    EXPECT_TRUE(result.result.timings);

    // Ten seconds make five windows of the 2 s stride (this run rewrites the export).
    std::vector<std::pair<int, int>> tenSeconds;
    const std::vector<float> opening(mixed.samples.begin(), mixed.samples.begin() + 160000);
    (void)Async::blockOn([&] {
        return manager.process(
            opening, [&](int done, int expected) { tenSeconds.emplace_back(done, expected); });
    });
    EXPECT_EQ(tenSeconds,
              (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
}

TEST(OfflineDiarizerManager, HonoursSpeakerCountBounds) {
    TembraCore::Testing::TemporaryFolder folder;
    const Conversation mixed = conversation();
    const auto wav = folder.path() / "conversation.wav";
    writeWav(wav, mixed.samples);
    struct Bounds {
        std::optional<int> min, max;
        std::set<std::string> expected;
    };
    for (const Bounds& bounds : {Bounds{std::nullopt, 1, {"S1"}}, Bounds{3, 3, {"S1", "S2", "S3"}},
                                 Bounds{2, 2, {"S1", "S2"}}}) {
        OfflineDiarizerManager manager(conversationConfig().withSpeakers(bounds.min, bounds.max));
        manager.initialize(doubles());
        const auto result = run(manager, wav);
        const auto found = speakers(result.result);
        EXPECT_LE(found.size(), bounds.expected.size());
        for (const auto& name : found)
            EXPECT_TRUE(bounds.expected.contains(name)) << name;
        if (bounds.max == 1)
            EXPECT_EQ(found, bounds.expected);
    }
}

std::shared_ptr<ML::MLModel> failing(const std::shared_ptr<ML::MLModel>& model, const char* what) {
    // Fails every prediction but the warm-up on silence.
    return std::make_shared<Sonarith::Testing::FunctionModel>(
        model->modelDescription(), [model, what](const ML::MLFeatureProvider& input) {
            const auto audio = input.featureValue("audio");
            const auto samples =
                audio ? audio->multiArrayValue()->toFloatArray() : std::vector<float>{};
            if (std::ranges::all_of(samples, [](float v) { return v == 0; }))
                return model->prediction(input);
            throw std::runtime_error(what);
        });
}

std::string failureOf(OfflineDiarizerManager& manager, const std::vector<float>& samples) {
    try {
        (void)Async::blockOn([&] { return manager.process(samples); });
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

TEST(OfflineDiarizerManager, FailuresInRuleOrder) {
    const std::vector<float> samples = conversation().samples;
    // The configuration is refused before any model is asked for.
    OfflineDiarizerConfig invalid;
    invalid.clustering.threshold = 2;
    OfflineDiarizerManager unprepared(invalid);
    EXPECT_EQ(failureOf(unprepared, samples),
              "Invalid configuration: clustering.threshold must be within (0, sqrt(2)], got 2.0");
    EXPECT_FALSE(unprepared.models());

    // Segmentation's failure wins over the embedding stage's.
    OfflineDiarizerModels broken = doubles();
    broken.segmentationModel = failing(broken.segmentationModel, "segmentation broke");
    broken.fbankModel = failing(broken.fbankModel, "filter bank broke");
    OfflineDiarizerManager both(conversationConfig());
    both.initialize(broken);
    EXPECT_EQ(failureOf(both, samples), "segmentation broke");
    broken.segmentationModel = doubles().segmentationModel;
    OfflineDiarizerManager embeddingOnly(conversationConfig());
    embeddingOnly.initialize(broken);
    EXPECT_EQ(failureOf(embeddingOnly, samples), "filter bank broke");

    // Embeddings that are all NaN are no speech, not one NaN cluster.
    OfflineDiarizerModels silent = doubles();
    silent.embeddingModel = std::make_shared<Sonarith::Testing::FunctionModel>(
        silent.embeddingModel->modelDescription(), [](const ML::MLFeatureProvider&) {
            return OfflineModelDoubles::single("embedding", {1, 256},
                                               std::vector<float>(256, std::nanf("")));
        });
    OfflineDiarizerManager nan(conversationConfig());
    nan.initialize(silent);
    EXPECT_EQ(failureOf(nan, samples), "No speech detected in audio");
}

TEST(OfflineDiarizerManager, AFailedExportKeepsTheDiarization) {
    TembraCore::Testing::TemporaryFolder folder;
    OfflineDiarizerConfig config = conversationConfig();
    config.exportSettings.embeddingsPath = (folder.path() / "missing" / "embeddings.json").string();
    OfflineDiarizerManager manager(config);
    manager.initialize(doubles());
    const std::vector<float> samples = conversation().samples;
    const auto run = Async::blockOn([&] { return manager.process(samples); });
    ASSERT_TRUE(run.exportFailure);
    EXPECT_NE(run.exportFailure->find("Failed to export data: "), std::string::npos);
    EXPECT_EQ(speakers(run.result), (std::set<std::string>{"S1", "S2"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

TEST(OfflineDiarizerManager, NonFiniteEmbeddingsStayUnassigned) {
    const double nan = std::nan("");
    EXPECT_EQ(OfflineDiarizerManager::assignToNearestCentroid(
                  {{1, 0.1}, {nan, 0}, {0.1, 1}, {0, 0}}, {{1, 0}, {0, 2}}),
              (std::vector<int>{0, -1, 1, 0}));
    EXPECT_EQ(OfflineDiarizerManager::assignToNearestCentroid({{1, 0}}, {}), (std::vector<int>{0}));

    TimedEmbedding first, second, third;
    first.chunkIndex = 0;
    first.speakerIndex = 1;
    second.chunkIndex = 1;
    second.speakerIndex = 0;
    second.embedding256 = {1.0f, std::nanf("")};
    third.chunkIndex = 5;  // no such window
    SegmentationOutput segmentation;
    segmentation.numChunks = 2;
    segmentation.numSpeakers = 3;
    EXPECT_EQ(OfflineDiarizerManager::chunkAssignments(segmentation, {first, second, third},
                                                       {1, -1, 0}, 2),
              (std::vector<std::vector<int>>{{-2, 1, -2}, {-2, -2, -2}}));
    EXPECT_EQ(OfflineDiarizerManager::validEmbeddingIndices({first, second, third}),
              (std::vector<std::size_t>{0, 2}));
}

}  // namespace offline_diarizer_manager_test
