#include "TembraCore/Calendar/LocalCalendarWriter.h"

#include <optional>
#include <utility>
#include <vector>

namespace TembraCore {

LocalCalendarWriter::LocalCalendarWriter(std::shared_ptr<LocalCalendarStore> store,
                                         std::string sourceIdentifier)
    : store_(std::move(store)), sourceIdentifier_(std::move(sourceIdentifier)) {}

Async::Task<std::string> LocalCalendarWriter::create(CalendarEventDraft draft) {
    Async::Task<std::string> creating = store_->createEvent(std::move(draft), sourceIdentifier_);
    std::string eventId = co_await std::move(creating);
    log_.info("calendar write: created event (apple)");
    co_return eventId;
}

Async::Task<void> LocalCalendarWriter::update(CalendarEventEdit edit) {
    Async::Task<void> updating =
        store_->updateEvent(std::move(edit.eventId), edit.originalStartsAtMs, std::move(edit.draft),
                            edit.scope, sourceIdentifier_);
    co_await std::move(updating);
}

Async::Task<void> LocalCalendarWriter::updateReminders(CalendarReminderEdit edit) {
    std::optional<std::vector<std::int64_t>> minutes = edit.reminders.leadMinutes();
    Async::Task<void> setting = store_->setReminders(
        std::move(edit.eventId), edit.originalStartsAtMs, std::move(minutes), sourceIdentifier_);
    co_await std::move(setting);
}

Async::Task<void> LocalCalendarWriter::deleteEvent(std::string eventId) {
    Async::Task<void> deleting = store_->deleteEvent(std::move(eventId), sourceIdentifier_);
    co_await std::move(deleting);
}

}  // namespace TembraCore
