#include "TembraCore/Auth/CredentialPolicy.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Notes/NoteText.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

namespace credential_policy_detail {

// Compiled once; a matcher is made per call, since a pattern is shareable and a matcher is not.
const icu::RegexPattern* emailRegex() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        const auto source = icu::UnicodeString::fromUTF8(
            icu::StringPiece(CredentialPolicy::emailPattern.data(),
                             static_cast<std::int32_t>(CredentialPolicy::emailPattern.size())));
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(source, UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status))
            compiled.reset();
        return compiled;
    }();
    return pattern.get();
}

}  // namespace credential_policy_detail

std::string CredentialPolicy::normalizedEmail(std::string_view email) {
    return TranscriptText::lowercased(trimmingWhitespaceAndNewlines(email));
}

bool CredentialPolicy::isValidEmail(std::string_view email) {
    const icu::RegexPattern* pattern = credential_policy_detail::emailRegex();
    if (pattern == nullptr)
        return false;
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(email.data(), static_cast<std::int32_t>(email.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    // The whole text, so a line break after the address does not pass as the end of input.
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

void CredentialPolicy::validatePassword(std::string_view password) {
    if (NoteText::characterCount(password) < minimumPasswordLength)
        throw TembraError(TembraError::Auth::passwordTooShort);
}

}  // namespace TembraCore
