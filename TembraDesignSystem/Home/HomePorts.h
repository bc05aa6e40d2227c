#pragma once

// How the home dashboard reads its day, and the routes the home and daily brief screens take out
// of themselves. The dashboard's own work gives the reader its operations.

#include <functional>
#include <string>

#include "TembraDesignSystem/Calendar/CalendarEventTarget.h"

namespace TembraDesignSystem {

class DashboardReading {
  public:
    virtual ~DashboardReading() = default;
};

// Callbacks run on the main thread; an empty optional route is absent.
struct HomeRoutes {
    std::function<void()> openActionItems = [] {};
    std::function<void()> openMeetingsList = [] {};
    std::function<void(const CalendarEventTarget&)> openEventInCalendar;
    std::function<void(const std::string& eventId)> recordEvent;
    std::function<void(const std::string&, const std::string&)> joinAndRecordEvent;  // two ids
    std::function<void()> openDailyBrief;
};

}  // namespace TembraDesignSystem
