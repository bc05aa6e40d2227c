#pragma once

// A summary the meeting detail is asked to generate once the meetings screen shows.

#include <string>

namespace TembraDesignSystem {

struct MeetingSummaryRequest {
    std::string transcriptionId;
    bool grantsConsent = false;
    friend bool operator==(const MeetingSummaryRequest&, const MeetingSummaryRequest&) = default;
};

}  // namespace TembraDesignSystem
