#pragma once

// A compiled ICU pattern shared by the scrubber and the prompt guard. Only their .cpp files include
// this header, so ICU stays out of the domain's public headers.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace TembraCore {

class SummaryTextPattern {
  public:
    // A pattern that does not compile is a programming error: the process stops with
    // `failureMessage`.
    SummaryTextPattern(std::u16string_view pattern, std::uint32_t flags,
                       const char* failureMessage);

    // Non-overlapping matches over the whole text.
    std::int64_t count(const icu::UnicodeString& text) const;
    // Every match replaced by `marker`, taken literally.
    icu::UnicodeString replaceAll(const icu::UnicodeString& text,
                                  const icu::UnicodeString& marker) const;

  private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace TembraCore
