#include "TembraCore/Logging/PIIRedactor.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace TembraCore::PIIRedactor {

namespace {

struct Replacement {
    const char* pattern;
    const char* marker;
};

// The order matters: UUIDs before tokens and numbers, e-mail addresses before tokens, cards
// before phones. No marker holds a digit or an "@", so no later step matches inside a marker.
constexpr std::array<Replacement, 5> replacements = {{
    {R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)",
     "<uuid>"},
    {R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", "<email>"},
    {R"(\b(sk-[A-Za-z0-9_\-]{16,}|AIza[A-Za-z0-9_\-]{20,}|[A-Za-z0-9_\-]{32,})\b)", "<token>"},
    {R"(\b(?:\d[ \-]?){13,19}\b)", "<card>"},
    {R"((?<![A-Za-z0-9])\+?\d[\d \-\(\)]{6,}\d(?![A-Za-z0-9]))", "<phone>"},
}};

constexpr std::size_t emailStep = 1;

constexpr std::string_view redactionFailedMarker = "<redaction failed>";

// The shortest token the token pattern can match without a digit: "sk-" and 16 more characters.
constexpr int minimumLetterRun = 19;

// Compiled once per process; ICU patterns are immutable and safe to share between threads. Each
// call makes its own matchers, which hold the per-match state.
struct CompiledPatterns {
    std::array<std::unique_ptr<icu::RegexPattern>, replacements.size()> patterns;
    std::array<icu::UnicodeString, replacements.size()> markers;

    CompiledPatterns() {
        for (std::size_t i = 0; i < replacements.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            patterns[i].reset(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(replacements[i].pattern), 0, parseError, status));
            if (U_FAILURE(status)) {
                std::fprintf(stderr, "PIIRedactor: pattern %zu does not compile: %s\n", i,
                             u_errorName(status));
                std::abort();
            }
            markers[i] = icu::UnicodeString::fromUTF8(replacements[i].marker);
        }
    }
};

// Never destroyed: objects torn down at exit may still log.
const CompiledPatterns& compiledPatterns() {
    static const CompiledPatterns* compiled = new CompiledPatterns;
    return *compiled;
}

enum class Outcome { unchanged, replaced, failed };

Outcome replaceMatches(icu::RegexMatcher& matcher, icu::UnicodeString& text,
                       const icu::UnicodeString& marker) {
    matcher.reset(text);
    UErrorCode status = U_ZERO_ERROR;
    bool found = matcher.find(status);
    if (U_FAILURE(status)) {
        return Outcome::failed;
    }
    if (!found) {
        return Outcome::unchanged;
    }
    icu::UnicodeString replaced = matcher.replaceAll(marker, status);
    if (U_FAILURE(status)) {
        return Outcome::failed;
    }
    text = std::move(replaced);
    return Outcome::replaced;
}

bool isLocalPartUnit(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'%' ||
           unit == u'+' || unit == u'-';
}

// Same result as replaceMatches with the e-mail pattern, in linear time. A plain search retries
// the pattern at every position of a long run of local-part characters, which takes seconds for a
// few tens of kilobytes of, say, base64. Since "@" is not a local-part character, a match must
// begin at the start of such a run and the run must end in "@"; every later start within the run
// gives the same outcome, so only run starts followed by "@" are tried.
Outcome replaceAddresses(icu::RegexMatcher& matcher, icu::UnicodeString& text,
                         const icu::UnicodeString& marker) {
    const icu::UnicodeString& original = text;
    matcher.reset(original);
    const int32_t length = original.length();
    icu::UnicodeString result;
    int32_t copiedUpTo = 0;
    int32_t position = 0;
    while (position < length) {
        if (!isLocalPartUnit(original.charAt(position))) {
            ++position;
            continue;
        }
        const int32_t runStart = position;
        while (position < length && isLocalPartUnit(original.charAt(position))) {
            ++position;
        }
        if (position == length || original.charAt(position) != u'@') {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        bool matched = matcher.lookingAt(runStart, status);
        if (U_FAILURE(status)) {
            return Outcome::failed;
        }
        if (!matched) {
            continue;
        }
        result.append(original, copiedUpTo, runStart - copiedUpTo).append(marker);
        copiedUpTo = position = matcher.end(status);
    }
    if (copiedUpTo == 0) {
        return Outcome::unchanged;
    }
    result.append(original, copiedUpTo, length - copiedUpTo);
    text = std::move(result);
    return Outcome::replaced;
}

// What a text must hold for each pattern to have a chance, found in one pass so that most lines
// that pass the pre-check run only one or two of the patterns: a UUID is 36 hex digits and
// hyphens in a row, an address holds "@", a token at least 19 letters, digits, "_" and "-" in a
// row, a card number 13 digits, a phone number 8 digits, blanks, hyphens and parentheses in a row.
// Checked again after each replacement, since a replaced UUID or address often leaves nothing for
// the later patterns.
std::array<bool, replacements.size()> possibleMatches(const icu::UnicodeString& text) {
    const char16_t* units = text.getBuffer();
    const int32_t length = text.length();
    int hexRun = 0, tokenRun = 0, phoneRun = 0, digits = 0;
    int longestHexRun = 0, longestTokenRun = 0, longestPhoneRun = 0;
    bool at = false;
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U16_NEXT(units, offset, length, c);
        const bool asciiDigit = c >= '0' && c <= '9';
        const bool digit = asciiDigit || (c >= 0x80 && u_isdigit(c));
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool hexLetter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        at = at || c == '@';
        digits += digit;
        hexRun = asciiDigit || hexLetter || c == '-' ? hexRun + 1 : 0;
        tokenRun = asciiDigit || letter || c == '_' || c == '-' ? tokenRun + 1 : 0;
        phoneRun = digit || c == ' ' || c == '-' || c == '(' || c == ')' ? phoneRun + 1 : 0;
        longestHexRun = std::max(longestHexRun, hexRun);
        longestTokenRun = std::max(longestTokenRun, tokenRun);
        longestPhoneRun = std::max(longestPhoneRun, phoneRun);
    }
    return {longestHexRun >= 36, at, longestTokenRun >= minimumLetterRun, digits >= 13,
            longestPhoneRun >= 8};
}

bool isRunByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '-' ||
           byte == '_';
}

}  // namespace

bool mayContainPII(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int run = 0;
    int64_t offset = 0;
    while (offset < length) {
        uint8_t byte = bytes[offset];
        if (byte < 0x80) {
            ++offset;
            if (byte == '@' || (byte >= '0' && byte <= '9')) {
                return true;
            }
            run = isRunByte(byte) ? run + 1 : 0;
            if (run >= minimumLetterRun) {
                return true;
            }
            continue;
        }
        // "\d" in the patterns is every Unicode decimal digit, so a number written in, say,
        // full-width or Arabic-Indic digits must reach them as well.
        UChar32 codePoint;
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint >= 0 && u_isdigit(codePoint)) {
            return true;
        }
        run = 0;
    }
    return false;
}

std::string redact(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::string(redactionFailedMarker);
    }
    const auto& compiled = compiledPatterns();

    auto current = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto possible = possibleMatches(current);
    bool replaced = false;
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        if (!possible[i]) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiled.patterns[i]->matcher(status));
        auto outcome = U_FAILURE(status) ? Outcome::failed
                       : i == emailStep  ? replaceAddresses(*matcher, current, compiled.markers[i])
                                         : replaceMatches(*matcher, current, compiled.markers[i]);
        if (outcome == Outcome::failed) {
            // The engine gives up only for lack of memory or at its backtracking limit; a text
            // that could not be cleaned must not leave.
            return std::string(redactionFailedMarker);
        }
        if (outcome == Outcome::replaced) {
            replaced = true;
            possible = possibleMatches(current);
        }
    }
    if (!replaced) {
        return std::string(text);
    }
    std::string result;
    current.toUTF8String(result);
    return result;
}

std::string redactIfNeeded(std::string_view text) {
    if (!mayContainPII(text)) {
        return std::string(text);
    }
    return redact(text);
}

}  // namespace TembraCore::PIIRedactor
