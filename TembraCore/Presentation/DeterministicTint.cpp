#include "TembraCore/Presentation/DeterministicTint.h"

#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace TembraCore {

namespace deterministic_tint_detail {

using icu::UnicodeString;

// Grapheme clusters of a text, in order.
std::vector<UnicodeString> graphemes(const UnicodeString& text) {
    // Each thread keeps its own iterator: building one loads the break rules.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    std::vector<UnicodeString> out;
    if (!iterator) {
        for (int32_t i = 0; i < text.length();) {
            const int32_t next = text.moveIndex32(i, 1);
            out.push_back(text.tempSubStringBetween(i, next));
            i = next;
        }
        return out;
    }
    iterator->setText(text);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        out.push_back(text.tempSubStringBetween(start, end));
    }
    return out;
}

// Words between runs of Unicode white space; no empty words.
std::vector<UnicodeString> words(const UnicodeString& text) {
    std::vector<UnicodeString> out;
    UnicodeString current;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (u_isUWhiteSpace(c)) {
            if (!current.isEmpty()) {
                out.push_back(current);
                current.remove();
            }
            continue;
        }
        current.append(c);
    }
    if (!current.isEmpty()) {
        out.push_back(current);
    }
    return out;
}

// A character counts as what its first scalar is.
bool isLetter(const UnicodeString& character) {
    return !character.isEmpty() && u_isalpha(character.char32At(0));
}

bool isNumber(const UnicodeString& character) {
    return !character.isEmpty() && (U_GET_GC_MASK(character.char32At(0)) & U_GC_N_MASK) != 0;
}

// Full upper-casing without the user's locale (ß becomes SS, i stays I).
std::string upperUTF8(UnicodeString text) {
    text.toUpper(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isHorizontalSpace(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool hasOnlyHorizontalSpace(const UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (!isHorizontalSpace(text.char32At(i))) {
            return false;
        }
    }
    return true;
}

}  // namespace deterministic_tint_detail

std::int64_t DeterministicTint::stableHash(const std::string& text) {
    std::uint64_t hash = 0;
    for (const char byte : text) {
        hash = hash * 31 + static_cast<unsigned char>(byte);
    }
    return static_cast<std::int64_t>(hash);
}

int DeterministicTint::tintIndex(const std::string& key) {
    return tintIndex(stableHash(key));
}

int DeterministicTint::tintIndex(std::int64_t hash) {
    // The magnitude in unsigned arithmetic: negating the most negative value would overflow.
    const std::uint64_t bits = static_cast<std::uint64_t>(hash);
    const std::uint64_t magnitude = hash < 0 ? ~bits + 1 : bits;
    return static_cast<int>(magnitude % 6);
}

std::string DeterministicTint::initials(const std::string& name) {
    using namespace deterministic_tint_detail;
    icu::UnicodeString picked;
    const auto all = words(UnicodeString::fromUTF8(name));
    for (std::size_t i = 0; i < all.size() && i < 2; ++i) {
        const auto characters = graphemes(all[i]);
        if (!characters.empty()) {
            picked.append(characters.front());
        }
    }
    return upperUTF8(picked);
}

std::string DeterministicTint::monogram(const std::string& text) {
    using namespace deterministic_tint_detail;
    const UnicodeString whole = UnicodeString::fromUTF8(text);
    std::vector<UnicodeString> letters;
    for (const auto& word : words(whole)) {
        for (const auto& character : graphemes(word)) {
            if (isLetter(character) || isNumber(character)) {
                if (isLetter(character)) {
                    letters.push_back(character);
                }
                break;
            }
        }
    }
    if (letters.size() >= 2) {
        return upperUTF8(UnicodeString(letters[0]).append(letters[1]));
    }
    UnicodeString kept;
    int count = 0;
    for (const auto& character : graphemes(whole)) {
        if (count == 2) {
            break;
        }
        if (isLetter(character) || isNumber(character)) {
            kept.append(character);
            ++count;
        }
    }
    return count > 0 ? upperUTF8(kept) : std::string("?");
}

std::string DeterministicTint::monogram(const std::optional<std::string>& name,
                                        const std::optional<std::string>& email) {
    using namespace deterministic_tint_detail;
    if (name && !hasOnlyHorizontalSpace(UnicodeString::fromUTF8(*name))) {
        return monogram(*name);
    }
    if (email) {
        std::size_t start = 0;
        while (start <= email->size()) {
            const std::size_t at = email->find('@', start);
            const std::size_t end = at == std::string::npos ? email->size() : at;
            if (end > start) {
                return monogram(email->substr(start, end - start));
            }
            if (at == std::string::npos) {
                break;
            }
            start = at + 1;
        }
    }
    return "?";
}

}  // namespace TembraCore
