#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/EventOverviewService.h"

namespace TembraCore {

class EventDescriptionOverviewRepository;

// Decides what the event detail shows for a description: the stored overview of this event and
// description, else a new one from the generator, else the sanitised description.
struct CalendarOverviewResolver {
    std::shared_ptr<EventDescriptionOverviewRepository> cache;
    std::shared_ptr<EventOverviewService> generator;

    // Throws TembraDatabaseError only when the stored overview cannot be read. The resolver must
    // outlive the task.
    Async::Task<EventOverviewRendering> resolve(std::string eventId,
                                                std::optional<std::string> description) const;
};

}  // namespace TembraCore
