#include "Murmora/Tokenizer/WhisperTokenizerWrapper.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Murmora/Tokenizer/TokenizerConstants.h"

namespace Murmora {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The user-perceived characters of a text, each as UTF-8.
std::vector<std::string> characters(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<std::string> result;
    if (U_FAILURE(status))
        return result;
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string character;
        unicode.tempSubStringBetween(start, end).toUTF8String(character);
        result.push_back(std::move(character));
    }
    return result;
}

std::size_t firstReplacement(const std::vector<std::string>& characters) {
    return static_cast<std::size_t>(
        std::find(characters.begin(), characters.end(), replacementCharacter) - characters.begin());
}

// Whether the text, without spaces and tabs at either end, is one punctuation scalar.
bool isLonePunctuation(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isblank(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start && u_isblank(unicode.char32At(unicode.moveIndex32(end, -1))))
        end = unicode.moveIndex32(end, -1);
    if (start == end || unicode.moveIndex32(start, 1) != end)
        return false;
    return u_ispunct(unicode.char32At(start));
}

// Stands in for the platform's language recogniser where only the choice of split depends on
// it: the code of the language whose script holds most of the text's letters, for the scripts
// written without spaces between words (kana makes Han text Japanese); absent for any other
// dominant script and for text without letters.
std::optional<std::string> dominantUnspacedLanguage(const std::string& text) {
    enum Group { chinese, japanese, thai, lao, burmese, other, groupCount };
    std::array<int, groupCount> letters{};
    int kana = 0;
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
        const UChar32 scalar = unicode.char32At(index);
        if (!u_isalpha(scalar))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        switch (uscript_getScript(scalar, &status)) {
            case USCRIPT_HAN:
                ++letters[chinese];
                break;
            case USCRIPT_HIRAGANA:
            case USCRIPT_KATAKANA:
                ++kana;
                break;
            case USCRIPT_THAI:
                ++letters[thai];
                break;
            case USCRIPT_LAO:
                ++letters[lao];
                break;
            case USCRIPT_MYANMAR:
                ++letters[burmese];
                break;
            default:
                ++letters[other];
        }
    }
    if (kana > 0) {
        letters[japanese] = kana + letters[chinese];
        letters[chinese] = 0;
    }
    const auto dominant = std::max_element(letters.begin(), letters.end());
    if (*dominant == 0)
        return std::nullopt;
    static const std::array<const char*, groupCount> codes = {"zh", "ja", "th", "lo", "my", ""};
    const std::string code = codes[dominant - letters.begin()];
    if (code.empty())
        return std::nullopt;
    return code;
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
    return tokenizer_.encode(text);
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
    const auto fullText = characters(decode(tokens));
    std::vector<int> pending;
    std::size_t emitted = 0;
    for (int token : tokens) {
        pending.push_back(token);
        const std::string piece = decode(pending);
        const auto pieceCharacters = characters(piece);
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
                                text.starts_with(' ') || isLonePunctuation(text);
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
    const auto language = dominantUnspacedLanguage(decode(textTokens));
    if (language && unspacedLanguages.contains(*language))
        return splitAtCharacterBoundaries(tokens);
    return splitAtSpaces(tokens);
}

}  // namespace Murmora
