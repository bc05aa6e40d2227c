// Speech-model folder costs on a generated checkpoint of the base model's published size: the
// full folder digest a download's verification computes, presence() once the folder is proven
// (one directory walk with attributes), and the first load's compile into stage bundles.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Murmora/Engine/Murmora.h"
#include "Platform/Async/Spawn.h"
#include "Platform/ML/WhisperCheckpointGenerator.h"
#include "TembraApp/SpeechModels/TranscriptionAssembly.h"
#include "TembraCore/SpeechModels/MockMurmoraDownloadClient.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TembraCore/SpeechModels/MurmoraModelManager.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

namespace {

namespace fs = std::filesystem;

// A base-size checkpoint installed as the "whisper-base" model folder, made once per run.
struct BaseModelFolder {
    static BaseModelFolder& shared() {
        static BaseModelFolder instance;
        return instance;
    }
    ~BaseModelFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root =
        fs::temp_directory_path() / ("tembra-speech-bench-" + std::to_string(::getpid()));
    std::shared_ptr<TembraCore::Testing::FolderHost> host =
        std::make_shared<TembraCore::Testing::FolderHost>(root);
    TembraCore::ModelStorage storage{host};
    TembraCore::MurmoraModel model = TembraCore::ModelCatalog::base();

  private:
    BaseModelFolder() {
        fs::remove_all(root);
        const fs::path folder = storage.folder(model);
        ML::WhisperCheckpointGenerator::generate(folder.string(),
                                                 ML::WhisperCheckpointDimensions::base(), 5);
        TessaronCore::Testing::writeEnglishWhisperTokenizer(folder);
    }
};

void BM_FolderDigestOfBaseCheckpoint(benchmark::State& state) {
    auto& folder = BaseModelFolder::shared();
    const fs::path path = folder.storage.folder(folder.model);
    std::int64_t bytes = folder.storage.bytesOnDisk(folder.model);
    for (auto _ : state)
        benchmark::DoNotOptimize(TembraCore::Sha256Verifier::digestOfFolder(path));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FolderDigestOfBaseCheckpoint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresenceOnProvenFolder(benchmark::State& state) {
    auto& folder = BaseModelFolder::shared();
    TembraCore::Testing::MigratedDatabase database(TembraCore::DatabaseTier::global);
    auto repository = std::make_shared<TembraCore::MurmoraDownloadStateRepository>(
        database.repository<TembraCore::MurmoraDownloadStateRepository>());
    TembraCore::MurmoraModel model = folder.model;
    model.expectedSha256 = TembraCore::Sha256Verifier::digestOfFolder(folder.storage.folder(model));
    TembraCore::MurmoraDownloadState row;
    row.modelId = model.modelId;
    row.status = "verified";
    repository->insert(row);
    auto manager = TembraCore::MurmoraModelManager::create(
        std::make_shared<TembraCore::MockMurmoraDownloadClient>(folder.storage, 1), repository,
        folder.storage,
        TembraCore::ModelSelector(std::make_shared<TembraCore::FixedHardwareProfileProvider>(
            TembraCore::HardwareProfile{16000000000, 8000000000, TembraCore::DeviceClass::mac})),
        std::make_shared<TembraCore::TranscriptionModelChoiceStore>(
            std::make_shared<TembraCore::AppPrefsRepository>(
                database.repository<TembraCore::AppPrefsRepository>())),
        {model});
    // The first call proves the folder with a full hash; the timed ones walk it.
    if (!Async::blockOn([manager] { return manager->presence(); }).hasReadyModel())
        state.SkipWithError("the folder was not proven");
    for (auto _ : state)
        benchmark::DoNotOptimize(Async::blockOn([manager] { return manager->presence(); }));
}
BENCHMARK(BM_PresenceOnProvenFolder)->Unit(benchmark::kMicrosecond);

void BM_FirstLoadCompileOfBaseCheckpoint(benchmark::State& state) {
    auto& folder = BaseModelFolder::shared();
    const fs::path cache =
        folder.host->cachesDirectory() / TembraApp::TranscriptionAssembly::bundleCacheFolderName;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(cache);
        state.ResumeTiming();
        auto engine = Async::blockOn([&] {
            return TembraApp::TranscriptionAssembly::loadModel(
                folder.model, folder.storage, TembraApp::TranscriptionComputePolicy::standard());
        });
        if (!engine)
            state.SkipWithError("the model did not load");
    }
}
BENCHMARK(BM_FirstLoadCompileOfBaseCheckpoint)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
