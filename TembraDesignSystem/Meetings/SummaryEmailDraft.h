#pragma once

// An e-mail draft of a meeting's summary.

#include <string>

namespace TembraDesignSystem {

struct MeetingDetail;

struct SummaryEmailDraft {
    // The localized subject with the meeting's title, and both renderings of its summary.
    static SummaryEmailDraft fromDetail(const MeetingDetail& detail);

    std::string subject;
    std::string plainTextBody;
    std::string htmlBody;
    friend bool operator==(const SummaryEmailDraft&, const SummaryEmailDraft&) = default;
};

}  // namespace TembraDesignSystem
