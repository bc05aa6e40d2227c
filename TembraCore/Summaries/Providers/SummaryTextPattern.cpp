#include "TembraCore/Summaries/Providers/SummaryTextPattern.h"

#include <cstdio>
#include <cstdlib>

namespace TembraCore {

namespace summary_text_pattern_detail {

[[noreturn]] void stop(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace summary_text_pattern_detail

SummaryTextPattern::SummaryTextPattern(std::u16string_view pattern, std::uint32_t flags,
                                       const char* failureMessage) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source(pattern.data(), static_cast<std::int32_t>(pattern.size()));
    pattern_.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !pattern_)
        summary_text_pattern_detail::stop(failureMessage);
}

// A matcher per call: the compiled pattern is shared across threads, a matcher is not.
std::int64_t SummaryTextPattern::count(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
    if (U_FAILURE(status))
        return 0;
    std::int64_t matches = 0;
    while (matcher->find(status) && U_SUCCESS(status))
        ++matches;
    return matches;
}

icu::UnicodeString SummaryTextPattern::replaceAll(const icu::UnicodeString& text,
                                                  const icu::UnicodeString& marker) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
    if (U_FAILURE(status))
        return text;
    // appendReplacement reads "$" and "\" as template characters; the markers hold neither, but
    // building the result by hand keeps them literal whatever they hold.
    icu::UnicodeString result;
    std::int32_t copiedUpTo = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const std::int32_t start = matcher->start(status);
        result.append(text, copiedUpTo, start - copiedUpTo);
        result.append(marker);
        copiedUpTo = matcher->end(status);
    }
    result.append(text, copiedUpTo, text.length() - copiedUpTo);
    return result;
}

}  // namespace TembraCore
