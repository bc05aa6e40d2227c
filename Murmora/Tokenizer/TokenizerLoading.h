#pragma once

// The engine's tokenizer loading after its models are loaded: tells the model variant from the
// loaded models' sizes, marks the decoder multilingual or not, and finds (or downloads) that
// variant's tokenizer.

#include <filesystem>
#include <memory>
#include <optional>

#include "Murmora/Models/ModelVariant.h"
#include "Murmora/Tokenizer/TokenizerLookup.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Platform/Async/Task.h"

namespace Murmora {

// The vocabulary size of the English-only models; any other size is multilingual.
inline constexpr int englishOnlyVocabularySize = 51864;

// What the loading reads and changes of the engine.
class TokenizerLoadingHost {
  public:
    virtual ~TokenizerLoadingHost() = default;

    virtual std::shared_ptr<WhisperTokenizer> tokenizer() const = 0;
    // Also hands the tokenizer to the text decoder.
    virtual void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) = 0;
    // The text decoder's vocabulary size and the audio encoder's embedding size; absent while
    // that model is not loaded.
    virtual std::optional<int> decoderLogitsSize() const = 0;
    virtual std::optional<int> encoderEmbedSize() const = 0;
    virtual void setModelMultilingual(bool isMultilingual) = 0;
    virtual void setModelVariant(ModelVariant variant) = 0;
    virtual void setTokenizerLoadTime(double seconds) = 0;

    virtual std::optional<std::filesystem::path> tokenizerFolder() const = 0;
    virtual std::optional<std::filesystem::path> modelFolder() const = 0;
    virtual bool useBackgroundDownloadSession() const = 0;
};

// Does nothing when the engine has a tokenizer. Throws WhisperError(tokenizerUnavailable,
// "Tokenizer is unavailable") when either model size is unknown, and passes a failed download
// on. The multilingual flag and the variant are set before the tokenizer is looked for, so they
// stay changed when that fails.
Async::Task<void> loadTokenizerIfNeeded(TokenizerLoadingHost& engine, TokenizerHubFactory hub);

}  // namespace Murmora
