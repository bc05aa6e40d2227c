// The speaker-diarization stages at their real sizes on random weights, generated and compiled
// into a temporary folder at start, at 1 and 2 threads: segmentation of one 10-second window and
// of a batch of 32, one speaker embedding with its features (the online stage computes them from
// the waveform), the offline filter bank and embedding, PLDA of 32 rows, and a live window pass
// (segmentation and three embeddings, what the online diarizer runs per 10 s of audio at most).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Platform/ML/MLModel.h"

namespace diarizer_stages_bench {

using namespace ML;
namespace fs = std::filesystem;

constexpr std::int64_t window = 160000;
constexpr std::int64_t weightFrames = 589;

class Bundles {
  public:
    static const Bundles& shared() {
        static const Bundles bundles;
        return bundles;
    }
    ~Bundles() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string offline(const char* name) const { return (root_ / "offline" / name).string(); }
    std::string online(const char* name) const { return (root_ / "online" / name).string(); }

  private:
    Bundles()
        : root_(fs::temp_directory_path() /
                ("tembra-diarizer-bench-" + std::to_string(::getpid()))) {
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
        DiarizerCheckpointCompiler::compileOnline(segmentation, embedding,
                                                  (root_ / "online").string());
    }
    fs::path root_;
};

std::shared_ptr<MLModel> model(const std::string& path, int threads) {
    return MLModel::load(path, {MLComputeUnits::all, threads});
}

std::shared_ptr<MLMultiArray> signal(std::vector<std::int64_t> shape, int variant = 0) {
    auto array = std::make_shared<MLMultiArray>(shape, MLMultiArrayDataType::float32);
    float* values = array->data<float>();
    for (std::int64_t i = 0; i < array->count(); ++i)
        values[i] = 0.1f * std::sin(static_cast<float>(i) * (0.013f + 0.002f * variant)) +
                    0.05f * std::sin(static_cast<float>(i) * 0.31f);
    return array;
}

// A mask for the first row only, as the extractor sends one speaker per prediction.
std::shared_ptr<MLMultiArray> firstRowMask() {
    auto mask = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{3, weightFrames},
                                               MLMultiArrayDataType::float32);
    std::fill_n(mask->data<float>(), weightFrames / 2, 1.0f);
    return mask;
}

void run(benchmark::State& state, const MLModel& stage, const MLDictionaryFeatureProvider& input) {
    for (auto _ : state)
        benchmark::DoNotOptimize(stage.prediction(input));
}

void BM_Segmentation(benchmark::State& state) {
    const auto batch = state.range(0);
    const auto stage =
        model(Bundles::shared().offline(DiarizerCheckpointCompiler::segmentationName),
              static_cast<int>(state.range(1)));
    run(state, *stage, MLDictionaryFeatureProvider({{"audio", signal({batch, 1, window})}}));
    state.counters["windows/s"] = benchmark::Counter(static_cast<double>(batch),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Segmentation)
    ->ArgsProduct({{1, 32}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OnlineEmbedding(benchmark::State& state) {
    const auto stage =
        model(Bundles::shared().online(DiarizerCheckpointCompiler::onlineEmbeddingName),
              static_cast<int>(state.range(0)));
    // Two waveforms in turn: the stage keeps the last waveform's feature map, and each
    // iteration here stands for a new chunk.
    const MLDictionaryFeatureProvider chunks[] = {
        MLDictionaryFeatureProvider(
            {{"waveform", signal({3, window}, 0)}, {"mask", firstRowMask()}}),
        MLDictionaryFeatureProvider(
            {{"waveform", signal({3, window}, 1)}, {"mask", firstRowMask()}})};
    std::size_t turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(stage->prediction(chunks[turn++ % 2]));
}
BENCHMARK(BM_OnlineEmbedding)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OfflineFeaturesAndEmbedding(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto fbank =
        model(Bundles::shared().offline(DiarizerCheckpointCompiler::filterBankName), threads);
    const auto embedding =
        model(Bundles::shared().offline(DiarizerCheckpointCompiler::embeddingName), threads);
    const MLDictionaryFeatureProvider audio({{"audio", signal({1, 1, window})}});
    auto weights = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, weightFrames},
                                                  MLMultiArrayDataType::float32, 1.0f);
    for (auto _ : state) {
        const auto features = fbank->prediction(audio);
        benchmark::DoNotOptimize(embedding->prediction(MLDictionaryFeatureProvider(
            {{"fbank_features", *features->featureValue("fbank_features")},
             {"weights", MLFeatureValue(weights)}})));
    }
}
BENCHMARK(BM_OfflineFeaturesAndEmbedding)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PldaRho32(benchmark::State& state) {
    const auto stage = model(Bundles::shared().offline(DiarizerCheckpointCompiler::pldaRhoName),
                             static_cast<int>(state.range(0)));
    run(state, *stage, MLDictionaryFeatureProvider({{"embeddings", signal({32, 256})}}));
}
BENCHMARK(BM_PldaRho32)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the online diarizer computes per 10-second chunk at most: the segmentation and one
// embedding for each of three local speakers.
void BM_LiveWindowPass(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto segmentation = model(
        Bundles::shared().online(DiarizerCheckpointCompiler::onlineSegmentationName), threads);
    const auto embedding =
        model(Bundles::shared().online(DiarizerCheckpointCompiler::onlineEmbeddingName), threads);
    const MLDictionaryFeatureProvider chunk({{"audio", signal({1, 1, window})}});
    // Every pass is a new chunk: its first embedding computes the feature map, the other two
    // speakers reuse it.
    const MLDictionaryFeatureProvider speakers[] = {
        MLDictionaryFeatureProvider(
            {{"waveform", signal({3, window}, 0)}, {"mask", firstRowMask()}}),
        MLDictionaryFeatureProvider(
            {{"waveform", signal({3, window}, 1)}, {"mask", firstRowMask()}})};
    std::size_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(segmentation->prediction(chunk));
        const auto& speaker = speakers[turn++ % 2];
        for (int s = 0; s < 3; ++s)
            benchmark::DoNotOptimize(embedding->prediction(speaker));
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LiveWindowPass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace diarizer_stages_bench
