#include "TembraCore/People/EmailCanonicalizer.h"

#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace email_canonicalizer_detail {

// Start offsets (UTF-16) of the grapheme clusters of `text` that are exactly `character`, so that
// "@" carrying a combining mark is not taken for a separator.
std::vector<std::int32_t> clustersEqualTo(const icu::UnicodeString& text, char16_t character) {
    std::vector<std::int32_t> offsets;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        for (std::int32_t index = 0; index < text.length(); ++index)
            if (text.charAt(index) == character)
                offsets.push_back(index);
        return offsets;
    }
    clusters->setText(text);
    std::int32_t start = clusters->first();
    for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        if (end - start == 1 && text.charAt(start) == character)
            offsets.push_back(start);
    }
    return offsets;
}

icu::UnicodeString composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString result = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : result;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool hasWhiteSpace(const icu::UnicodeString& text) {
    for (std::int32_t index = 0; index < text.length();) {
        const UChar32 character = text.char32At(index);
        if (u_isUWhiteSpace(character))
            return true;
        index += U16_LENGTH(character);
    }
    return false;
}

}  // namespace email_canonicalizer_detail

CanonicalEmail EmailCanonicalizer::canonicalize(std::string_view text) {
    using namespace email_canonicalizer_detail;
    const auto raw = [&] { return CanonicalEmail::uncanonicalizable(std::string(text)); };
    if (text.size() > maxInputBytes)
        return raw();

    const std::string trimmed = trimmedWhiteSpace(text);
    icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(trimmed);
    lowered.toLower(icu::Locale::getRoot());

    const auto ats = clustersEqualTo(lowered, u'@');
    if (ats.empty())
        return raw();
    const std::int32_t at = ats.back();
    icu::UnicodeString local(lowered, 0, at);
    icu::UnicodeString domain(lowered, at + 1);
    if (local.isEmpty() || domain.isEmpty())
        return raw();
    local = composed(local);
    domain = composed(domain);

    const std::string domainText = utf8(domain);
    const bool isGoogleMail = domainText == googleMailDomain || domainText == googleMailAliasDomain;

    if (const auto pluses = clustersEqualTo(local, u'+'); !pluses.empty())
        local.truncate(pluses.front());
    if (isGoogleMail) {
        const auto dots = clustersEqualTo(local, u'.');
        for (auto dot = dots.rbegin(); dot != dots.rend(); ++dot)
            local.remove(*dot, 1);
    }
    if (local.isEmpty())
        return raw();
    return CanonicalEmail::canonical(utf8(local) + "@" +
                                     (isGoogleMail ? std::string(googleMailDomain) : domainText));
}

bool EmailAddressShape::isPlausible(std::string_view text) {
    using namespace email_canonicalizer_detail;
    if (text.size() > EmailCanonicalizer::maxInputBytes)
        return false;
    const icu::UnicodeString trimmed = icu::UnicodeString::fromUTF8(trimmedWhiteSpace(text));
    if (trimmed.isEmpty() || hasWhiteSpace(trimmed))
        return false;
    const auto ats = clustersEqualTo(trimmed, u'@');
    if (ats.size() != 1)
        return false;
    const icu::UnicodeString local(trimmed, 0, ats.front());
    const icu::UnicodeString domain(trimmed, ats.front() + 1);
    if (local.isEmpty() || domain.isEmpty())
        return false;
    const auto dots = clustersEqualTo(domain, u'.');
    if (dots.empty() || dots.front() == 0)
        return false;
    return dots.back() != domain.length() - 1;
}

}  // namespace TembraCore
