#include "TessaronCore/Tokenizers/PreTrainedTokenizer.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <variant>

namespace TessaronCore {

namespace {

using nlohmann::json;

// The byte-level pre-tokenizer's own split pattern: contractions, letter runs, number runs, other
// symbol runs (each with one optional leading space), then whitespace. Whitespace is Unicode's
// White_Space property: ICU's \s leaves out U+000B and U+0085.
constexpr const char* byteLevelPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\p{White_Space}\p{L}\p{N}]+)"
    R"(|\p{White_Space}+(?!\P{White_Space})|\p{White_Space}+)";

// Entries kept in the merge cache; words past it are encoded without being remembered.
constexpr std::size_t mergeCacheCapacity = 10000;

void appendUTF8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

// Splits well-formed UTF-8 (token texts from the JSON files) into its scalars' byte runs.
std::vector<std::string> utf8Characters(const std::string& text) {
    std::vector<std::string> characters;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - index);
        characters.push_back(text.substr(index, length));
        index += length;
    }
    return characters;
}

// The byte-level alphabet: every byte stands for one printable character, so that any byte string
// becomes a text without spaces or control characters. Printable Latin-1 bytes stand for
// themselves; the others take the code points from U+0100 on, in byte order.
struct ByteAlphabet {
    std::array<std::string, 256> characterOfByte;
    std::unordered_map<std::string, std::uint8_t> byteOfCharacter;

    ByteAlphabet() {
        char32_t next = 256;
        for (int byte = 0; byte < 256; ++byte) {
            const bool printable = (byte >= '!' && byte <= '~') || (byte >= 0xA1 && byte <= 0xAC) ||
                                   (byte >= 0xAE && byte <= 0xFF);
            std::string character;
            appendUTF8(character, printable ? static_cast<char32_t>(byte) : next++);
            byteOfCharacter.emplace(character, static_cast<std::uint8_t>(byte));
            characterOfByte[byte] = std::move(character);
        }
    }
};

const ByteAlphabet& byteAlphabet() {
    static const ByteAlphabet alphabet;
    return alphabet;
}

std::string byteLevelEncoded(const std::string& piece) {
    const auto& alphabet = byteAlphabet();
    std::string mapped;
    mapped.reserve(piece.size() * 2);
    for (unsigned char byte : piece)
        mapped += alphabet.characterOfByte[byte];
    return mapped;
}

std::optional<std::string> namedToken(const json& config, const char* key) {
    const auto found = config.find(key);
    if (found == config.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_object() && found->contains("content") && (*found)["content"].is_string())
        return (*found)["content"].get<std::string>();
    return std::nullopt;
}

json parseJSON(const std::string& text, const char* what) {
    try {
        return json::parse(text);
    } catch (const json::exception& error) {
        throw TokenizerError(TokenizerError::Reason::malformedFile,
                             std::string(what) + " is not valid JSON: " + error.what());
    }
}

std::string typeOf(const json& component) {
    if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
        return "";
    return component["type"].get<std::string>();
}

// A compiled split pattern. ICU patterns may be shared; each split makes its own matcher.
class SplitPattern {
  public:
    explicit SplitPattern(const std::string& pattern) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0,
                                                  parseError, status));
        if (U_FAILURE(status))
            throw TokenizerError(TokenizerError::Reason::malformedFile,
                                 "the split pattern does not compile: " + pattern);
    }

    // The matches and the text between them, in order, each non-empty; without `keepMatches` only
    // the text between the matches is kept.
    std::vector<std::string> split(const std::string& text, bool keepMatches) const {
        const auto unicode = icu::UnicodeString::fromUTF8(text);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(unicode, status));
        std::vector<std::string> pieces;
        auto append = [&](int32_t start, int32_t end) {
            if (end <= start)
                return;
            std::string piece;
            unicode.tempSubStringBetween(start, end).toUTF8String(piece);
            pieces.push_back(std::move(piece));
        };
        int32_t last = 0;
        while (U_SUCCESS(status) && matcher->find(status)) {
            const int32_t start = matcher->start(status);
            const int32_t end = matcher->end(status);
            if (end == start)
                continue;
            append(last, start);
            if (keepMatches)
                append(start, end);
            last = end;
        }
        append(last, unicode.length());
        return pieces;
    }

  private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

struct SplitStep {
    std::shared_ptr<SplitPattern> pattern;
    bool keepMatches = true;
};

struct ByteLevelStep {
    bool addPrefixSpace = false;
    std::shared_ptr<SplitPattern> pattern;  // absent when the step does not split
};

using PreTokenizerStep = std::variant<SplitStep, ByteLevelStep>;

struct AddedToken {
    int id = 0;
    std::string content;
    bool special = false;
};

// One item of the post-processor's template: the input sequence, or fixed special token ids.
using TemplateItem = std::variant<std::monostate, std::vector<int>>;

}  // namespace

std::string decodeUTF8Lossy(const std::string& bytes) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t index = 0;
    const std::size_t size = bytes.size();
    auto at = [&](std::size_t position) { return static_cast<unsigned char>(bytes[position]); };
    while (index < size) {
        const unsigned char lead = at(index);
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++index;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        if (length == 0) {
            text += replacement;
            ++index;
            continue;
        }
        std::size_t valid = 1;
        while (valid < length && index + valid < size) {
            const unsigned char next = at(index + valid);
            const unsigned char min = valid == 1 ? low : 0x80;
            const unsigned char max = valid == 1 ? high : 0xBF;
            if (next < min || next > max)
                break;
            ++valid;
        }
        if (valid == length)
            text.append(bytes, index, length);
        else
            text += replacement;
        index += valid;
    }
    return text;
}

struct PreTrainedTokenizer::Impl {
    std::unordered_map<std::string, int> vocabulary;
    std::unordered_map<int, std::string> tokenOfId;
    std::unordered_map<std::string, int> mergeRanks;
    std::optional<std::string> modelUnknownToken;

    std::vector<AddedToken> addedTokens;
    std::unordered_map<int, std::size_t> addedTokenOfId;
    // Added tokens by their first byte, longest first, so the longest match wins.
    std::unordered_map<unsigned char, std::vector<std::size_t>> addedTokensByLead;

    std::vector<PreTokenizerStep> preTokenizer;
    std::vector<TemplateItem> singleTemplate;

    std::optional<std::string> bos;
    std::optional<std::string> eos;
    std::optional<std::string> unknown;

    mutable std::mutex cacheMutex;
    mutable std::unordered_map<std::string, std::vector<std::string>> mergeCache;

    void readModel(const json& model, bool strict);
    void readAddedTokens(const json& tokens);
    void readPreTokenizer(const json& component, bool strict);
    void readPostProcessor(const json& component, bool strict);
    std::optional<int> idOf(const std::string& token) const;

    std::vector<std::string> bytePairs(const std::string& word) const;
    std::vector<std::string> preTokenize(const std::string& text) const;
    // Normal text and added tokens in input order: a segment is either text or an added token.
    std::vector<std::variant<std::string, std::size_t>> splitAddedTokens(
        const std::string& text) const;
    std::vector<std::string> modelTokens(const std::string& text, bool matchAddedTokens) const;
};

void PreTrainedTokenizer::Impl::readModel(const json& model, bool strict) {
    const auto type = typeOf(model);
    if (!model.is_object() || (!type.empty() && type != "BPE"))
        throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                             "unsupported tokenizer model: " + (type.empty() ? "none" : type));
    if (!model.contains("vocab") || !model["vocab"].is_object())
        throw TokenizerError(TokenizerError::Reason::malformedFile,
                             "the tokenizer model has no vocabulary");
    for (const auto& [token, id] : model["vocab"].items()) {
        if (!id.is_number_integer())
            throw TokenizerError(TokenizerError::Reason::malformedFile,
                                 "vocabulary id of " + token + " is not an integer");
        vocabulary.emplace(token, id.get<int>());
        tokenOfId.emplace(id.get<int>(), token);
    }
    if (model.contains("merges") && model["merges"].is_array()) {
        int rank = 0;
        for (const auto& merge : model["merges"]) {
            std::string key;
            if (merge.is_string()) {
                key = merge.get<std::string>();
            } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() &&
                       merge[1].is_string()) {
                key = merge[0].get<std::string>() + " " + merge[1].get<std::string>();
            } else {
                throw TokenizerError(TokenizerError::Reason::malformedFile,
                                     "a merge is neither a pair text nor a pair list");
            }
            mergeRanks.emplace(std::move(key), rank++);
        }
    }
    if (model.contains("unk_token") && model["unk_token"].is_string())
        modelUnknownToken = model["unk_token"].get<std::string>();
    for (const char* affix : {"continuing_subword_prefix", "end_of_word_suffix"}) {
        if (strict && model.contains(affix) && model[affix].is_string() &&
            !model[affix].get<std::string>().empty())
            throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                                 std::string("unsupported BPE option: ") + affix);
    }
}

void PreTrainedTokenizer::Impl::readAddedTokens(const json& tokens) {
    if (!tokens.is_array())
        return;
    for (const auto& token : tokens) {
        if (!token.is_object() || !token.contains("id") || !token.contains("content"))
            throw TokenizerError(TokenizerError::Reason::malformedFile,
                                 "an added token lacks its id or content");
        AddedToken added{token["id"].get<int>(), token["content"].get<std::string>(),
                         token.value("special", false)};
        if (added.content.empty())
            continue;
        tokenOfId.insert_or_assign(added.id, added.content);
        vocabulary.insert_or_assign(added.content, added.id);
        addedTokenOfId[added.id] = addedTokens.size();
        addedTokens.push_back(std::move(added));
    }
    for (std::size_t index = 0; index < addedTokens.size(); ++index)
        addedTokensByLead[static_cast<unsigned char>(addedTokens[index].content[0])].push_back(
            index);
    for (auto& [lead, indexes] : addedTokensByLead) {
        std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
            return addedTokens[a].content.size() > addedTokens[b].content.size();
        });
    }
}

void PreTrainedTokenizer::Impl::readPreTokenizer(const json& component, bool strict) {
    if (component.is_null())
        return;
    const auto type = typeOf(component);
    if (type == "Sequence" && component.contains("pretokenizers")) {
        for (const auto& step : component["pretokenizers"])
            readPreTokenizer(step, strict);
        return;
    }
    if (type == "ByteLevel") {
        ByteLevelStep step;
        step.addPrefixSpace = component.value("add_prefix_space", false);
        if (component.value("use_regex", true))
            step.pattern = std::make_shared<SplitPattern>(byteLevelPattern);
        preTokenizer.emplace_back(std::move(step));
        return;
    }
    if (type == "Split" && component.contains("pattern")) {
        const auto& pattern = component["pattern"];
        const auto behavior = component.value("behavior", std::string("Isolated"));
        const bool known = behavior == "Isolated" || behavior == "Removed";
        if (known && !component.value("invert", false) && pattern.contains("Regex")) {
            preTokenizer.emplace_back(
                SplitStep{std::make_shared<SplitPattern>(pattern["Regex"].get<std::string>()),
                          behavior == "Isolated"});
            return;
        }
    }
    if (strict)
        throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                             "unsupported pre-tokenizer: " + component.dump());
}

void PreTrainedTokenizer::Impl::readPostProcessor(const json& component, bool strict) {
    if (component.is_null())
        return;
    const auto type = typeOf(component);
    if (type == "ByteLevel")
        return;
    if (type == "Sequence" && component.contains("processors")) {
        for (const auto& processor : component["processors"])
            readPostProcessor(processor, strict);
        return;
    }
    if (type != "TemplateProcessing" || !component.contains("single")) {
        if (strict)
            throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                                 "unsupported post-processor: " + type);
        return;
    }
    const json specials = component.value("special_tokens", json::object());
    for (const auto& item : component["single"]) {
        if (item.contains("Sequence")) {
            singleTemplate.emplace_back(std::monostate{});
            continue;
        }
        const auto name = item.at("SpecialToken").at("id").get<std::string>();
        if (specials.contains(name) && specials[name].contains("ids")) {
            singleTemplate.emplace_back(specials[name]["ids"].get<std::vector<int>>());
            continue;
        }
        const auto id = idOf(name);
        if (!id)
            throw TokenizerError(TokenizerError::Reason::malformedFile,
                                 "the post-processor names an unknown token: " + name);
        singleTemplate.emplace_back(std::vector<int>{*id});
    }
}

std::optional<int> PreTrainedTokenizer::Impl::idOf(const std::string& token) const {
    const auto found = vocabulary.find(token);
    if (found == vocabulary.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> PreTrainedTokenizer::Impl::bytePairs(const std::string& word) const {
    {
        std::lock_guard lock(cacheMutex);
        const auto cached = mergeCache.find(word);
        if (cached != mergeCache.end())
            return cached->second;
    }
    auto symbols = utf8Characters(word);
    while (symbols.size() > 1) {
        int bestRank = INT_MAX;
        std::size_t bestIndex = 0;
        for (std::size_t index = 0; index + 1 < symbols.size(); ++index) {
            const auto rank = mergeRanks.find(symbols[index] + " " + symbols[index + 1]);
            if (rank != mergeRanks.end() && rank->second < bestRank) {
                bestRank = rank->second;
                bestIndex = index;
            }
        }
        if (bestRank == INT_MAX)
            break;
        const std::string first = symbols[bestIndex];
        const std::string second = symbols[bestIndex + 1];
        std::vector<std::string> merged;
        merged.reserve(symbols.size());
        for (std::size_t index = 0; index < symbols.size();) {
            if (index + 1 < symbols.size() && symbols[index] == first &&
                symbols[index + 1] == second) {
                merged.push_back(first + second);
                index += 2;
            } else {
                merged.push_back(symbols[index]);
                ++index;
            }
        }
        symbols = std::move(merged);
    }
    std::lock_guard lock(cacheMutex);
    if (mergeCache.size() < mergeCacheCapacity)
        mergeCache.emplace(word, symbols);
    return symbols;
}

std::vector<std::string> PreTrainedTokenizer::Impl::preTokenize(const std::string& text) const {
    std::vector<std::string> pieces{text};
    for (const auto& step : preTokenizer) {
        std::vector<std::string> next;
        if (const auto* split = std::get_if<SplitStep>(&step)) {
            for (const auto& piece : pieces) {
                auto parts = split->pattern->split(piece, split->keepMatches);
                next.insert(next.end(), parts.begin(), parts.end());
            }
        } else {
            const auto& byteLevel = std::get<ByteLevelStep>(step);
            for (auto piece : pieces) {
                if (byteLevel.addPrefixSpace && !piece.starts_with(' '))
                    piece.insert(piece.begin(), ' ');
                auto parts = byteLevel.pattern ? byteLevel.pattern->split(piece, true)
                                               : std::vector<std::string>{piece};
                for (const auto& part : parts)
                    next.push_back(byteLevelEncoded(part));
            }
        }
        pieces = std::move(next);
    }
    return pieces;
}

std::vector<std::variant<std::string, std::size_t>> PreTrainedTokenizer::Impl::splitAddedTokens(
    const std::string& text) const {
    std::vector<std::variant<std::string, std::size_t>> segments;
    std::size_t plainStart = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto candidates = addedTokensByLead.find(static_cast<unsigned char>(text[index]));
        std::optional<std::size_t> match;
        if (candidates != addedTokensByLead.end()) {
            for (std::size_t candidate : candidates->second) {
                if (text.compare(index, addedTokens[candidate].content.size(),
                                 addedTokens[candidate].content) == 0) {
                    match = candidate;
                    break;
                }
            }
        }
        if (!match) {
            ++index;
            continue;
        }
        if (index > plainStart)
            segments.emplace_back(text.substr(plainStart, index - plainStart));
        segments.emplace_back(*match);
        index += addedTokens[*match].content.size();
        plainStart = index;
    }
    if (plainStart < text.size())
        segments.emplace_back(text.substr(plainStart));
    return segments;
}

std::vector<std::string> PreTrainedTokenizer::Impl::modelTokens(const std::string& text,
                                                                bool matchAddedTokens) const {
    std::vector<std::string> tokens;
    const auto segments = matchAddedTokens
                              ? splitAddedTokens(text)
                              : std::vector<std::variant<std::string, std::size_t>>{text};
    for (const auto& segment : segments) {
        if (const auto* added = std::get_if<std::size_t>(&segment)) {
            tokens.push_back(addedTokens[*added].content);
            continue;
        }
        for (const auto& piece : preTokenize(std::get<std::string>(segment))) {
            auto pairs = bytePairs(piece);
            tokens.insert(tokens.end(), pairs.begin(), pairs.end());
        }
    }
    return tokens;
}

PreTrainedTokenizer::PreTrainedTokenizer(const std::string& tokenizerConfigJSON,
                                         const std::string& tokenizerDataJSON, bool strict)
    : impl_(std::make_unique<Impl>()) {
    const auto config = parseJSON(tokenizerConfigJSON, "the tokenizer configuration");
    const auto data = parseJSON(tokenizerDataJSON, "the tokenizer data");
    if (!config.is_object() || !data.is_object() || !data.contains("model"))
        throw TokenizerError(TokenizerError::Reason::malformedFile,
                             "the tokenizer files do not hold a tokenizer");
    try {
        impl_->readModel(data["model"], strict);
        impl_->readAddedTokens(data.value("added_tokens", json::array()));
        const auto normalizer = data.value("normalizer", json());
        if (strict && !normalizer.is_null())
            throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                                 "unsupported normalizer: " + typeOf(normalizer));
        impl_->readPreTokenizer(data.value("pre_tokenizer", json()), strict);
        impl_->readPostProcessor(data.value("post_processor", json()), strict);
        const auto decoder = data.value("decoder", json());
        if (strict && !decoder.is_null() && typeOf(decoder) != "ByteLevel")
            throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                                 "unsupported decoder: " + typeOf(decoder));
    } catch (const json::exception& error) {
        throw TokenizerError(TokenizerError::Reason::malformedFile,
                             std::string("the tokenizer data is malformed: ") + error.what());
    }
    impl_->bos = namedToken(config, "bos_token");
    impl_->eos = namedToken(config, "eos_token");
    impl_->unknown = namedToken(config, "unk_token");
    if (!impl_->unknown)
        impl_->unknown = impl_->modelUnknownToken;
}

PreTrainedTokenizer::~PreTrainedTokenizer() = default;

std::vector<std::string> PreTrainedTokenizer::tokenize(const std::string& text) const {
    return impl_->modelTokens(text, true);
}

std::vector<int> PreTrainedTokenizer::encode(const std::string& text, bool addSpecialTokens,
                                             bool matchAddedTokens) const {
    std::vector<int> ids;
    const auto unknownId = impl_->unknown ? impl_->idOf(*impl_->unknown) : std::nullopt;
    for (const auto& token : impl_->modelTokens(text, matchAddedTokens)) {
        if (const auto id = impl_->idOf(token))
            ids.push_back(*id);
        else if (unknownId)
            ids.push_back(*unknownId);
    }
    if (!addSpecialTokens || impl_->singleTemplate.empty())
        return ids;
    std::vector<int> processed;
    for (const auto& item : impl_->singleTemplate) {
        if (const auto* special = std::get_if<std::vector<int>>(&item))
            processed.insert(processed.end(), special->begin(), special->end());
        else
            processed.insert(processed.end(), ids.begin(), ids.end());
    }
    return processed;
}

std::string PreTrainedTokenizer::decode(const std::vector<int>& tokens,
                                        bool skipSpecialTokens) const {
    const auto& alphabet = byteAlphabet();
    std::string bytes;
    for (int id : tokens) {
        const auto added = impl_->addedTokenOfId.find(id);
        if (added != impl_->addedTokenOfId.end()) {
            const auto& token = impl_->addedTokens[added->second];
            if (!(skipSpecialTokens && token.special))
                bytes += token.content;
            continue;
        }
        const auto token = impl_->tokenOfId.find(id);
        if (token == impl_->tokenOfId.end())
            continue;
        for (const auto& character : utf8Characters(token->second)) {
            const auto byte = alphabet.byteOfCharacter.find(character);
            if (byte != alphabet.byteOfCharacter.end())
                bytes.push_back(static_cast<char>(byte->second));
            else
                bytes += character;
        }
    }
    return decodeUTF8Lossy(bytes);
}

std::optional<int> PreTrainedTokenizer::convertTokenToId(const std::string& token) const {
    return impl_->idOf(token);
}

std::optional<std::string> PreTrainedTokenizer::convertIdToToken(int id) const {
    const auto found = impl_->tokenOfId.find(id);
    if (found == impl_->tokenOfId.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> PreTrainedTokenizer::bosToken() const {
    return impl_->bos;
}
std::optional<std::string> PreTrainedTokenizer::eosToken() const {
    return impl_->eos;
}
std::optional<std::string> PreTrainedTokenizer::unknownToken() const {
    return impl_->unknown;
}

std::shared_ptr<const Tokenizer> AutoTokenizer::from(const std::string& tokenizerConfigJSON,
                                                     const std::string& tokenizerDataJSON,
                                                     bool strict) {
    const auto config = parseJSON(tokenizerConfigJSON, "the tokenizer configuration");
    std::string kind = config.is_object() ? config.value("tokenizer_class", std::string()) : "";
    if (kind.ends_with("Fast"))
        kind.resize(kind.size() - 4);
    static const std::array<const char*, 5> byteLevelKinds = {
        "", "PreTrainedTokenizer", "WhisperTokenizer", "GPT2Tokenizer", "CodeGenTokenizer"};
    const bool known =
        std::find(byteLevelKinds.begin(), byteLevelKinds.end(), kind) != byteLevelKinds.end();
    if (!known && strict)
        throw TokenizerError(TokenizerError::Reason::unsupportedTokenizer,
                             "unsupported tokenizer class: " + kind);
    return std::make_shared<PreTrainedTokenizer>(tokenizerConfigJSON, tokenizerDataJSON, strict);
}

}  // namespace TessaronCore
