#include "TembraDesignSystem/LiveDesk/LiveSessionFacts.h"

#include <vector>

#include "TembraCore/Calendar/ConferenceLabel.h"
#include "TembraDesignSystem/Wording/ConferenceTitle.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

std::optional<std::string> LiveSessionFacts::metaLine() const {
    std::vector<std::string> parts;
    if (accountLabel && !accountLabel->empty()) {
        parts.push_back(*accountLabel);
    }
    if (auto range = eventTimeRangeText(startMs, endMs, isAllDay)) {
        parts.push_back(std::move(*range));
    }
    if (const auto label = TembraCore::ConferenceLabel::detect(conferenceJoinUrl)) {
        parts.push_back(conferenceTitle(*label));
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string line = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        line += " \u00B7 " + parts[i];
    }
    return line;
}

}  // namespace TembraDesignSystem
