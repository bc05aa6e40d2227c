// One pass of the online diarizer over a 10 s window, with its two stages at their real sizes on
// random weights, each model on 2 threads. The pass has to stay far below the 10 s it covers for
// live diarization to keep up with a recording.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "Platform/ML/DiarizerCheckpointCompiler.h"
#include "Platform/ML/DiarizerCheckpointGenerator.h"
#include "Sonarith/Diarizer/Online/DiarizerManager.h"
#include "Sonarith/Logging/AppLogger.h"

namespace online_diarizer_bench {

using namespace Sonarith;
namespace fs = std::filesystem;

class OnlinePair {
  public:
    static const OnlinePair& shared() {
        static const OnlinePair instance;
        return instance;
    }
    ~OnlinePair() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    DiarizerModels models(int threads) const {
        const ML::MLModelConfiguration configuration{ML::MLComputeUnits::all, threads};
        return DiarizerModelLoading::load(
            root_ / "online" / ML::DiarizerCheckpointCompiler::onlineSegmentationName,
            root_ / "online" / ML::DiarizerCheckpointCompiler::onlineEmbeddingName, configuration);
    }

  private:
    OnlinePair()
        : root_(fs::temp_directory_path() /
                ("tembra-online-diarizer-bench-" + std::to_string(::getpid()))) {
        using namespace ML;
        const auto segmentation = (root_ / "segmentation").string();
        const auto embedding = (root_ / "embedding").string();
        DiarizerCheckpointGenerator::generateSegmentation(
            segmentation, SegmentationCheckpointDimensions::real(), 3);
        DiarizerCheckpointGenerator::generateEmbedding(embedding,
                                                       EmbeddingCheckpointDimensions::real(), 3);
        DiarizerCheckpointCompiler::compileOnline(segmentation, embedding,
                                                  (root_ / "online").string());
    }
    fs::path root_;
};

void onlineWindowTenSeconds(benchmark::State& state) {
    AppLogger::setSink({});
    DiarizerManager diarizer;
    diarizer.initialize(OnlinePair::shared().models(2));
    std::vector<float> window(160000);
    for (std::size_t i = 0; i < window.size(); ++i) {
        const float pitch = i < 80000 ? 0.021f : 0.043f;
        window[i] = 0.2f * std::sin(static_cast<float>(i) * pitch);
    }
    std::size_t segments = 0;
    for (auto _ : state)
        segments = diarizer.performCompleteDiarization(window).segments.size();
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["speakers"] = static_cast<double>(diarizer.speakerManager.speakerCount());
}
BENCHMARK(onlineWindowTenSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace online_diarizer_bench
