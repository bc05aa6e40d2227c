#include "TembraCore/Calendar/CalendarOverviewResolver.h"

#include <exception>
#include <utility>
#include <vector>

#include "TembraCore/Calendar/DescriptionHash.h"
#include "TembraCore/Calendar/HTMLSanitizer.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

Async::Task<std::optional<std::vector<std::string>>> DeferredOverviewService::generate(
    std::string, std::string, std::string) {
    co_return std::nullopt;
}

Async::Task<EventOverviewRendering> CalendarOverviewResolver::resolve(
    std::string eventId, std::optional<std::string> description) const {
    SanitizedText sanitized = HTMLSanitizer::sanitize(description);
    std::string descriptionHash = DescriptionHash::hash(description);
    std::optional<EventDescriptionOverview> cached;
    try {
        cached = cache->overview(eventId, descriptionHash);
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
    if (cached) {
        std::vector<std::string> bullets = cached->bullets();
        if (!bullets.empty())
            co_return EventOverviewRendering::bullets(std::move(bullets));
    }
    auto generation = generator->generate(eventId, sanitized.text, descriptionHash);
    std::optional<std::vector<std::string>> generated = co_await std::move(generation);
    if (generated && !generated->empty())
        co_return EventOverviewRendering::bullets(std::move(*generated));
    co_return EventOverviewRendering::descriptionOnly(std::move(sanitized));
}

}  // namespace TembraCore
