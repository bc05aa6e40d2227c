#pragma once

// An e-mail draft of a meeting's summary.

#include <string>

namespace TembraDesignSystem {

struct SummaryEmailDraft {
    std::string subject;
    std::string plainTextBody;
    std::string htmlBody;
    friend bool operator==(const SummaryEmailDraft&, const SummaryEmailDraft&) = default;
};

}  // namespace TembraDesignSystem
