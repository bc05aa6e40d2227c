#include "TembraCore/ActionItems/DescriptionKey.h"

#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace TembraCore {

namespace description_key_detail {

const icu::Normalizer2& normalizer(bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* instance = decompose ? icu::Normalizer2::getNFDInstance(status)
                                     : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || instance == nullptr)
        throw std::runtime_error("description key: the normalisation data is missing");
    return *instance;
}

bool isBlank(UChar32 character) {
    return u_isUWhiteSpace(character);
}

}  // namespace description_key_detail

std::optional<std::string> descriptionKey(const std::optional<std::string>& description) {
    using namespace description_key_detail;
    if (!description)
        return std::nullopt;
    auto folded = icu::UnicodeString::fromUTF8(*description);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const auto decomposed = normalizer(true).normalize(folded, status);
    if (U_FAILURE(status))
        throw std::runtime_error("description key: the text could not be normalised");

    icu::UnicodeString joined;
    bool pendingBlank = false;
    for (std::int32_t index = 0; index < decomposed.length();) {
        const UChar32 character = decomposed.char32At(index);
        index += U16_LENGTH(character);
        if (isBlank(character)) {
            pendingBlank = !joined.isEmpty();
            continue;
        }
        if (u_charType(character) == U_NON_SPACING_MARK)
            continue;
        if (pendingBlank)
            joined.append(UChar(u' '));
        pendingBlank = false;
        joined.append(character);
    }
    if (joined.isEmpty())
        return std::nullopt;
    // Composed again so a key reads as the text it came from; equality is unaffected.
    const auto composed = normalizer(false).normalize(joined, status);
    if (U_FAILURE(status))
        throw std::runtime_error("description key: the text could not be normalised");
    std::string key;
    composed.toUTF8String(key);
    return key;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::int32_t start = 0;
    std::int32_t end = unicode.length();
    while (start < end && description_key_detail::isBlank(unicode.char32At(start)))
        start += U16_LENGTH(unicode.char32At(start));
    while (end > start) {
        const auto last = unicode.moveIndex32(end, -1);
        if (!description_key_detail::isBlank(unicode.char32At(last)))
            break;
        end = last;
    }
    std::string trimmed;
    unicode.tempSubStringBetween(start, end).toUTF8String(trimmed);
    return trimmed;
}

}  // namespace TembraCore
