#pragma once

#include <memory>
#include <string>

#include "TembraCore/Calendar/CalendarWriting.h"
#include "TembraCore/Calendar/LocalCalendarStore.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Writes to one source of the local calendar store. A thin layer: the store's
// `LocalCalendarWriteError`s pass through unchanged and nothing is retried. The local store mails
// no guests, so an edit's notification choice plays no part. Its fields never change, so calls
// may interleave at the store's suspension points without sharing state.
class LocalCalendarWriter final : public CalendarWriting {
  public:
    // `sourceIdentifier`: the store's own identifier, without the "apple:" of the source subject.
    LocalCalendarWriter(std::shared_ptr<LocalCalendarStore> store, std::string sourceIdentifier);

    Async::Task<std::string> create(CalendarEventDraft draft) override;
    Async::Task<void> update(CalendarEventEdit edit) override;
    // Unspecified leaves the alarms; the defaults remove them (the store keeps no defaults of its
    // own); overrides are sanitised first.
    Async::Task<void> updateReminders(CalendarReminderEdit edit) override;
    // An identifier the store does not know is no error.
    Async::Task<void> deleteEvent(std::string eventId) override;

  private:
    std::shared_ptr<LocalCalendarStore> store_;
    std::string sourceIdentifier_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
