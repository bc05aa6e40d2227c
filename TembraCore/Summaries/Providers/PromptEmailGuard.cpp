#include "TembraCore/Summaries/Providers/PromptEmailGuard.h"

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/Providers/PIIScrubber.h"
#include "TembraCore/Summaries/Providers/SummaryTextPattern.h"

namespace TembraCore {

namespace prompt_email_guard_detail {

const SummaryTextPattern& emailPattern() {
    static const SummaryTextPattern shared(PIIScrubber::emailPattern,
                                           UREGEX_CASE_INSENSITIVE | UREGEX_UWORD,
                                           "invalid static email-guard regex");
    return shared;
}

const TembraLogger& logger() {
    static const TembraLogger shared("summary");
    return shared;
}

icu::UnicodeString unicodeText(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace prompt_email_guard_detail

namespace PromptEmailGuard {

std::string strip(std::string_view text, std::string_view location) {
    using namespace prompt_email_guard_detail;
    // Without an "@" nothing can match; long prompts skip the conversion and the scan.
    if (text.find('@') == std::string_view::npos)
        return std::string(text);
    const icu::UnicodeString unicode = unicodeText(text);
    const std::int64_t count = emailPattern().count(unicode);
    if (count == 0)
        return std::string(text);
    logger().warn("prompt @-guard: stripped " + std::to_string(count) +
                  " email-shaped token(s) at " + std::string(location));
    std::string stripped;
    emailPattern()
        .replaceAll(unicode, unicodeText(PIIScrubber::emailMarker))
        .toUTF8String(stripped);
    return stripped;
}

bool isClean(std::string_view text) {
    using namespace prompt_email_guard_detail;
    if (text.find('@') == std::string_view::npos)
        return true;
    return emailPattern().count(unicodeText(text)) == 0;
}

}  // namespace PromptEmailGuard

}  // namespace TembraCore
