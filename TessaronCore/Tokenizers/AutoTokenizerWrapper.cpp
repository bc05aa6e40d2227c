#include "TessaronCore/Tokenizers/AutoTokenizerWrapper.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "TessaronCore/Tokenizers/PreTrainedTokenizer.h"

namespace TessaronCore {

namespace {

constexpr const char* configFileName = "tokenizer_config.json";
constexpr const char* dataFileName = "tokenizer.json";

std::optional<std::string> readIfPresent(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw TokenizerError(TokenizerError::Reason::malformedFile, "cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

struct TokenizerFiles {
    std::string config;
    std::string data;
};

// The configuration is looked for first, so a folder without any tokenizer files reports the
// missing configuration.
TokenizerFiles readTokenizerFiles(const std::filesystem::path& folder) {
    auto config = readIfPresent(folder / configFileName);
    if (!config)
        throw TokenizerError(TokenizerError::Reason::missingConfig,
                             "no tokenizer configuration in " + folder.string());
    auto data = readIfPresent(folder / dataFileName);
    if (!data)
        throw TokenizerError(TokenizerError::Reason::missingTokenizerData,
                             "no tokenizer data in " + folder.string());
    return {std::move(*config), std::move(*data)};
}

}  // namespace

Async::Task<std::shared_ptr<const Tokenizer>> AutoTokenizerWrapper::fromPretrained(
    std::string pretrained, HubApiWrapper::FileDownload hubApi, bool strict) {
    std::vector<std::string> patterns{"*.json"};
    std::string revision = "main";
    std::filesystem::path folder =
        co_await hubApi(std::move(pretrained), std::move(revision), std::move(patterns));
    const TokenizerFiles files = readTokenizerFiles(folder);
    co_return AutoTokenizer::from(files.config, files.data, strict);
}

Async::Task<std::shared_ptr<const Tokenizer>> AutoTokenizerWrapper::fromModelFolder(
    std::filesystem::path modelFolder, bool strict) {
    const TokenizerFiles files = readTokenizerFiles(modelFolder);
    co_return std::make_shared<const PreTrainedTokenizer>(files.config, files.data, strict);
}

}  // namespace TessaronCore
