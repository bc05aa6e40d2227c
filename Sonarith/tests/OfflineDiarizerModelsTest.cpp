#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Spawn.h"
#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerManager.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerModels.h"
#include "Sonarith/tests/Support/LoopbackRegistry.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace offline_diarizer_models_test {

using namespace Sonarith;
using TembraCore::Testing::readFile;
using TembraCore::Testing::writeFile;
namespace fs = std::filesystem;

const std::string repoId = "Velamund/speaker-diarization-coreml";

std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(n >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
        const auto n = static_cast<unsigned char>(bytes[i]) << 16;
        text += std::string{alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63]} + "==";
    } else if (i + 2 == bytes.size()) {
        const auto n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += std::string{alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63],
                            alphabet[(n >> 6) & 63]} +
                "=";
    }
    return text;
}

std::string psiFile(const std::string& data) {
    return R"({"config": {}, "tensors": {"psi": {"dtype": "float32", "data_base64": ")" + data +
           R"("}}})";
}

std::string floats(std::size_t count, float value) {
    std::string bytes(count * 4, '\0');
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + i * 4, &value, 4);
    return bytes;
}

// The offline set compiled once from tiny random checkpoints (the real stage graphs).
const fs::path& compiledOfflineSet() {
    static const TembraCore::Testing::TemporaryFolder folder;
    static const fs::path output = [] {
        const auto root = folder.path();
        ML::DiarizerCheckpointGenerator::generateSegmentation(
            (root / "segmentation").string(), ML::SegmentationCheckpointDimensions::tiny(), 21);
        ML::DiarizerCheckpointGenerator::generateEmbedding(
            (root / "embedding").string(), ML::EmbeddingCheckpointDimensions::tiny(), 22);
        ML::DiarizerCheckpointGenerator::generatePlda((root / "plda").string(), 23);
        ML::DiarizerCheckpointCompiler::compileOffline(
            (root / "segmentation").string(), (root / "embedding").string(),
            (root / "plda").string(), (root / "offline").string());
        return root / "offline";
    }();
    return output;
}

void serve(Testing::LoopbackRegistry& registry, const std::string& replacedPsi = {}) {
    for (const auto& entry : fs::recursive_directory_iterator(compiledOfflineSet())) {
        if (!entry.is_regular_file())
            continue;
        const std::string name =
            entry.path().lexically_relative(compiledOfflineSet()).generic_string();
        registry.hub.addFile(repoId, name,
                             name == "plda-parameters.json" && !replacedPsi.empty()
                                 ? replacedPsi
                                 : readFile(entry.path()));
    }
}

TEST(OfflineDiarizerModels, PsiTextDecodesLittleEndianFloats) {
    TembraCore::Testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string file;
        std::vector<double> values;
        const char* failure;
    };
    const Case cases[] = {
        {"six bytes", psiFile(base64(floats(1, 1.5f) + "\x01\x02")), {1.5}, nullptr},
        {"broken over lines", psiFile(base64(floats(1, 0.25f)).insert(3, "\\n")), {0.25}, nullptr},
        {"three bytes", psiFile(base64("abc")), {}, "Processing failed: PLDA psi tensor is empty"},
        {"psi a number",
         R"({"tensors": {"psi": 3}})",
         {},
         "Processing failed: Failed to decode PLDA psi parameters"},
        {"no tensors", R"([1, 2])", {}, "Processing failed: Failed to decode PLDA psi parameters"},
    };
    for (const auto& testCase : cases) {
        writeFile(folder.path() / "plda-parameters.json", testCase.file);
        if (!testCase.failure) {
            EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(folder.path()), testCase.values)
                << testCase.name;
            continue;
        }
        try {
            OfflineDiarizerModels::loadPldaPsi(folder.path());
            ADD_FAILURE() << testCase.name;
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.errorDescription(), testCase.failure) << testCase.name;
        }
    }
    // The base folder's own file wins over the repository's.
    fs::create_directories(folder.path() / "speaker-diarization");
    writeFile(folder.path() / "speaker-diarization" / "plda-parameters.json",
              psiFile(base64(floats(2, 9.0f))));
    writeFile(folder.path() / "plda-parameters.json", psiFile(base64(floats(1, 2.0f))));
    EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(folder.path()), std::vector<double>{2.0});
    fs::remove(folder.path() / "plda-parameters.json");
    EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(folder.path()), (std::vector<double>{9.0, 9.0}));

    TembraCore::Testing::TemporaryFolder empty;
    EXPECT_THROW(OfflineDiarizerModels::loadPldaPsi(empty.path()), OfflineDiarizationError);
}

TEST(OfflineDiarizerModels, LoadsTheCompiledSetFromTheHubAndRefusesAShortPsi) {
    {
        Testing::LoopbackRegistry registry;
        serve(registry);
        const auto models = OfflineDiarizerModels::load(
            registry.local.path() / "Models", ML::MLModelConfiguration{ML::MLComputeUnits::cpuOnly},
            {}, {}, registry.session());
        EXPECT_TRUE(models.segmentationModel && models.fbankModel && models.embeddingModel &&
                    models.pldaRhoModel);
        EXPECT_EQ(models.pldaPsi.size(), 128u);
        EXPECT_TRUE(
            registry
                .logged("OfflineDiarizerModels: Offline diarization models ready (compile: " + [&] {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.3f", models.compilationDuration);
                    return std::string(text);
                }() + "s, computeUnits: segmentation/embedding/plda=.cpuOnly, fbank=.cpuOnly)"));
    }
    {
        Testing::LoopbackRegistry registry;
        serve(registry, psiFile(base64(floats(127, 1.0f))));
        try {
            OfflineDiarizerModels::load(registry.local.path() / "Models", std::nullopt, {}, {},
                                        registry.session());
            ADD_FAILURE() << "a psi of 127 values loaded";
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::modelNotLoaded);
            EXPECT_EQ(error.message(), "PLDA psi holds 127 values, expected 128");
        }
    }
}

TEST(OfflineDiarizerModels, CancelledFirstLoadKeepsTheCache) {
    Testing::LoopbackRegistry registry;
    serve(registry);
    const fs::path models = registry.local.path() / "Models";
    OfflineDiarizerManager loader(OfflineDiarizerConfig{});
    loader.prepareModels(models, ML::MLModelConfiguration{ML::MLComputeUnits::cpuOnly}, false, {},
                         registry.session());
    ASSERT_TRUE(loader.models());
    ASSERT_TRUE(fs::exists(models / "speaker-diarization" / "Segmentation.mlmodelc"));

    OfflineDiarizerManager cancelled(OfflineDiarizerConfig{});
    EXPECT_THROW(cancelled.prepareModels(
                     models, std::nullopt, false, [] { return true; }, registry.session()),
                 Async::CancellationError);
    EXPECT_FALSE(cancelled.models());
    EXPECT_TRUE(fs::exists(models / "speaker-diarization" / "Segmentation.mlmodelc"));
    for (const auto& line : registry.logLines())
        EXPECT_EQ(line.find("Initial offline diarizer model load failed"), std::string::npos);

    // Prepared once, the second call does not load again.
    const auto before = registry.hub.requests().size();
    loader.prepareModels(models, std::nullopt, false, {}, registry.session());
    EXPECT_EQ(registry.hub.requests().size(), before);
    EXPECT_TRUE(registry.logged(
        "OfflineDiarizer: Offline diarizer models already prepared; skipping load"));

    // A forced preparation removes the repository folder, downloads it again and replaces the
    // models.
    const auto first = loader.models()->segmentationModel;
    const auto marker = models / "speaker-diarization" / "stale.txt";
    writeFile(marker, "left by an older copy");
    loader.prepareModels(models, std::nullopt, true, {}, registry.session());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_GT(registry.hub.requests().size(), before);
    EXPECT_NE(loader.models()->segmentationModel, first);
}

TEST(OfflineDiarizerModels, CompiledStagesWithRandomWeightsGiveWellFormedOutput) {
    Testing::LoopbackRegistry registry;
    serve(registry);
    OfflineDiarizerConfig config;
    config.exposeChunkEmbeddings = true;
    // Random segmentation weights mark two or three local speakers at once nearly everywhere;
    // with overlap excluded every mask would be too thin to embed.
    config.embedding.excludeOverlap = false;
    OfflineDiarizerManager manager(config);
    manager.prepareModels(registry.local.path() / "Models",
                          ML::MLModelConfiguration{ML::MLComputeUnits::cpuOnly}, false, {},
                          registry.session());
    // Twelve seconds of a talker from the fixtures, twice over.
    const auto speech = MappedAudioSampleSource::fromFile(
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/vk5qi.wav", 16000);
    std::vector<float> samples(static_cast<std::size_t>(speech->sampleCount()));
    speech->copySamples(samples.data(), 0, speech->sampleCount());
    samples.insert(samples.end(), samples.begin(), samples.end());
    const double duration = static_cast<double>(samples.size()) / 16000;
    {
        const auto run = Async::blockOn([&] { return manager.process(samples); });
        EXPECT_FALSE(run.result.segments.empty());
        const auto& segments = run.result.segments;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].speakerId.rfind('S', 0), 0u);
            EXPECT_GE(segments[i].startTimeSeconds, 0);
            EXPECT_LE(segments[i].endTimeSeconds, duration + 10.0);
            EXPECT_LT(segments[i].startTimeSeconds, segments[i].endTimeSeconds);
            EXPECT_EQ(segments[i].embedding.size(), 256u);
            if (i > 0)
                EXPECT_GE(segments[i].startTimeSeconds, segments[i - 1].endTimeSeconds);
        }
        ASSERT_TRUE(run.result.chunkEmbeddings);
        for (const auto& chunk : *run.result.chunkEmbeddings) {
            EXPECT_EQ(chunk.embedding256.size(), 256u);
            EXPECT_EQ(chunk.rho128.size(), 128u);
        }
        ASSERT_TRUE(run.result.timings);
        EXPECT_GE(run.result.timings->segmentationSeconds, 0);
    }
}

}  // namespace offline_diarizer_models_test
