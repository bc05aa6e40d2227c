#include "TembraCore/Logging/PIIRedactor.h"

#include <pwd.h>
#include <unistd.h>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace TembraCore::PIIRedactor {

namespace {

// What a text must hold for each step to have a chance, found in one pass so that most lines
// that pass the pre-check run only one or two of the patterns. Checked again after each
// replacement, since a replaced address or path often leaves nothing for the later steps.
struct Features {
    bool at = false;  // "@" or its URL encoding "%40"
    bool equals = false;
    bool queryIntroducer = false;  // "?", "&", ";" or "#"
    bool queryName = false;        // part of a secret parameter's name, in any case
    bool secretName = false;       // "token", "secret", "passw" or "key" in any case
    bool scheme = false;           // "://"
    bool quote = false;
    bool colon = false;
    bool upper = false;
    bool homePath = false;
    bool bearer = false;
    bool authorization = false;
    int digits = 0;
    int longestHexRun = 0;       // hexadecimal digits and "-"
    int longestTokenishRun = 0;  // letters, digits, "_", "-", ".", "/", "+" and "="
    int longestPhoneRun = 0;     // digits, horizontal spaces and "-", "(", ")", ".", "/", "+"
};

enum class Search {
    plain,      // every match
    addresses,  // every match of the e-mail pattern, in linear time
    randomOnly  // only matches that look random (tokenLooksRandom)
};

struct Step {
    const char* pattern;  // nullptr: built at run time (the home-folder step)
    // An ICU replacement template: plain text, or "$1" for the first group.
    const char* replacement;
    Search search;
    bool (*mayMatch)(const Features&);
};

// A date a phone-number candidate must not start with: year-month-day, day-month-year or
// month-day-year with "-", "." or "/", or eight digits year-month-day.
#define TEMBRA_DATE                                                               \
    "(?:(?:19|20)\\d\\d[\\-./](?:0?[1-9]|1[0-2])[\\-./](?:0?[1-9]|[12]\\d|3[01])" \
    "|(?:0?[1-9]|[12]\\d|3[01])[\\-./](?:0?[1-9]|1[0-2])[\\-./](?:19|20)\\d\\d"   \
    "|(?:0?[1-9]|1[0-2])[\\-./](?:0?[1-9]|[12]\\d|3[01])[\\-./](?:19|20)\\d\\d"   \
    "|(?:19|20)\\d\\d(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\\d|3[01]))(?!\\d)"

// Names whose value is a secret wherever it is written "name=value" or as a JSON member.
#define TEMBRA_SECRET_NAMES                                                           \
    "(?:[a-z0-9]{1,32}[_\\-]){0,4}(?:access_token|refresh_token|id_token|auth_token|" \
    "client_secret|api_key|apikey|private_key|password|passwd|secret)"

// The order matters. Home folders and URL user information go first, while the names in them are
// still whole. UUIDs go before tokens and numbers (a UUID would otherwise be broken up by the
// later patterns), e-mail addresses before tokens (a long local part would otherwise become a
// token), secrets named by their parameter before tokens (so short values go too), IBANs before
// tokens and numbers, cards before phones (a card number would otherwise be taken as a phone
// number). No marker holds a digit, an "@", an "=" or a character of a token, so no later step
// matches inside a marker.
constexpr std::array<Step, 15> steps = {{
    {nullptr, "~", Search::plain, [](const Features& f) { return f.homePath; }},
    {R"((?i)\b([a-z][a-z0-9+.\-]{0,31}://)[^\s/?#@"'<>]+@)", "$1<credentials>@", Search::plain,
     [](const Features& f) { return f.scheme && f.at; }},
    {R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)", "<uuid>",
     Search::plain, [](const Features& f) { return f.longestHexRun >= 36; }},
    {R"([A-Za-z0-9._%+\-]+(?:@|%40)[A-Za-z0-9.\-]+\.[A-Za-z]{2,})", "<email>", Search::addresses,
     [](const Features& f) { return f.at; }},
    // Query parameters, wherever a "?", "&", ";" or "#" introduces them.
    {R"(([?&;#](?i:(?:[a-z0-9_.\-]{0,40}[_.\-])?(?:access_token|refresh_token|id_token|token|)"
     R"(key|apikey|code|secret|password|passwd|pwd|pass|signature|sig|credential|credentials|)"
     R"(auth|session|sessionid|session_id|sid|otp)))=[^&\s#"'<>]+)",
     "$1=<secret>", Search::plain, [](const Features& f) { return f.equals && f.queryName; }},
    {"(?i)(?<![A-Za-z0-9_\\-])(" TEMBRA_SECRET_NAMES R"()=[^&\s#"'<>,;]+)", "$1=<secret>",
     Search::plain, [](const Features& f) { return f.equals && f.secretName; }},
    // "name: value" is also how prose reads ("password: not found"): only a value with a digit
    // or of 12 characters or more counts.
    {"(?i)(?<![A-Za-z0-9_\\-])(" TEMBRA_SECRET_NAMES R"re(\h*:\h*)(?=[^\s"',;]*\d|[^\s"',;]{12}))re"
     R"re([^\s"',;]+)re",
     "$1<secret>", Search::plain, [](const Features& f) { return f.colon && f.secretName; }},
    {"(?i)\"(" TEMBRA_SECRET_NAMES R"re(|token)"\h*:\h*"(?:[^"\\]|\\.)*")re", "\"$1\":\"<secret>\"",
     Search::plain, [](const Features& f) { return f.quote && f.colon && f.secretName; }},
    {R"((?i)\b(authorization\h*[:=]\h*(?:basic|bearer|digest|token|negotiate)\h+))"
     R"([A-Za-z0-9\-._~+/]+=*)",
     "$1<token>", Search::plain, [](const Features& f) { return f.authorization; }},
    // Outside a header "bearer" may be a plain word: the value must look like a credential.
    {R"(\b([Bb]earer\h+)(?=[A-Za-z0-9\-._~+/]*\d)[A-Za-z0-9\-._~+/]{8,}=*)", "$1<token>",
     Search::plain, [](const Features& f) { return f.bearer; }},
    {R"(\b[A-Z]{2}\d{2}(?:[A-Z0-9]{11,30}|(?:\h[A-Z0-9]{4}){2,7}(?:\h[A-Z0-9]{1,3})?)\b)", "<iban>",
     Search::plain, [](const Features& f) { return f.upper && f.digits >= 8; }},
    // Shorter or split tokens; whether one looks random is decided in code.
    {R"((?<![A-Za-z0-9_\-./+])[A-Za-z0-9_\-./+]{16,}={0,3}(?![A-Za-z0-9_\-./+=]))", "<token>",
     Search::randomOnly,
     [](const Features& f) { return f.longestTokenishRun >= 16 && f.upper && f.digits > 0; }},
    {R"(\b(?:sk-[A-Za-z0-9_\-]{16,}|AIza[A-Za-z0-9_\-]{20,}|AKIA[0-9A-Z]{16}|)"
     R"(gh[pousr]_[A-Za-z0-9]{20,}|xox[abposr]-[A-Za-z0-9\-]{11,}|)"
     R"([rs]k_(?:live|test)_[A-Za-z0-9]{10,}|)"
     R"([A-Za-z0-9_\-]{32,})\b|\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}(?:\.[A-Za-z0-9_\-]*)?)"
     R"(|\bya29\.[A-Za-z0-9_\-.]{8,})",
     "<token>", Search::plain, [](const Features& f) { return f.longestTokenishRun >= 16; }},
    // Digits grouped by blanks or hyphens, mixed as they come, or by dots or slashes throughout
    // (at least two of them, so a fraction is never a card); the digits of a decimal number
    // are not a card either.
    {R"((?<!\d\.)\b(?:\d(?:[\h\-]?\d){12,18}|(?=\d+\.\d+\.\d)\d(?:\.?\d){12,18}|)"
     R"((?=\d+/\d+/\d)\d(?:/?\d){12,18})\b(?!\.\d))",
     "<card>", Search::plain, [](const Features& f) { return f.digits >= 13; }},
    // A run starts where no digit and separator stand before it, so the tail of a date, a
    // decimal number or a time is never taken on its own. Dotted and slashed numbers need at
    // least two separators and groups of two or more digits after the first (versions and IP
    // addresses with a one-digit part stay); one slash counts only after an area code ("030/",
    // "+49 30/").
    {"(?<![A-Za-z0-9])(?<!\\d[\\-.:/])(?!" TEMBRA_DATE
     R"()(?:\+?\d[\d\h\-()]{6,}\d|(?:\+|0)[\d\h\-()]{1,10}/\h?\d[\d\h\-]{3,}\d|)"
     R"((?=(?:[+.]?\d){8})\+?\d{1,4}(?:\.\d{2,4}){2,}|)"
     R"((?=(?:[+/]?\d){8})\+?\d{1,4}(?:/\d{2,4}){2,}))"
     R"((?![A-Za-z0-9])(?![.:/]\d))",
     "<phone>", Search::plain, [](const Features& f) { return f.longestPhoneRun >= 8; }},
}};

#undef TEMBRA_DATE
#undef TEMBRA_SECRET_NAMES

constexpr std::size_t homeStep = 0;

constexpr std::string_view redactionFailedMarker = "<redaction failed>";

// The shortest token the token pattern can match without a digit: "sk-" and 16 more characters.
constexpr int minimumLetterRun = 19;

// Longer texts are cleaned piece by piece, so the cost of a pattern on one piece stays bounded
// and a failure costs one piece, not the whole line. In UTF-16 units.
constexpr int32_t pieceLength = 65536;

std::string loginName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return {};
}

// The user's home folder when it lies outside /home (which the general pattern covers) and is
// named after the user, so the name in it is personal; empty otherwise.
std::string findOwnHomeFolder() {
    const char* variable = std::getenv("HOME");
    if (variable == nullptr || variable[0] != '/')
        return {};
    std::string home(variable);
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.starts_with("/home/") || home.starts_with("/var/home/"))
        return {};
    const auto name = loginName();
    if (name.empty() || home.size() <= name.size() ||
        home.compare(home.size() - name.size(), name.size(), name) != 0 ||
        home[home.size() - name.size() - 1] != '/')
        return {};
    return home;
}

// Read once: the folder does not move while the process runs.
const std::string& ownHomeFolder() {
    static const std::string* home = new std::string(findOwnHomeFolder());
    return *home;
}

// The path as an ICU pattern that matches it literally.
std::string literalPattern(std::string_view text) {
    std::string pattern;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

std::string homePattern() {
    constexpr std::string_view before = R"((?<![A-Za-z0-9._~\-]))";
    constexpr std::string_view nameCharacters = R"([^/\s"'<>|:;,()\[\]{}])";
    std::string pattern =
        std::string(before) + "(?:(?:/var)?/home/" + std::string(nameCharacters) + "+";
    const auto& own = ownHomeFolder();
    if (!own.empty())
        pattern += "|" + literalPattern(own) + "(?!" + std::string(nameCharacters) + ")";
    return pattern + ")";
}

// Compiled once per process; ICU patterns are immutable and safe to share between threads. Each
// call makes its own matchers, which hold the per-match state.
struct CompiledPatterns {
    std::array<std::unique_ptr<icu::RegexPattern>, steps.size()> patterns;
    std::array<icu::UnicodeString, steps.size()> replacements;

    CompiledPatterns() {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string source = i == homeStep ? homePattern() : steps[i].pattern;
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            patterns[i].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0,
                                                         parseError, status));
            if (U_FAILURE(status)) {
                std::fprintf(stderr, "PIIRedactor: pattern %zu does not compile: %s\n", i,
                             u_errorName(status));
                std::abort();
            }
            replacements[i] = icu::UnicodeString::fromUTF8(steps[i].replacement);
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
                       const icu::UnicodeString& replacement) {
    matcher.reset(text);
    UErrorCode status = U_ZERO_ERROR;
    bool found = matcher.find(status);
    if (U_FAILURE(status)) {
        return Outcome::failed;
    }
    if (!found) {
        return Outcome::unchanged;
    }
    icu::UnicodeString replaced = matcher.replaceAll(replacement, status);
    if (U_FAILURE(status)) {
        return Outcome::failed;
    }
    text = std::move(replaced);
    return Outcome::replaced;
}

int unitClass(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z')
        return 0;
    if (unit >= u'a' && unit <= u'z')
        return 1;
    if (unit >= u'0' && unit <= u'9')
        return 2;
    return -1;
}

// A credential is random: upper case, lower case and digits all occur and change often, while
// names, paths and device names change class only at word edges. Trailing "=" is base64 padding.
// An absolute path is a path even when one of its folders has a random name.
bool tokenLooksRandom(const icu::UnicodeString& text, int32_t start, int32_t end) {
    if (text.charAt(start) == u'/')
        return false;
    while (end > start && text.charAt(end - 1) == u'=')
        --end;
    int alphanumerics = 0, pairs = 0, changes = 0;
    std::array<bool, 3> seen{};
    int previous = -1;
    for (int32_t i = start; i < end; ++i) {
        const int current = unitClass(text.charAt(i));
        if (current < 0) {
            previous = -1;
            continue;
        }
        ++alphanumerics;
        seen[static_cast<std::size_t>(current)] = true;
        if (previous >= 0) {
            ++pairs;
            changes += current != previous;
        }
        previous = current;
    }
    return alphanumerics >= 16 && seen[0] && seen[1] && seen[2] && changes * 10 >= pairs * 3;
}

Outcome replaceRandomMatches(icu::RegexMatcher& matcher, icu::UnicodeString& text,
                             const icu::UnicodeString& marker) {
    const icu::UnicodeString& original = text;
    matcher.reset(original);
    icu::UnicodeString result;
    int32_t copiedUpTo = 0;
    bool replaced = false;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher.find(status)) {
        const int32_t start = matcher.start(status);
        const int32_t end = matcher.end(status);
        if (U_FAILURE(status))
            return Outcome::failed;
        if (!tokenLooksRandom(original, start, end))
            continue;
        result.append(original, copiedUpTo, start - copiedUpTo).append(marker);
        copiedUpTo = end;
        replaced = true;
    }
    if (U_FAILURE(status))
        return Outcome::failed;
    if (!replaced)
        return Outcome::unchanged;
    result.append(original, copiedUpTo, original.length() - copiedUpTo);
    text = std::move(result);
    return Outcome::replaced;
}

bool isLocalPartUnit(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'%' ||
           unit == u'+' || unit == u'-';
}

// Same result as replaceMatches with the e-mail pattern, in linear time. A plain search retries
// the pattern at every position of a long run of local-part characters, which takes seconds for a
// few tens of kilobytes of, say, base64. A match must begin at the start of such a run and the
// run must end in "@" or hold an encoded "%40" (whose characters belong to the run); every later
// start within the run gives the same outcome, so only those run starts are tried.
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
        bool encodedAt = false;
        while (position < length && isLocalPartUnit(original.charAt(position))) {
            encodedAt =
                encodedAt ||
                (position >= runStart + 3 && original.charAt(position) == u'0' &&
                 original.charAt(position - 1) == u'4' && original.charAt(position - 2) == u'%');
            ++position;
        }
        const bool at = position < length && original.charAt(position) == u'@';
        if (!at && !encodedAt) {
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

bool isHorizontalSpace(UChar32 c) {
    return c == '\t' || c == ' ' || (c >= 0x80 && u_charType(c) == U_SPACE_SEPARATOR);
}

bool contains(const icu::UnicodeString& text, std::u16string_view needle) {
    return text.indexOf(needle.data(), static_cast<int32_t>(needle.size()), 0) >= 0;
}

// The own home folder as UTF-16, made once.
const icu::UnicodeString& ownHomeFolderText() {
    static const icu::UnicodeString* home =
        new icu::UnicodeString(icu::UnicodeString::fromUTF8(ownHomeFolder()));
    return *home;
}

Features featuresOf(const icu::UnicodeString& text) {
    const char16_t* units = text.getBuffer();
    const int32_t length = text.length();
    Features f;
    int hexRun = 0, tokenishRun = 0, phoneRun = 0;
    UChar32 before = 0, twoBefore = 0;
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U16_NEXT(units, offset, length, c);
        const bool asciiDigit = c >= '0' && c <= '9';
        const bool digit = asciiDigit || (c >= 0x80 && u_isdigit(c));
        const bool upper = c >= 'A' && c <= 'Z';
        const bool letter = upper || (c >= 'a' && c <= 'z');
        const bool hexLetter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        const bool wordUnit = asciiDigit || letter || c == '_' || c == '-';
        f.at = f.at || c == '@' || (c == '0' && before == '4' && twoBefore == '%');
        f.equals = f.equals || c == '=';
        f.queryIntroducer = f.queryIntroducer || c == '?' || c == '&' || c == ';' || c == '#';
        f.scheme = f.scheme || (c == '/' && before == '/' && twoBefore == ':');
        f.quote = f.quote || c == '"';
        f.colon = f.colon || c == ':';
        f.upper = f.upper || upper;
        f.digits += digit;
        hexRun = asciiDigit || hexLetter || c == '-' ? hexRun + 1 : 0;
        tokenishRun =
            wordUnit || c == '.' || c == '/' || c == '+' || c == '=' ? tokenishRun + 1 : 0;
        phoneRun = digit || isHorizontalSpace(c) || c == '-' || c == '(' || c == ')' || c == '.' ||
                           c == '/' || c == '+'
                       ? phoneRun + 1
                       : 0;
        f.longestHexRun = std::max(f.longestHexRun, hexRun);
        f.longestTokenishRun = std::max(f.longestTokenishRun, tokenishRun);
        f.longestPhoneRun = std::max(f.longestPhoneRun, phoneRun);
        twoBefore = before;
        before = c;
    }
    const auto& own = ownHomeFolderText();
    f.homePath = contains(text, u"/home/") || (!own.isEmpty() && text.indexOf(own) >= 0);
    // Names matter only where a value can follow them.
    if (f.equals || f.colon) {
        icu::UnicodeString folded(text);
        folded.foldCase();
        for (std::u16string_view name : {u"token", u"secret", u"passw", u"key"})
            f.secretName = f.secretName || contains(folded, name);
        for (std::u16string_view name :
             {u"token", u"key", u"code", u"secret", u"pass", u"pwd", u"sig", u"credential", u"auth",
              u"session", u"sid", u"otp"})
            f.queryName = f.queryName || (f.equals && f.queryIntroducer && contains(folded, name));
    }
    f.bearer = contains(text, u"earer");
    f.authorization = contains(text, u"uthorization") || contains(text, u"UTHORIZATION");
    return f;
}

// One piece through every step. Nothing when the engine failed.
std::optional<icu::UnicodeString> redactPiece(icu::UnicodeString piece, bool& replaced) {
    const auto& compiled = compiledPatterns();
    auto features = featuresOf(piece);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].mayMatch(features)) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiled.patterns[i]->matcher(status));
        Outcome outcome = Outcome::failed;
        if (U_SUCCESS(status)) {
            switch (steps[i].search) {
                case Search::plain:
                    outcome = replaceMatches(*matcher, piece, compiled.replacements[i]);
                    break;
                case Search::addresses:
                    outcome = replaceAddresses(*matcher, piece, compiled.replacements[i]);
                    break;
                case Search::randomOnly:
                    outcome = replaceRandomMatches(*matcher, piece, compiled.replacements[i]);
                    break;
            }
        }
        if (outcome == Outcome::failed) {
            // The engine gives up only for lack of memory or at its backtracking limit; a text
            // that could not be cleaned must not leave.
            return std::nullopt;
        }
        if (outcome == Outcome::replaced) {
            replaced = true;
            features = featuresOf(piece);
        }
    }
    return piece;
}

bool isBlankUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0xA0 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x202F || unit == 0x3000;
}

// Characters that end a value in URLs, lists and JSON: a cut after one splits no secret.
bool isSeparatorUnit(char16_t unit) {
    return unit == u'&' || unit == u';' || unit == u',' || unit == u'|' || unit == u'"' ||
           unit == u'\'' || unit == u'<' || unit == u'>' || unit == u'(' || unit == u')' ||
           unit == u'[' || unit == u']' || unit == u'{' || unit == u'}';
}

struct Cut {
    int32_t end;
    bool insideRun;  // no blank or separator within reach: the cut splits a run of characters
};

// Where the piece starting at `start` ends: after the last blank within reach, else after the
// last separator, else at the limit (never between the halves of a surrogate pair).
Cut pieceEnd(const icu::UnicodeString& text, int32_t start) {
    const int32_t limit = start + pieceLength;
    if (limit >= text.length())
        return {text.length(), false};
    for (auto isBreak : {isBlankUnit, isSeparatorUnit}) {
        for (int32_t i = limit; i > start + 1; --i) {
            if (isBreak(text.charAt(i - 1)))
                return {i, false};
        }
    }
    return {U16_IS_LEAD(text.charAt(limit - 1)) ? limit - 1 : limit, true};
}

// A run cut in two may come out as the same marker on both sides of the cut: it is one thing, so
// it keeps one marker. A cut inside a run has no "<" near it, so a "<" there starts a marker.
void appendPiece(icu::UnicodeString& cleaned, const icu::UnicodeString& piece, bool afterCutInRun) {
    if (afterCutInRun && piece.startsWith(icu::UnicodeString(u"<"))) {
        const int32_t close = piece.indexOf(u'>');
        if (close > 0 && cleaned.endsWith(icu::UnicodeString(piece, 0, close + 1))) {
            cleaned.append(piece, close + 1, piece.length() - close - 1);
            return;
        }
    }
    cleaned.append(piece);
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
            if (byte == '@' || byte == '=' || (byte >= '0' && byte <= '9')) {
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
    // Home folders, authorization headers and the names of secret values need no digit.
    const auto& own = ownHomeFolder();
    for (std::string_view word :
         {"/home/", "earer", "uthorization", "UTHORIZATION", "token", "Token", "TOKEN", "secret",
          "Secret", "SECRET", "passw", "Passw", "PASSW", "_key", "_KEY", "pikey", "PIKEY"}) {
        if (text.find(word) != std::string_view::npos)
            return true;
    }
    return !own.empty() && text.find(own) != std::string_view::npos;
}

std::string redact(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::string(redactionFailedMarker);
    }
    const auto whole = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString failedMarker = icu::UnicodeString::fromUTF8(icu::StringPiece(
        redactionFailedMarker.data(), static_cast<int32_t>(redactionFailedMarker.size())));
    icu::UnicodeString cleaned;
    bool replaced = false;
    bool afterCutInRun = false;
    for (int32_t start = 0; start < whole.length();) {
        const Cut cut = pieceEnd(whole, start);
        auto piece = redactPiece(icu::UnicodeString(whole, start, cut.end - start), replaced);
        if (!piece) {
            piece = failedMarker;
            replaced = true;
        }
        appendPiece(cleaned, *piece, afterCutInRun);
        afterCutInRun = cut.insideRun;
        start = cut.end;
    }
    if (!replaced) {
        return std::string(text);
    }
    std::string result;
    cleaned.toUTF8String(result);
    return result;
}

std::string redactIfNeeded(std::string_view text) {
    if (!mayContainPII(text)) {
        return std::string(text);
    }
    return redact(text);
}

}  // namespace TembraCore::PIIRedactor
