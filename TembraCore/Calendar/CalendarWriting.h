#pragma once

#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarEditModel.h"

namespace TembraCore {

// Sends the user's changes back to the one calendar source a writer is bound to. Failures are the
// writer's own error values, thrown unchanged (`CalendarWriteFailureReason` words any of them).
class CalendarWriting {
  public:
    virtual ~CalendarWriting() = default;

    // The new event's identifier in the source.
    virtual Async::Task<std::string> create(CalendarEventDraft draft) = 0;
    // Changes the occurrence picked by its original start, or with `allEvents` its series.
    virtual Async::Task<void> update(CalendarEventEdit edit) = 0;
    virtual Async::Task<void> updateReminders(CalendarReminderEdit edit) = 0;
    virtual Async::Task<void> deleteEvent(std::string eventId) = 0;
};

}  // namespace TembraCore
