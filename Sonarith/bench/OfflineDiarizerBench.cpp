// The whole-recording diarizer: clustering of 2,000 embeddings (centroid linkage, and VBx on their
// PLDA-space vectors started from its labels), and the whole pipeline over five minutes of audio
// with the stages at their real sizes on random weights, each model on 2 threads.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "Platform/Async/Spawn.h"
#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Sonarith/Diarizer/Offline/AHCClustering.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerManager.h"
#include "Sonarith/Diarizer/Offline/VBxClustering.h"
#include "Sonarith/Logging/AppLogger.h"

namespace offline_diarizer_bench {

using namespace Sonarith;
namespace fs = std::filesystem;

// `count` vectors around `speakers` random directions, as embeddings of one long meeting are.
std::vector<std::vector<double>> voices(std::size_t count, std::size_t dimension, int speakers,
                                        std::vector<int>* truth = nullptr) {
    std::mt19937 generator(5);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> centres(static_cast<std::size_t>(speakers),
                                             std::vector<double>(dimension));
    for (auto& centre : centres)
        for (auto& value : centre)
            value = normal(generator);
    std::vector<std::vector<double>> vectors(count, std::vector<double>(dimension));
    for (std::size_t i = 0; i < count; ++i) {
        const auto speaker = static_cast<std::size_t>(i % static_cast<std::size_t>(speakers));
        if (truth)
            truth->push_back(static_cast<int>(speaker));
        for (std::size_t d = 0; d < dimension; ++d)
            vectors[i][d] = centres[speaker][d] + 0.3 * normal(generator);
    }
    return vectors;
}

void agglomerativeClustering(benchmark::State& state) {
    const auto embeddings = voices(2000, 256, 8);
    const AHCClustering ahc;
    for (auto _ : state)
        benchmark::DoNotOptimize(ahc.cluster(embeddings, 0.6));
    const std::vector<int> labels = ahc.cluster(embeddings, 0.6);
    state.counters["clusters"] = static_cast<double>(*std::ranges::max_element(labels) + 1);
}
BENCHMARK(agglomerativeClustering)->Unit(benchmark::kMillisecond);

void vbxRefinement(benchmark::State& state) {
    std::vector<int> labels;
    const auto rho = voices(2000, 128, 8, &labels);
    // Start from a partition with every cluster split in two, as a low threshold leaves it.
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = labels[i] * 2 + static_cast<int>(i / 8 % 2);
    const VBxClustering vbx(OfflineDiarizerConfig{}, std::vector<double>(128, 2.0));
    for (auto _ : state)
        benchmark::DoNotOptimize(vbx.refine(rho, labels));
    state.counters["iterations"] = static_cast<double>(vbx.refine(rho, labels).elbos.size());
}
BENCHMARK(vbxRefinement)->Unit(benchmark::kMillisecond);

class OfflineSet {
  public:
    static const OfflineSet& shared() {
        static const OfflineSet set;
        return set;
    }
    ~OfflineSet() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    OfflineDiarizerModels models(int threads) const {
        const ML::MLModelConfiguration configuration{ML::MLComputeUnits::all, threads};
        auto load = [&](const char* name) {
            return ML::MLModel::load((root_ / "offline" / name).string(), configuration);
        };
        OfflineDiarizerModels models;
        models.segmentationModel = load(ML::DiarizerCheckpointCompiler::segmentationName);
        models.fbankModel = load(ML::DiarizerCheckpointCompiler::filterBankName);
        models.embeddingModel = load(ML::DiarizerCheckpointCompiler::embeddingName);
        models.pldaRhoModel = load(ML::DiarizerCheckpointCompiler::pldaRhoName);
        models.pldaPsi = OfflineDiarizerModels::loadPldaPsi(root_ / "offline");
        return models;
    }

  private:
    OfflineSet()
        : root_(fs::temp_directory_path() /
                ("tembra-offline-diarizer-bench-" + std::to_string(::getpid()))) {
        using namespace ML;
        const auto segmentation = (root_ / "segmentation").string();
        const auto embedding = (root_ / "embedding").string();
        const auto plda = (root_ / "plda").string();
        DiarizerCheckpointGenerator::generateSegmentation(
            segmentation, SegmentationCheckpointDimensions::real(), 3);
        DiarizerCheckpointGenerator::generateEmbedding(embedding,
                                                       EmbeddingCheckpointDimensions::real(), 3);
        DiarizerCheckpointGenerator::generatePlda(plda, 3);
        DiarizerCheckpointCompiler::compileOffline(segmentation, embedding, plda,
                                                   (root_ / "offline").string());
    }
    fs::path root_;
};

// Five minutes of two alternating tones with pauses, so every window has audio to read.
std::vector<float> fiveMinutes() {
    std::vector<float> samples(16000 * 300);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t second = i / 16000;
        const float pitch = second % 6 < 3 ? 0.021f : 0.043f;
        samples[i] = second % 6 == 5 ? 0.0f : 0.2f * std::sin(static_cast<float>(i) * pitch);
    }
    return samples;
}

void wholePipelineFiveMinutes(benchmark::State& state) {
    AppLogger::setSink({});
    const OfflineDiarizerModels models = OfflineSet::shared().models(2);
    OfflineDiarizerConfig config;
    // Random segmentation weights mark overlapping speakers nearly everywhere; excluding the
    // overlap would leave no mask to embed and skip the embedding stage's cost.
    config.embedding.excludeOverlap = false;
    const std::vector<float> audio = fiveMinutes();
    std::size_t segments = 0;
    double segmentation = 0, embedding = 0, clustering = 0;
    for (auto _ : state) {
        OfflineDiarizerManager manager(config);
        manager.initialize(models);
        const auto run = Async::blockOn([&] { return manager.process(audio); });
        segments = run.result.segments.size();
        segmentation = run.result.timings->segmentationSeconds;
        embedding = run.result.timings->embeddingExtractionSeconds;
        clustering = run.result.timings->speakerClusteringSeconds;
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["segmentation_s"] = segmentation;
    state.counters["embedding_s"] = embedding;
    state.counters["clustering_s"] = clustering;
}
BENCHMARK(wholePipelineFiveMinutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace offline_diarizer_bench
