#include "TembraCore/Calendar/CalendarEventPalette.h"

#include <cstdint>

namespace TembraCore::CalendarEventPalette {

EventHue hue(std::string_view key) {
    std::uint64_t sum = 0;
    for (char byte : key)
        sum += static_cast<unsigned char>(byte);
    return hues[sum % hues.size()];
}

EventHue hue(std::string_view key, const std::optional<std::string>& overrideName) {
    if (overrideName) {
        std::string_view name = *overrideName;
        const auto first = name.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
            if (auto stored = eventHueFromStoredName(name))
                return *stored;
        }
    }
    return hue(key);
}

}  // namespace TembraCore::CalendarEventPalette
