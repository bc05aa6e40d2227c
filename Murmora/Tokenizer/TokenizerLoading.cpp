#include "Murmora/Tokenizer/TokenizerLoading.h"

#include <chrono>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

using TessaronCore::Logging;

Async::Task<void> loadTokenizerIfNeeded(TokenizerLoadingHost& engine, TokenizerHubFactory hub) {
    if (engine.tokenizer()) {
        Logging::debug("Tokenizer already exists on Murmora, skipping load");
        co_return;
    }
    const auto logitsSize = engine.decoderLogitsSize();
    const auto embedSize = engine.encoderEmbedSize();
    if (!logitsSize || !embedSize)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    engine.setModelMultilingual(*logitsSize != englishOnlyVocabularySize);
    const ModelVariant variant = detectVariant(*logitsSize, *embedSize);
    engine.setModelVariant(variant);
    Logging::debug("Loading tokenizer for " + std::string(description(variant)));
    const auto start = std::chrono::steady_clock::now();

    // The model folder itself, then the hub layout below it, after the hub location and the
    // tokenizer folder that the lookup searches first.
    std::vector<std::filesystem::path> modelFolderLocations;
    if (const auto modelFolder = engine.modelFolder()) {
        modelFolderLocations.push_back(*modelFolder);
        modelFolderLocations.push_back(
            hub(*modelFolder, false).localRepoLocation(tokenizerRepository(variant)));
    }
    // Arguments are built before the await: GCC 12 may destroy temporaries of an awaited call
    // twice.
    auto loading = loadTokenizer(variant, engine.tokenizerFolder(), std::move(modelFolderLocations),
                                 engine.useBackgroundDownloadSession(), std::move(hub));
    std::shared_ptr<WhisperTokenizerWrapper> tokenizer = co_await std::move(loading);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine.setTokenizerLoadTime(seconds);
    engine.setTokenizer(std::move(tokenizer));
    Logging::debug("Loaded tokenizer in " + TextUtilities::twoDecimals(seconds) + "s");
}

}  // namespace Murmora
