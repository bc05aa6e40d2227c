// Encoder time per 30-second window and decoder time per token at the published tiny and base
// sizes, on random weights generated into a temporary folder at start. When
// TEMBRA_BENCH_CHECKPOINT_DIR names a folder, the checkpoints are kept there (as <folder>/tiny and
// <folder>/base, reused when present) so torch_whisper_bench.py can time the same weights.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/WhisperCheckpointCompiler.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"

using namespace ML;
namespace fs = std::filesystem;

namespace {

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
    std::string path(const std::string& size, const std::string& stage, bool half = false) const {
        return (root_ / size / (half ? "half" : "bundles") / (stage + ".mlmodelc")).string();
    }

  private:
    Bundles()
        : root_(fs::temp_directory_path() / ("tembra-ml-bench-" + std::to_string(::getpid()))) {
        const std::map<std::string, WhisperCheckpointDimensions> sizes = {
            {"tiny", WhisperCheckpointDimensions::tiny()},
            {"base", WhisperCheckpointDimensions::base()}};
        const char* keptFolder = std::getenv("TEMBRA_BENCH_CHECKPOINT_DIR");
        const bool keep = keptFolder != nullptr && *keptFolder != '\0';
        for (const auto& [name, dimensions] : sizes) {
            const auto checkpoint =
                (keep ? fs::path(keptFolder) / name : root_ / name / "checkpoint").string();
            // The generation config is written last, so its presence marks a complete checkpoint.
            if (!keep || !fs::exists(fs::path(checkpoint) / "generation_config.json"))
                WhisperCheckpointGenerator::generate(checkpoint, dimensions, 3);
            WhisperCheckpointCompiler::compile(checkpoint, (root_ / name / "bundles").string(),
                                               {224, false, false});
            WhisperCheckpointCompiler::compile(checkpoint, (root_ / name / "half").string(),
                                               {224, true, true});
            if (!keep)
                fs::remove_all(checkpoint);
        }
    }
    fs::path root_;
};

std::string sizeName(const benchmark::State& state) {
    return state.range(0) == 0 ? "tiny" : "base";
}

// The second argument is the thread count, 0 for one per hardware thread; a third, when 1, loads
// the bundle compiled with half-precision weights.
MLModelConfiguration configuration(const benchmark::State& state) {
    return {MLComputeUnits::all, static_cast<int>(state.range(1))};
}

std::string label(const benchmark::State& state) {
    return sizeName(state) + ", " +
           (state.range(1) == 0 ? std::string("all threads")
                                : std::to_string(state.range(1)) + " thread(s)") +
           (state.range(2) == 1 ? ", fp16 weights" : ", fp32 weights");
}

std::shared_ptr<MLMultiArray> array(std::vector<std::int64_t> shape, MLMultiArrayDataType type) {
    return std::make_shared<MLMultiArray>(std::move(shape), type);
}

std::shared_ptr<MLMultiArray> arrayOf(const MLModel& model, const std::string& input) {
    const auto& constraint =
        *model.modelDescription().inputDescriptionsByName.at(input).multiArrayConstraint;
    return array(constraint.shape, constraint.dataType);
}

// The argument is the thread count.
void BM_MelSpectrogram(benchmark::State& state) {
    const auto model = MLModel::load(Bundles::shared().path("tiny", "MelSpectrogram"),
                                     {MLComputeUnits::all, static_cast<int>(state.range(0))});
    const auto audio = arrayOf(*model, "audio");
    for (std::int64_t i = 0; i < audio->count(); ++i)
        audio->data<float>()[i] = static_cast<float>((i * 7919) % 2000) / 4000.0f - 0.25f;
    const MLDictionaryFeatureProvider input({{"audio", MLFeatureValue(audio)}});
    for (auto _ : state)
        benchmark::DoNotOptimize(model->prediction(input));
}

void BM_AudioEncoderWindow(benchmark::State& state) {
    const auto model =
        MLModel::load(Bundles::shared().path(sizeName(state), "AudioEncoder", state.range(2) == 1),
                      configuration(state));
    const auto features = arrayOf(*model, "melspectrogram_features");
    for (std::int64_t i = 0; i < features->count(); ++i)
        features->data<Float16>()[i] = Float16(static_cast<float>(i % 97) / 97.0f - 0.5f);
    const MLDictionaryFeatureProvider input(
        {{"melspectrogram_features", MLFeatureValue(features)}});
    for (auto _ : state)
        benchmark::DoNotOptimize(model->prediction(input));
    state.SetLabel(label(state));
}

// One token at position 32 of a window (the cross-attention keys of the window already made).
void BM_TextDecoderToken(benchmark::State& state) {
    const auto model =
        MLModel::load(Bundles::shared().path(sizeName(state), "TextDecoder", state.range(2) == 1),
                      configuration(state));
    const std::int64_t position = 32;
    std::map<std::string, MLFeatureValue> values;
    for (const auto& [name, description] : model->modelDescription().inputDescriptionsByName)
        values.emplace(name, MLFeatureValue(arrayOf(*model, name)));
    const auto embeds = values.at("encoder_output_embeds").multiArrayValue();
    for (std::int64_t i = 0; i < embeds->count(); ++i)
        embeds->data<Float16>()[i] = Float16(static_cast<float>(i % 89) / 89.0f - 0.5f);
    values.at("input_ids").multiArrayValue()->data<std::int32_t>()[0] = 50364;
    values.at("cache_length").multiArrayValue()->data<std::int32_t>()[0] = position;
    values.at("kv_cache_update_mask").multiArrayValue()->data<std::int32_t>()[position] = 1;
    const auto padding = values.at("decoder_key_padding_mask").multiArrayValue();
    for (std::int64_t i = 0; i < padding->count(); ++i)
        padding->data<Float16>()[i] = Float16(i <= position ? 0.0f : -10000.0f);
    const MLDictionaryFeatureProvider input(values);
    model->prediction(input);
    for (auto _ : state)
        benchmark::DoNotOptimize(model->prediction(input));
    state.SetLabel(label(state));
}

// Which kernels ran belongs with the figures: OpenBLAS picks its own for the processor (or takes
// OPENBLAS_CORETYPE from the environment), and the element-wise steps pick their instruction set.
const bool kernelsReported = [] {
    benchmark::AddCustomContext("kernels", MLModel::kernelDescription());
    return true;
}();

}  // namespace

// Wall time, and the CPU time of the whole process (the pool's workers included) beside it.
BENCHMARK(BM_MelSpectrogram)
    ->ArgsProduct({{1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_AudioEncoderWindow)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_TextDecoderToken)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
