#include "TembraCore/Calendar/CalendarSourceKey.h"

namespace TembraCore {

std::optional<CalendarSourceKey> CalendarSourceKey::make(
    const std::optional<std::string>& id, const std::optional<std::string>& sourceSub,
    const std::optional<std::string>& eventId) {
    if (sourceSub && eventId)
        return source(*sourceSub, *eventId);
    if (id && !id->empty())
        return local(*id);
    return std::nullopt;
}

}  // namespace TembraCore

namespace calendar_source_key_detail {

std::size_t combined(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace calendar_source_key_detail

std::size_t std::hash<TembraCore::CalendarSourceKey>::operator()(
    const TembraCore::CalendarSourceKey& key) const noexcept {
    using calendar_source_key_detail::combined;
    const std::hash<std::string> text;
    std::size_t seed = key.value.index();
    if (const auto* source = std::get_if<TembraCore::CalendarSourceKey::Source>(&key.value))
        return combined(combined(seed, text(source->sourceSub)), text(source->eventId));
    const auto& local = std::get<TembraCore::CalendarSourceKey::Local>(key.value);
    return combined(seed, text(local.calendarEventId));
}
