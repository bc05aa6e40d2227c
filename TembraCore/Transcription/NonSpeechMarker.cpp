#include "TembraCore/Transcription/NonSpeechMarker.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

namespace non_speech_detail {

using TranscriptText::codePoints;
using TranscriptText::containsAlphanumeric;
using TranscriptText::joined;
using TranscriptText::splitOnWhiteSpace;
using TranscriptText::trimmedWhiteSpace;

// Edge captions are cut one per pass; real decodes never carry more than a few.
constexpr int maxCaptionPasses = 16;

struct BracketSpan {
    std::size_t openIndex = 0;
    std::size_t closeIndex = 0;
    std::u32string_view inner(std::u32string_view text) const {
        return text.substr(openIndex + 1, closeIndex - openIndex - 1);
    }
};

std::vector<BracketSpan> bracketSpans(std::u32string_view text) {
    std::vector<BracketSpan> spans;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t closer = 0;
        if (text[i] == U'[')
            closer = U']';
        else if (text[i] == U'(')
            closer = U')';
        else
            continue;
        const std::size_t close = text.find(closer, i + 1);
        if (close == std::u32string_view::npos)
            continue;
        spans.push_back({i, close});
        i = close;
    }
    return spans;
}

std::string normalizedInner(std::u32string_view inner) {
    std::string lowered = TranscriptText::lowercased(TranscriptText::utf8(inner));
    std::replace(lowered.begin(), lowered.end(), '_', ' ');
    return TranscriptText::utf8(
        trimmedWhiteSpace(joined(splitOnWhiteSpace(codePoints(lowered)), U" ")));
}

const std::unordered_set<std::string>& blankMarkers() {
    static const std::unordered_set<std::string> markers = {"blank audio", "no speech", "nospeech"};
    return markers;
}

const std::unordered_set<std::string>& captions() {
    static const std::unordered_set<std::string> captions = {"silence",        "music",
                                                             "applause",       "laughter",
                                                             "laughs",         "noise",
                                                             "pause",          "inaudible",
                                                             "unintelligible", "static",
                                                             "beep",           "beeping",
                                                             "ringing",        "cheering",
                                                             "chatter",        "coughs",
                                                             "coughing",       "sighs",
                                                             "sighing",        "chuckles",
                                                             "sniffles",       "typing",
                                                             "footsteps",      "clapping",
                                                             "crowd",          "background noise",
                                                             "upbeat music",   "soft music",
                                                             "gentle music",   "dramatic music",
                                                             "tense music",    "gentle piano music",
                                                             "music playing",  "music stops",
                                                             "wind blowing",   "crowd cheering",
                                                             "phone ringing",  "clears throat",
                                                             "no audio"};
    return captions;
}

bool isCaption(std::u32string_view inner) {
    const std::string normalized = normalizedInner(inner);
    return !normalized.empty() && captions().contains(normalized);
}

std::u32string withoutBlankMarkers(const std::u32string& text) {
    const auto spans = bracketSpans(text);
    if (spans.empty())
        return text;
    std::u32string rebuilt;
    std::size_t copiedUpTo = 0;
    for (const BracketSpan& span : spans) {
        if (!blankMarkers().contains(normalizedInner(span.inner(text))))
            continue;
        rebuilt.append(text, copiedUpTo, span.openIndex - copiedUpTo);
        copiedUpTo = span.closeIndex + 1;
    }
    rebuilt.append(text, copiedUpTo, std::u32string::npos);
    return joined(splitOnWhiteSpace(rebuilt), U" ");
}

bool isTurnArrow(const std::u32string& piece) {
    return piece.size() >= 2 &&
           std::all_of(piece.begin(), piece.end(), [](char32_t c) { return c == U'>'; });
}

std::u32string withoutTurnArrows(const std::u32string& text) {
    if (text.find(U">>") == std::u32string::npos)
        return text;
    // Split on single whitespace characters, so runs of whitespace leave empty pieces.
    std::vector<std::u32string> pieces(1);
    for (char32_t c : text) {
        if (TranscriptText::isWhiteSpace(c))
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    bool droppedAny = false;
    std::vector<std::u32string> kept;
    for (auto& piece : pieces) {
        if (isTurnArrow(piece)) {
            droppedAny = true;
        } else if (!piece.empty()) {
            kept.push_back(std::move(piece));
        }
    }
    return droppedAny ? joined(kept, U" ") : text;
}

std::u32string withoutEdgeCaptions(std::u32string text) {
    for (int pass = 0; pass < maxCaptionPasses; ++pass) {
        const auto spans = bracketSpans(text);
        if (spans.empty())
            return text;
        const BracketSpan& first = spans.front();
        if (first.openIndex == 0 && isCaption(first.inner(text))) {
            text = trimmedWhiteSpace(std::u32string_view(text).substr(first.closeIndex + 1));
            continue;
        }
        const BracketSpan& last = spans.back();
        if (last.closeIndex + 1 == text.size() && isCaption(last.inner(text))) {
            text = trimmedWhiteSpace(std::u32string_view(text).substr(0, last.openIndex));
            continue;
        }
        return text;
    }
    return text;
}

}  // namespace non_speech_detail

namespace NonSpeechMarker {

std::string stripped(std::string_view input) {
    using namespace non_speech_detail;
    std::u32string text = trimmedWhiteSpace(codePoints(input));
    if (text.empty())
        return {};
    text = trimmedWhiteSpace(withoutBlankMarkers(text));
    if (!containsAlphanumeric(text))
        return {};
    text = trimmedWhiteSpace(withoutTurnArrows(text));
    if (!containsAlphanumeric(text))
        return {};
    const auto spans = bracketSpans(text);
    if (spans.size() == 1 && spans.front().openIndex == 0 &&
        spans.front().closeIndex + 1 == text.size())
        return {};
    text = withoutEdgeCaptions(std::move(text));
    if (!containsAlphanumeric(text))
        return {};
    return TranscriptText::utf8(text);
}

}  // namespace NonSpeechMarker

namespace NonSpeechTokenSuppression {

const std::vector<std::string>& symbols() {
    static const std::vector<std::string> list = {
        "\"",  "#",  "(",  ")",   "*",   "+",   "/",   ":",  ";",   "<",  "=",  ">",
        "@",   "[",  "\\", "]",   "^",   "_",   "`",   "{",  "|",   "}",  "~",  "「",
        "」",  "『", "』", "<<",  ">>",  "<<<", ">>>", "--", "---", "-(", "-[", "('",
        "(\"", "((", "))", "(((", ")))", "[[",  "]]",  "{{", "}}",  "♪♪", "♪♪♪"};
    return list;
}

const std::vector<std::string>& miscellaneous() {
    static const std::vector<std::string> list = {"♩", "♪", "♫", "♬", "♭", "♮", "♯"};
    return list;
}

std::vector<std::int64_t> tokenIds(const Encoder& encode, std::int64_t below) {
    auto encodeBelow = [&](const std::string& text) {
        std::vector<std::int64_t> ids = encode(text);
        std::erase_if(ids, [below](std::int64_t id) { return id >= below; });
        return ids;
    };
    std::set<std::int64_t> suppressed;
    for (const char* lead : {" -", " '"}) {
        const auto ids = encodeBelow(lead);
        if (!ids.empty())
            suppressed.insert(ids.front());
    }
    auto consider = [&](const std::string& entry, bool isMiscellaneous) {
        for (const std::string& text : {entry, " " + entry}) {
            const auto ids = encodeBelow(text);
            if (ids.size() == 1 || (isMiscellaneous && !ids.empty()))
                suppressed.insert(ids.front());
        }
    };
    for (const std::string& entry : symbols())
        consider(entry, false);
    for (const std::string& entry : miscellaneous())
        consider(entry, true);
    return {suppressed.begin(), suppressed.end()};
}

}  // namespace NonSpeechTokenSuppression

namespace NoSpeechTokenResolver {

std::optional<std::int64_t> resolve(
    const std::function<std::optional<std::int64_t>(const std::string&)>& tokenToId,
    const std::function<std::optional<std::string>(std::int64_t)>& idToToken) {
    for (std::string_view candidate : candidates) {
        const std::string token(candidate);
        const auto id = tokenToId(token);
        if (!id)
            continue;
        const auto back = idToToken(*id);
        if (back && *back == token)
            return id;
    }
    return std::nullopt;
}

}  // namespace NoSpeechTokenResolver

}  // namespace TembraCore
