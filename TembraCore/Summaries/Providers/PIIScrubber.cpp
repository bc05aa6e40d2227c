#include "TembraCore/Summaries/Providers/PIIScrubber.h"

#include <stdexcept>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/Providers/SummaryTextPattern.h"

namespace TembraCore {

namespace pii_scrubber_detail {

constexpr const char* compileFailure = "invalid static regex pattern";

struct Patterns {
    SummaryTextPattern email{PIIScrubber::emailPattern, UREGEX_CASE_INSENSITIVE | UREGEX_UWORD,
                             compileFailure};
    SummaryTextPattern uuid{PIIScrubber::uuidPattern, 0, compileFailure};
    SummaryTextPattern card{PIIScrubber::cardPattern, 0, compileFailure};
    SummaryTextPattern phone{PIIScrubber::phonePattern, 0, compileFailure};
};

const Patterns& patterns() {
    static const Patterns shared;
    return shared;
}

const TembraLogger& logger() {
    static const TembraLogger shared("summary");
    return shared;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// Counts, and rewrites only when something matched.
std::int64_t pass(const SummaryTextPattern& pattern, std::string_view marker,
                  icu::UnicodeString& text) {
    const std::int64_t matches = pattern.count(text);
    if (matches > 0)
        text = pattern.replaceAll(text, unicode(marker));
    return matches;
}

}  // namespace pii_scrubber_detail

std::int64_t RedactionReport::total() const {
    std::int64_t sum = 0;
    for (const std::int64_t count : {emails, uuids, cards, phones})
        if (__builtin_add_overflow(sum, count, &sum))
            throw std::overflow_error("redaction count overflow");
    return sum;
}

std::string RedactionReport::logDescription() const {
    return "redactions emails=" + std::to_string(emails) + " uuids=" + std::to_string(uuids) +
           " cards=" + std::to_string(cards) + " phones=" + std::to_string(phones);
}

namespace PIIScrubber {

ScrubbedText scrub(std::string_view text) {
    using namespace pii_scrubber_detail;
    const Patterns& compiled = patterns();
    icu::UnicodeString working = unicode(text);
    RedactionReport report;
    // Every address holds an "@" and every UUID a hyphen: the cheap look spares the regex engine a
    // scan of each clean line.
    if (text.find('@') != std::string_view::npos)
        report.emails = pass(compiled.email, emailMarker, working);
    if (text.find('-') != std::string_view::npos)
        report.uuids = pass(compiled.uuid, uuidMarker, working);
    report.cards = pass(compiled.card, cardMarker, working);
    report.phones = pass(compiled.phone, phoneMarker, working);
    if (report.total() == 0)
        return {std::string(text), report};
    logger().debug(report.logDescription());
    std::string scrubbed;
    working.toUTF8String(scrubbed);
    return {std::move(scrubbed), report};
}

}  // namespace PIIScrubber

}  // namespace TembraCore
