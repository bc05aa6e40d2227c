#include "TembraCore/Calendar/EventHue.h"

#include <array>
#include <cstddef>
#include <utility>

namespace TembraCore {

const std::vector<EventHue>& allEventHues() {
    static const std::vector<EventHue> hues{EventHue::graphite, EventHue::sage,  EventHue::rust,
                                            EventHue::rose,     EventHue::amber, EventHue::teal,
                                            EventHue::plum,     EventHue::indigo};
    return hues;
}

std::string_view rawValue(EventHue hue) {
    static constexpr std::array<std::string_view, 8> names{"graphite", "sage", "rust", "rose",
                                                           "amber",    "teal", "plum", "indigo"};
    return names[static_cast<std::size_t>(hue)];
}

std::optional<EventHue> eventHueFromRawValue(std::string_view raw) {
    for (EventHue hue : allEventHues()) {
        if (rawValue(hue) == raw)
            return hue;
    }
    return std::nullopt;
}

std::optional<EventHue> eventHueFromStoredName(std::string_view stored) {
    if (auto hue = eventHueFromRawValue(stored))
        return hue;
    static constexpr std::array<std::pair<std::string_view, EventHue>, 5> older{
        {{"slate", EventHue::graphite},
         {"clay", EventHue::rust},
         {"gold", EventHue::amber},
         {"mauve", EventHue::plum},
         {"fern", EventHue::indigo}}};
    for (const auto& [name, hue] : older) {
        if (name == stored)
            return hue;
    }
    return std::nullopt;
}

}  // namespace TembraCore
