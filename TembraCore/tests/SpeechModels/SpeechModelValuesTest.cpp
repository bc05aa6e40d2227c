#include <gtest/gtest.h>

#include <fstream>

#include "TembraCore/SpeechModels/DownloadState.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TembraCore/SpeechModels/ModelSelector.h"
#include "TembraCore/SpeechModels/ModelStorage.h"
#include "TembraCore/tests/SpeechModels/SpeechModelTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace speech_model_values_test {

namespace fs = std::filesystem;
using Testing::TemporaryFolder;
using Testing::writeFile;

TEST(ModelCatalogTest, RowsOrderAndLookups) {
    const auto& models = ModelCatalog::models();
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].modelId, "whisper-base");
    EXPECT_EQ(models[1].modelId, "whisper-small");
    EXPECT_EQ(models[2].modelId, "whisper-large-v3");
    EXPECT_EQ(ModelCatalog::model(ModelTier::balanced).modelId, "whisper-small");
    EXPECT_EQ(ModelCatalog::model(std::string_view("openai_whisper-small")), std::nullopt);
    EXPECT_EQ(models[2].tokenizerRepo(), "openai/whisper-large-v3");
    EXPECT_EQ(Testing::modelNamed("x", "a_b_c").tokenizerRepo(), "a/b_c");
    EXPECT_EQ(Testing::modelNamed("x", "plain").tokenizerRepo(), "plain");

    using ModelInUse::chosenFirst;
    const auto ids = [](const std::vector<MurmoraModel>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows)
            result.push_back(row.modelId);
        return result;
    };
    EXPECT_EQ(ids(chosenFirst(models, "whisper-large-v3")),
              (std::vector<std::string>{"whisper-large-v3", "whisper-base", "whisper-small"}));
    EXPECT_EQ(ids(chosenFirst(models, "nope")), ids(models));
    EXPECT_EQ(ids(chosenFirst(models, std::nullopt)), ids(models));
}

TEST(ModelCatalogTest, ChoiceStoreReadsNothingFromMissingEmptyOrUnreadableRows) {
    Testing::LogCapture log;
    Testing::MigratedDatabase database(DatabaseTier::global);
    auto prefs = std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    TranscriptionModelChoiceStore store(prefs);
    EXPECT_EQ(store.chosenModelId(), std::nullopt);
    store.setChosenModelId("");
    EXPECT_EQ(store.chosenModelId(), std::nullopt);
    store.setChosenModelId("whisper-small");
    EXPECT_EQ(store.chosenModelId(), "whisper-small");
    database.execute("DROP TABLE app_prefs");
    EXPECT_EQ(store.chosenModelId(), std::nullopt);
    EXPECT_NE(log.text().find("model choice read failed reason="), std::string::npos);
}

TEST(ModelSelectorTest, TiersFollowTheMemoryFloors) {
    struct Case {
        std::int64_t bytes;
        DeviceClass deviceClass;
        ModelTier preferred;
        ModelTier chosen;
        const char* reason;
    };
    const Case cases[] = {
        {8000000000, DeviceClass::mac, ModelTier::accurate, ModelTier::accurate, "fits"},
        {7999999999, DeviceClass::mac, ModelTier::accurate, ModelTier::balanced,
         "ram-downgrade accurate->balanced"},
        {1000000000, DeviceClass::mac, ModelTier::balanced, ModelTier::fast,
         "ram-downgrade balanced->fast"},
        {999999999, DeviceClass::mac, ModelTier::fast, ModelTier::fast, "ram-floor->fast"},
        {32000000000, DeviceClass::mac, ModelTier::fast, ModelTier::fast, "fits"},
    };
    Testing::LogCapture log;
    for (const Case& c : cases) {
        ModelSelector selector(std::make_shared<FixedHardwareProfileProvider>(
            HardwareProfile{c.bytes, 1, c.deviceClass}));
        EXPECT_EQ(selector.choose(c.preferred), c.chosen) << c.bytes;
        EXPECT_NE(log.text().find(std::string("reason=") + c.reason + " class=mac"),
                  std::string::npos)
            << c.reason;
    }
    // A tablet counts its available memory, not its total.
    ModelSelector tablet(std::make_shared<FixedHardwareProfileProvider>(
        HardwareProfile{16000000000, 2000000000, DeviceClass::iPad}));
    EXPECT_EQ(tablet.choose(ModelTier::balanced), ModelTier::fast);
    EXPECT_NE(log.text().find("class=iPad availGB=2.0 totalGB=16.0"), std::string::npos);

    EXPECT_EQ(tablet.choose(ModelTier::balanced, ThermalState::critical), ModelTier::fast);
    EXPECT_NE(log.text().find("model selector thermal=critical already-fast"), std::string::npos);
    ModelSelector big(std::make_shared<FixedHardwareProfileProvider>(
        HardwareProfile{16000000000, 1, DeviceClass::mac}));
    EXPECT_EQ(big.choose(ModelTier::accurate, ThermalState::serious), ModelTier::fast);
    EXPECT_NE(log.text().find("model selector thermal-clamp accurate->fast thermal=serious"),
              std::string::npos);
    EXPECT_EQ(big.choose(ModelTier::accurate, ThermalState::fair), ModelTier::accurate);
}

TEST(ModelSelectorTest, FixedProviderAndProfileCoding) {
    const HardwareProfile a{1, 2, DeviceClass::mac}, b{3, 4, DeviceClass::iPhone};
    FixedHardwareProfileProvider provider(std::vector<HardwareProfile>{a, b});
    EXPECT_EQ(provider.currentProfile(), a);
    EXPECT_EQ(provider.currentProfile(), b);
    EXPECT_EQ(provider.currentProfile(), b);

    EXPECT_EQ(HardwareProfile::decoded(b.encoded()), b);
    EXPECT_EQ(b.encoded(), R"({"totalRAMBytes":3,"availableRAMBytes":4,"deviceClass":"iPhone"})");
    EXPECT_EQ(HardwareProfile::decoded(R"({"totalRAMBytes":3,"availableRAMBytes":4})"),
              std::nullopt);
    EXPECT_EQ(HardwareProfile::decoded(
                  R"({"totalRAMBytes":3,"availableRAMBytes":4,"deviceClass":"watch"})"),
              std::nullopt);
}

TEST(DownloadStateTest, RowsReadBackAsStates) {
    struct Case {
        MurmoraDownloadState row;
        DownloadState state;
    };
    using T = TembraError::Transcription;
    using Testing::storedRow;
    const auto failed = [](T error) { return DownloadState::failed(TembraError(error)); };
    const T unknown = T::ModelDownloadFailed{TembraError::ModelDownloadFailure::unknown};
    const Case cases[] = {
        {storedRow("m", "Verified"), DownloadState::notDownloaded()},
        {storedRow("m", ""), DownloadState::notDownloaded()},
        {storedRow("m", "verified"), DownloadState::verified()},
        {storedRow("m", "downloading", 5), DownloadState::downloading(5, 0)},
        {storedRow("m", "paused", 7, 9), DownloadState::paused(7)},
        {storedRow("m", "disk_insufficient"), DownloadState::diskInsufficient(0)},
        {storedRow("m", "failed"), failed(unknown)},
        {storedRow("m", "failed", 0, std::nullopt, "download_failed:transferErrorX"),
         failed(unknown)},
        {storedRow("m", "failed", 0, std::nullopt, "checksum_mismatch"),
         failed(T::checksumMismatch)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadStateMachine::state(c.row), c.state) << c.row.status;

    const MurmoraDownloadState row = Testing::storedRow("m", "failed");
    for (const T& error :
         {T(T::DiskInsufficient{0}), T(T::checksumMismatch), T(T::modelPurged),
          T(T::offlineDuringDownload), T(T::noVerifiedModel),
          T(T::ModelDownloadFailed{TembraError::ModelDownloadFailure::unknownModel}),
          T(T::ModelDownloadFailed{TembraError::ModelDownloadFailure::transferError}),
          T(T::ModelDownloadFailed{TembraError::ModelDownloadFailure::unknown})})
        EXPECT_EQ(DownloadErrorTag::error(DownloadErrorTag::tag(error), row), error);
}

TEST(DownloadStateTest, Transitions) {
    using D = DownloadState;
    EXPECT_TRUE(DownloadStateMachine::canTransition(D::verifying(), D::verifyFailed(1)));
    EXPECT_FALSE(DownloadStateMachine::canTransition(D::verifying(), D::verifyFailed(2)));
    EXPECT_FALSE(DownloadStateMachine::canTransition(D::paused(1), D::paused(1)));
    EXPECT_TRUE(DownloadStateMachine::canTransition(D::paused(1), D::downloading(1, 2)));
    EXPECT_TRUE(DownloadStateMachine::canTransition(
        D::failed(TembraError(TembraError::Transcription::checksumMismatch)), D::notDownloaded()));
    EXPECT_FALSE(DownloadStateMachine::canTransition(D::verified(), D::verifying()));
}

TEST(ModelFolderIntegrityTest, FolderDigestCoversNamesAndContentsOnly) {
    TemporaryFolder root;
    const fs::path folder = root.path() / "model";
    fs::create_directories(folder / "dir");
    writeFile(folder / "a.bin", "alpha");
    writeFile(folder / "dir" / "b.bin", "beta");
    const std::string expected = [&] {
        const std::string text = "a.bin\n" + Sha256Verifier::digest(folder / "a.bin") +
                                 "\ndir/b.bin\n" + Sha256Verifier::digest(folder / "dir/b.bin") +
                                 "\n";
        const fs::path listing = root.path() / "listing";
        writeFile(listing, text);
        return Sha256Verifier::digest(listing);
    }();
    EXPECT_EQ(Sha256Verifier::digestOfFolder(folder), expected);
    EXPECT_EQ(Sha256Verifier::digest(folder / "a.bin"),
              "8ed3f6ad685b959ead7022518e1af76cd816f8e8ec7ccdda1ed4018e8f2223f8");

    const auto fingerprint = FolderFingerprint::capture(folder);
    writeFile(folder / ".hidden", "ignored");
    fs::create_directories(folder / ".cache");
    fs::create_symlink("/etc/hostname", folder / ".cache" / "link");
    EXPECT_EQ(Sha256Verifier::digestOfFolder(folder), expected);
    EXPECT_EQ(FolderFingerprint::capture(folder), fingerprint);

    fs::last_write_time(folder / "a.bin",
                        fs::last_write_time(folder / "a.bin") + std::chrono::seconds(3));
    EXPECT_NE(FolderFingerprint::capture(folder), fingerprint);
    EXPECT_EQ(Sha256Verifier::digestOfFolder(folder), expected);

    fs::rename(folder / "a.bin", folder / "dir" / "a.bin");
    EXPECT_NE(Sha256Verifier::digestOfFolder(folder), expected);

    fs::create_symlink(folder / "dir" / "a.bin", folder / "a.bin");
    EXPECT_THROW(Sha256Verifier::digestOfFolder(folder), UnsafeModelEntryError);
    EXPECT_THROW(FolderFingerprint::capture(folder), UnsafeModelEntryError);

    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    fs::create_directories(root.path() / "empty");
    EXPECT_EQ(Sha256Verifier::digestOfFolder(root.path() / "empty"), empty);
    EXPECT_EQ(Sha256Verifier::digestOfFolder(root.path() / "missing"), empty);
    EXPECT_TRUE(FolderFingerprint::capture(root.path() / "missing").entries.empty());
}

TEST(ModelFolderIntegrityTest, DiarizerModelsAreFoundOnlyWhenComplete) {
    TemporaryFolder resources;
    EXPECT_EQ(BundledModelLocator::diarizerModelsFolder(std::nullopt), std::nullopt);
    const fs::path folder = resources.path() / "DiarizerModels";
    for (const auto& file : DiarizerModelFacts::requiredFiles()) {
        EXPECT_EQ(BundledModelLocator::diarizerModelsFolder(resources.path()), std::nullopt);
        fs::create_directories((folder / file).parent_path());
        writeFile(folder / file, "data");
    }
    EXPECT_EQ(BundledModelLocator::diarizerModelsFolder(resources.path()), folder);
}

TEST(ModelFolderIntegrityTest, DigestComparison) {
    const std::string lower(64, 'a');
    const std::string upper(64, 'A');
    EXPECT_TRUE(Sha256Verifier::constantTimeEquals(lower, upper));
    EXPECT_FALSE(Sha256Verifier::constantTimeEquals(lower, lower.substr(1)));
    EXPECT_FALSE(Sha256Verifier::constantTimeEquals(lower, std::string(63, 'a') + "b"));
    EXPECT_TRUE(Sha256Verifier::constantTimeEquals("", ""));
}

TEST(ModelStorageTest, FolderQueriesAndRelocation) {
    TemporaryFolder root;
    auto host = std::make_shared<Testing::FolderHost>(root.path());
    ModelStorage storage(host);
    const MurmoraModel& base = ModelCatalog::base();
    EXPECT_EQ(storage.folder(base), root.path() / "Tembra" / "murmora-models" / "whisper-base");
    fs::create_directories(storage.folder(base));
    EXPECT_FALSE(storage.hasContents(base));
    writeFile(storage.folder(base) / ".partial", "12345");
    EXPECT_TRUE(storage.hasContents(base));
    EXPECT_EQ(storage.bytesOnDisk(base), 0);
    writeFile(storage.folder(base) / "model.safetensors", "123");
    EXPECT_EQ(storage.bytesOnDisk(base), 3);

    Testing::LogCapture log;
    const fs::path old = root.path() / "caches" / "murmora-models";
    fs::create_directories(old / "whisper-small");
    fs::create_directories(old / "whisper-large-v3");
    writeFile(old / "whisper-large-v3" / "model.safetensors", "weights");
    fs::create_directories(storage.rootFolder() / "whisper-small");
    EXPECT_TRUE(ModelStorageRelocation::relocate(old, storage.rootFolder()));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(storage.rootFolder() / "whisper-small"));
    EXPECT_TRUE(fs::exists(storage.rootFolder() / "whisper-large-v3" / "model.safetensors"));
    EXPECT_NE(log.text().find("model-storage relocation moved 1 model folder(s)"),
              std::string::npos);
    EXPECT_TRUE(ModelStorageRelocation::relocate(old, storage.rootFolder()));

    EXPECT_EQ(ModelWarmLog::elapsedMs(1000, 1000 + 2999999), 2);
    EXPECT_EQ(ModelWarmLog::elapsedMs(5, 5), 0);
    EXPECT_EQ(ModelWarmLog::warmed("whisper-base", -3),
              "prepareModel: model warmed id=whisper-base elapsedMs=0");
}

TEST(ModelStorageTest, ScriptedClientReportsTicksFromTheResumeOffset) {
    TemporaryFolder root;
    ModelStorage storage(std::make_shared<Testing::FolderHost>(root.path()));
    MockMurmoraDownloadClient client(storage, 1000);
    const auto ticks = [&](std::int64_t from) {
        return Async::blockOn([&]() -> Async::Task<std::vector<std::int64_t>> {
            auto stream = client.download(ModelCatalog::base(), from);
            std::vector<std::int64_t> seen;
            while (auto progress = co_await stream.next())
                seen.push_back(progress->bytesDownloaded);
            co_return seen;
        });
    };
    EXPECT_EQ(ticks(0), (std::vector<std::int64_t>{250, 500, 750, 1000}));
    EXPECT_EQ(ticks(600), (std::vector<std::int64_t>{750, 1000}));
    EXPECT_EQ(ticks(2000), std::vector<std::int64_t>{});
    const auto state = Async::blockOn([&] { return client.localState(ModelCatalog::base()); });
    EXPECT_EQ(state, LocalModelState::present());
    const auto written = Sha256Verifier::digestOfFolder(storage.folder(ModelCatalog::base()));
    EXPECT_EQ(written, MockMurmoraDownloadClient::matchingSetDigest(ModelCatalog::base(), storage));
}

}  // namespace speech_model_values_test
}  // namespace TembraCore
