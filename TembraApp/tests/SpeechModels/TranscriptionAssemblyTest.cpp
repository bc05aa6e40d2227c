#include "TembraApp/SpeechModels/TranscriptionAssembly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Murmora/Engine/Murmora.h"
#include "TembraApp/tests/SpeechModels/SpeechModelAppSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace transcription_assembly_test {

namespace fs = std::filesystem;
using Testing::servedModel;

std::shared_ptr<Murmora::Murmora> load(const TembraCore::ModelStorage& storage,
                                       std::optional<TembraCore::MurmoraModel> model) {
    return Async::blockOn([&] {
        return TranscriptionAssembly::loadModel(model, storage,
                                                TranscriptionComputePolicy::standard());
    });
}

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

TEST(TranscriptionAssemblyTest, LoadCompilesOnceAndTheEngineTranscribes) {
    TembraCore::Testing::LogCapture log;
    Testing::LiveHarness harness;
    ASSERT_TRUE(harness.download().isVerified());

    const auto engine = load(harness.storage, servedModel());
    ASSERT_TRUE(engine);
    const auto results = Async::blockOn([engine] {
        return engine->transcribe(std::string(TEMBRA_SOURCE_DIR) +
                                  "/../shared/fixtures/speech/jfk.wav");
    });
    EXPECT_FALSE(results.empty());
    EXPECT_NE(log.text().find("murmora model load whisper-base compute mel=cpu+gpu encoder=cpu+ane "
                              "decoder=cpu+ane"),
              std::string::npos);

    const fs::path bundles = TranscriptionAssembly::bundleFolder(
        harness.storage, servedModel(),
        TembraCore::Sha256Verifier::digestOfFolder(harness.storage.folder(servedModel())));
    ASSERT_TRUE(fs::exists(bundles / "TextDecoder.mlmodelc"));
    EXPECT_EQ(bundles.parent_path(), harness.host->cachesDirectory() / "murmora-bundles");
    const auto compiled = inodeOf(bundles / "TextDecoder.mlmodelc");
    ASSERT_TRUE(load(harness.storage, servedModel()));
    EXPECT_EQ(inodeOf(bundles / "TextDecoder.mlmodelc"), compiled);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(bundles.parent_path()), fs::directory_iterator()), 1);
}

TEST(TranscriptionAssemblyTest, NoModelOrNoFolderGivesNoEngine) {
    TembraCore::Testing::LogCapture log;
    Testing::LiveHarness harness;
    EXPECT_FALSE(load(harness.storage, std::nullopt));
    EXPECT_EQ(log.text().find("murmora model load"), std::string::npos);

    EXPECT_FALSE(load(harness.storage, servedModel()));
    EXPECT_NE(log.text().find("murmora model load failed for whisper-base — "), std::string::npos);
    EXPECT_EQ(harness.hub.totalDownloads(), 0);
    EXPECT_EQ(harness.hub.listingCount(), 0);
}

TEST(TranscriptionAssemblyTest, ComputePolicyTexts) {
    EXPECT_EQ(TranscriptionComputePolicy::make(true).summary(),
              "mel=cpu encoder=cpu+ane decoder=cpu+ane");
    EXPECT_EQ(TranscriptionComputePolicy::make(false), TranscriptionComputePolicy::standard());
    TranscriptionComputePolicy odd = TranscriptionComputePolicy::standard();
    odd.textDecoderCompute = static_cast<ML::MLComputeUnits>(7);
    EXPECT_EQ(odd.summary(), "mel=cpu+gpu encoder=cpu+ane decoder=unknown(7)");
    EXPECT_NE(odd, TranscriptionComputePolicy::standard());
}

}  // namespace transcription_assembly_test
}  // namespace TembraApp
