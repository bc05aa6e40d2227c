#include "TembraCore/Calendar/HTMLSanitizer.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "TembraCore/Calendar/HTMLAnchorScanner.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore::HTMLSanitizer {

namespace html_sanitizer_detail {

// Anchors are replaced by their inner markup between these two private-use characters, so the
// link text can be found again after tags, entities and spacing are tidied away.
constexpr char32_t linkStart = 0xE000;
constexpr char32_t linkEnd = 0xE001;
constexpr char32_t replacementCharacter = 0xFFFD;

bool isMarker(char32_t c) {
    return c == linkStart || c == linkEnd;
}

std::u32string toCodePoints(const icu::UnicodeString& text) {
    std::u32string result;
    result.reserve(static_cast<std::size_t>(text.length()));
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        result.push_back(static_cast<char32_t>(text.char32At(i)));
    return result;
}

icu::UnicodeString toUnicodeString(std::u32string_view text) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                         static_cast<std::int32_t>(text.size()));
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string toUTF8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        appendUTF8(out, c);
    return out;
}

// The description as code points: cut to the input bound at a character boundary, invalid UTF-8
// read as U+FFFD, and without the link markers, which would otherwise pair up with real anchors
// and move their spans onto other text.
std::u32string readDescription(std::string_view description) {
    if (description.size() > maxInputBytes) {
        std::size_t cut = maxInputBytes;
        while (cut > 0 && (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80)
            --cut;
        description = description.substr(0, cut);
    }
    std::u32string text = toCodePoints(icu::UnicodeString::fromUTF8(
        icu::StringPiece(description.data(), static_cast<std::int32_t>(description.size()))));
    std::erase_if(text, isMarker);
    return text;
}

struct NamedEntity {
    std::u32string_view entity;
    char32_t replacement;
};

constexpr std::array<NamedEntity, 7> namedEntities{{
    {U"&amp;", U'&'},
    {U"&lt;", U'<'},
    {U"&gt;", U'>'},
    {U"&quot;", U'"'},
    {U"&#39;", U'\''},
    {U"&apos;", U'\''},
    {U"&nbsp;", U' '},
}};

// "&#" digits ";" at `at`: the reference's length and the character it stands for. A value that
// is no character (zero, a surrogate, past U+10FFFF) reads as U+FFFD; a link marker reads as
// nothing, for the same reason markers are taken out of the input.
struct DecimalReference {
    std::size_t length = 0;
    std::optional<char32_t> character;
};

std::optional<DecimalReference> decimalReference(std::u32string_view text, std::size_t at) {
    if (text.substr(at, 2) != U"&#")
        return std::nullopt;
    std::size_t i = at + 2;
    std::uint32_t value = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= U'0' && text[i] <= U'9') {
        value = value * 10 + (text[i] - U'0');
        overflow = overflow || value > 0x10FFFF;
        if (overflow)
            value = 0x110000;
        ++i;
    }
    if (i == at + 2 || i >= text.size() || text[i] != U';')
        return std::nullopt;
    const auto c = static_cast<char32_t>(value);
    const bool isCharacter = !overflow && c != 0 && !(c >= 0xD800 && c <= 0xDFFF);
    DecimalReference reference{i + 1 - at, isCharacter ? c : replacementCharacter};
    if (isMarker(c))
        reference.character.reset();
    return reference;
}

// The seven named entities and decimal character references, decoded in one pass from left to
// right, so text that escapes an entity ("&amp;lt;") is decoded once, as a browser shows it.
std::u32string decodeEntities(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != U'&') {
            out.push_back(text[i++]);
            continue;
        }
        const NamedEntity* named = nullptr;
        for (const NamedEntity& entity : namedEntities)
            if (text.substr(i, entity.entity.size()) == entity.entity)
                named = &entity;
        if (named) {
            out.push_back(named->replacement);
            i += named->entity.size();
        } else if (const auto reference = decimalReference(text, i)) {
            if (reference->character)
                out.push_back(*reference->character);
            i += reference->length;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

bool isSpaceOrTab(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
    if (c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

template <typename Predicate>
std::u32string_view trimmed(std::u32string_view text, Predicate isTrimmed) {
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Characters outside ASCII as "%XX" escapes of their UTF-8 bytes, as a browser sends them: an
// address may be written with them ("…/wiki/Köln"), and a URI may not hold them as they are.
std::string percentEncodedBeyondASCII(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 0x0F];
    }
    return encoded;
}

// An anchor's address as written: unquoted, decoded and trimmed; kept only when it parses as an
// absolute address with a web or mail scheme.
std::optional<std::string> normalizedAddress(std::u32string_view written) {
    if (!written.empty() && (written.front() == U'"' || written.front() == U'\'')) {
        written.remove_prefix(1);
        if (!written.empty())
            written.remove_suffix(1);
    }
    const std::u32string decoded = decodeEntities(written);
    const std::u32string_view address = trimmed(decoded, isWhitespaceOrNewline);
    if (address.empty())
        return std::nullopt;
    std::string text = percentEncodedBeyondASCII(toUTF8(address));
    const auto url = URL::parse(text);
    if (!url)
        return std::nullopt;
    const std::string& scheme = url->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return std::nullopt;
    return text;
}

struct MarkedText {
    std::u32string text;
    std::vector<std::string> links;  // the addresses of the anchors, in order
};

MarkedText markAnchors(const std::u32string& text) {
    MarkedText marked;
    marked.text.reserve(text.size());
    std::size_t copiedUpTo = 0;
    const std::u32string_view view(text);
    for (const HTMLAnchorMatch& anchor : findHTMLAnchors(view)) {
        marked.text.append(view.substr(copiedUpTo, anchor.start - copiedUpTo));
        const std::u32string_view inner =
            view.substr(anchor.innerStart, anchor.innerEnd - anchor.innerStart);
        if (auto address = normalizedAddress(
                view.substr(anchor.hrefStart, anchor.hrefEnd - anchor.hrefStart))) {
            marked.links.push_back(std::move(*address));
            marked.text.push_back(linkStart);
            marked.text.append(inner);
            marked.text.push_back(linkEnd);
        } else {
            marked.text.append(inner);
        }
        copiedUpTo = anchor.end;
    }
    marked.text.append(view.substr(copiedUpTo));
    return marked;
}

[[noreturn]] void stop(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The tags that end a line become line feeds.
std::u32string breakLines(const std::u32string& text) {
    static const std::array<std::unique_ptr<icu::RegexPattern>, 4> patterns = [] {
        const std::array<const char16_t*, 4> sources{u"(?i)<br\\s*/?>", u"(?i)</p>", u"(?i)</div>",
                                                     u"(?i)</li>"};
        std::array<std::unique_ptr<icu::RegexPattern>, 4> compiled;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            compiled[i].reset(
                icu::RegexPattern::compile(icu::UnicodeString(sources[i]), 0, parseError, status));
            if (U_FAILURE(status) || !compiled[i])
                stop("HTMLSanitizer: a line-break pattern does not compile");
        }
        return compiled;
    }();
    icu::UnicodeString result = toUnicodeString(text);
    const icu::UnicodeString lineFeed(u"\n");
    for (const auto& pattern : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(result, status));
        if (U_FAILURE(status))
            continue;
        icu::UnicodeString replaced = matcher->replaceAll(lineFeed, status);
        if (U_SUCCESS(status))
            result = std::move(replaced);
    }
    return toCodePoints(result);
}

struct UntaggedText {
    std::u32string text;
    // For each link start left in `text`, in order, the index of its anchor's address: a tag that
    // swallowed an earlier anchor's markers must not hand its address to a later link.
    std::vector<std::size_t> linkOfStart;
};

// Removes every "<", at least one character other than ">", and ">". Each "<" looks for its ">"
// from a pointer that only moves forward, so text full of unclosed "<" stays linear.
UntaggedText removeTags(const std::u32string& text) {
    UntaggedText result;
    result.text.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t nextGreater = 0;
    std::size_t startsSeen = 0;
    for (std::size_t i = 0; i < n;) {
        if (text[i] == U'<') {
            if (nextGreater <= i)
                nextGreater = i + 1;
            while (nextGreater < n && text[nextGreater] != U'>')
                ++nextGreater;
            if (nextGreater < n && nextGreater > i + 1) {
                for (std::size_t k = i + 1; k < nextGreater; ++k)
                    startsSeen += text[k] == linkStart ? 1 : 0;
                i = nextGreater + 1;
                continue;
            }
        } else if (text[i] == linkStart) {
            result.linkOfStart.push_back(startsSeen++);
        }
        result.text.push_back(text[i++]);
    }
    return result;
}

// Runs of spaces and tabs inside a line become one space, each line is trimmed of spaces and tabs,
// and the whole of white space and line breaks. Empty lines stay; a CR before an LF goes with it.
std::u32string tidyLines(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    while (true) {
        const std::size_t lineEnd = text.find(U'\n');
        std::u32string_view line = text.substr(0, lineEnd);
        if (!line.empty() && line.back() == U'\r' && lineEnd != std::u32string_view::npos)
            line.remove_suffix(1);
        line = trimmed(line, isSpaceOrTab);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == U' ' || line[i] == U'\t') {
                out.push_back(U' ');
                while (i + 1 < line.size() && (line[i + 1] == U' ' || line[i + 1] == U'\t'))
                    ++i;
            } else {
                out.push_back(line[i]);
            }
        }
        if (lineEnd == std::u32string_view::npos)
            break;
        out.push_back(U'\n');
        text.remove_prefix(lineEnd + 1);
    }
    return std::u32string(trimmed(out, isWhitespaceOrNewline));
}

SanitizedText withLinkSpans(std::u32string_view text, const std::vector<std::size_t>& linkOfStart,
                            const std::vector<std::string>& links) {
    SanitizedText result;
    if (text.find(linkStart) == std::u32string_view::npos) {
        result.text = toUTF8(text);
        return result;
    }
    // Markers are looked at one code point at a time: a combining mark after a marker would join
    // it into one user-perceived character, and the marker must still never reach the text.
    std::size_t startsSeen = 0;
    std::optional<std::size_t> openLink;
    std::size_t spanStart = 0;
    for (const char32_t c : text) {
        if (c == linkStart) {
            openLink = linkOfStart[startsSeen++];
            spanStart = result.text.size();
        } else if (c == linkEnd) {
            if (openLink)
                result.links.push_back({{spanStart, result.text.size()}, links[*openLink]});
            openLink.reset();
        } else {
            appendUTF8(result.text, c);
        }
    }
    return result;
}

SanitizedText sanitizeDescription(std::string_view description) {
    const MarkedText marked = markAnchors(readDescription(description));
    const UntaggedText untagged = removeTags(breakLines(marked.text));
    const std::u32string tidy = tidyLines(decodeEntities(untagged.text));
    return withLinkSpans(tidy, untagged.linkOfStart, marked.links);
}

}  // namespace html_sanitizer_detail

SanitizedText sanitize(const std::optional<std::string>& description) {
    if (!description || description->empty())
        return {};
    return html_sanitizer_detail::sanitizeDescription(*description);
}

std::string sanitizedText(const std::optional<std::string>& description) {
    return sanitize(description).text;
}

}  // namespace TembraCore::HTMLSanitizer
