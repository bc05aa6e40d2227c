#include "Murmora/Tokenizer/WhisperTokenizerWrapper.h"

#include <algorithm>
#include <map>

#include "Murmora/Tokenizer/TokenizerConstants.h"
#include "TessaronCore/Text/UnicodeText.h"

namespace Murmora {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

std::size_t firstReplacement(const std::vector<std::string>& characters) {
    return static_cast<std::size_t>(
        std::find(characters.begin(), characters.end(), replacementCharacter) - characters.begin());
}

// Stands in for the platform's language recogniser where only the choice of split depends on
// it: the language of the dominant script, for the scripts written without spaces between words.
std::optional<std::string> unspacedLanguageOfScript(const std::optional<std::string>& script) {
    static const std::map<std::string, std::string> languages = {
        {"Hani", "zh"}, {"Jpan", "ja"}, {"Thai", "th"}, {"Laoo", "lo"}, {"Mymr", "my"}};
    if (!script)
        return std::nullopt;
    const auto found = languages.find(*script);
    if (found == languages.end())
        return std::nullopt;
    return found->second;
}

}  // namespace

WhisperTokenizerWrapper::WhisperTokenizerWrapper(
    TessaronCore::TokenizerWrapper tokenizer, std::optional<std::filesystem::path> tokenizerFolder)
    : tokenizer_(std::move(tokenizer)), tokenizerFolder_(std::move(tokenizerFolder)) {
    auto idOr = [&](const char* text, int standardId) {
        return tokenizer_.convertTokenToId(text).value_or(standardId);
    };
    specialTokens_.endToken = idOr("<|endoftext|>", 50257);
    specialTokens_.englishToken = idOr("<|en|>", 50259);
    specialTokens_.noSpeechToken = idOr("<|nospeech|>", 50362);
    specialTokens_.noTimestampsToken = idOr("<|notimestamps|>", 50363);
    specialTokens_.specialTokenBegin = idOr("<|endoftext|>", 50257);
    specialTokens_.startOfPreviousToken = idOr("<|startofprev|>", 50361);
    specialTokens_.startOfTranscriptToken = idOr("<|startoftranscript|>", 50258);
    specialTokens_.timeTokenBegin = idOr("<|0.00|>", 50364);
    specialTokens_.transcribeToken = idOr("<|transcribe|>", 50359);
    specialTokens_.translateToken = idOr("<|translate|>", 50358);
    specialTokens_.whitespaceToken = idOr(" ", 220);
    for (const auto& entry : Constants::languageCodesByName()) {
        const auto id = tokenizer_.convertTokenToId("<|" + entry.second + "|>");
        if (id && *id > specialTokens_.specialTokenBegin)
            allLanguageTokens_.insert(*id);
    }
}

std::vector<int> WhisperTokenizerWrapper::encode(const std::string& text) const {
    // Prompts and prefixes come from what users type: "<|endoftext|>" in them is text, never the
    // control token it spells.
    return tokenizer_.encode(text, true, false);
}

std::string WhisperTokenizerWrapper::decode(const std::vector<int>& tokens) const {
    return tokenizer_.decode(tokens);
}

std::optional<int> WhisperTokenizerWrapper::tokenId(const std::string& tokenText) const {
    return tokenizer_.convertTokenToId(tokenText);
}

std::optional<std::string> WhisperTokenizerWrapper::tokenText(int tokenId) const {
    return tokenizer_.convertIdToToken(tokenId);
}

WordGroups WhisperTokenizerWrapper::splitAtCharacterBoundaries(
    const std::vector<int>& tokens) const {
    WordGroups groups;
    const auto fullText = TessaronCore::graphemeClusters(decode(tokens));
    std::vector<int> pending;
    std::size_t emitted = 0;
    for (int token : tokens) {
        pending.push_back(token);
        const std::string piece = decode(pending);
        const auto pieceCharacters = TessaronCore::graphemeClusters(piece);
        const std::size_t replacement = firstReplacement(pieceCharacters);
        // A replacement character that the full text has at the same place is part of the text,
        // not a character still waiting for its remaining bytes.
        const bool complete = replacement == pieceCharacters.size() ||
                              (emitted + replacement < fullText.size() &&
                               fullText[emitted + replacement] == replacementCharacter);
        if (!complete)
            continue;
        groups.words.push_back(piece);
        groups.tokens.push_back(std::move(pending));
        pending.clear();
        emitted += pieceCharacters.size();
    }
    return groups;
}

WordGroups WhisperTokenizerWrapper::splitAtSpaces(const std::vector<int>& tokens) const {
    const WordGroups pieces = splitAtCharacterBoundaries(tokens);
    WordGroups words;
    for (std::size_t index = 0; index < pieces.words.size(); ++index) {
        const auto& text = pieces.words[index];
        const auto& pieceTokens = pieces.tokens[index];
        const bool startsWord = words.words.empty() ||
                                pieceTokens.front() >= specialTokens_.specialTokenBegin ||
                                text.starts_with(' ') || TessaronCore::isLonePunctuation(text);
        if (startsWord) {
            words.words.push_back(text);
            words.tokens.push_back(pieceTokens);
            continue;
        }
        words.words.back() += text;
        words.tokens.back().insert(words.tokens.back().end(), pieceTokens.begin(),
                                   pieceTokens.end());
    }
    return words;
}

WordGroups WhisperTokenizerWrapper::wordGroups(const std::vector<int>& tokens) const {
    std::vector<int> textTokens;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(textTokens),
                 [&](int token) { return token < specialTokens_.specialTokenBegin; });
    static const std::set<std::string> unspacedLanguages = {"zh", "ja", "th", "lo", "my", "yue"};
    const auto language =
        unspacedLanguageOfScript(TessaronCore::dominantScript(decode(textTokens)));
    if (language && unspacedLanguages.contains(*language))
        return splitAtCharacterBoundaries(tokens);
    return splitAtSpaces(tokens);
}

}  // namespace Murmora
