#pragma once

// How the meetings screens read meetings, and the route bundle that hands them a meeting, a search
// or a summary to open. The meetings screens' own work gives the reader its operations.

#include <functional>
#include <optional>
#include <string>

#include "TembraDesignSystem/Meetings/MeetingSummaryRequest.h"

namespace TembraDesignSystem {

class MeetingReading {
  public:
    virtual ~MeetingReading() = default;
};

// Pending values with the callbacks that clear them once the meetings screen has used them; all
// callbacks run on the main thread.
struct MeetingRoutes {
    std::optional<std::string> pendingId;
    std::function<void()> onConsumePending = [] {};
    std::optional<std::string> pendingSearch;
    std::function<void()> onConsumePendingSearch = [] {};
    std::optional<MeetingSummaryRequest> pendingSummary;
    std::function<void()> onConsumePendingSummary = [] {};
    std::function<void(const std::string& query)> openSearch;  // empty: absent
};

}  // namespace TembraDesignSystem
