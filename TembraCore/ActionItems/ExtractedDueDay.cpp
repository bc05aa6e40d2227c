#include "TembraCore/ActionItems/ExtractedDueDay.h"

#include <array>
#include <cstdio>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore {

namespace extracted_due_day_detail {

// The model writes short texts; anything longer cannot be a day and is not scanned.
constexpr std::size_t longestDueText = 256;

std::optional<int> asciiNumber(std::string_view piece, std::size_t length) {
    if (piece.size() != length)
        return std::nullopt;
    int value = 0;
    for (const char character : piece) {
        if (character < '0' || character > '9')
            return std::nullopt;
        value = value * 10 + (character - '0');
    }
    return value;
}

}  // namespace extracted_due_day_detail

std::optional<ExtractedDueDay> ExtractedDueDay::parse(const std::optional<std::string>& text) {
    using namespace extracted_due_day_detail;
    if (!text || text->size() > longestDueText)
        return std::nullopt;
    const auto trimmed = trimmingWhitespaceAndNewlines(*text);
    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::size_t start = 0;
    const std::string_view view(trimmed);
    while (true) {
        const auto dash = view.find('-', start);
        if (count == pieces.size())
            return std::nullopt;
        pieces[count++] = view.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (count != pieces.size())
        return std::nullopt;
    const auto year = asciiNumber(pieces[0], 4);
    const auto month = asciiNumber(pieces[1], 2);
    const auto day = asciiNumber(pieces[2], 2);
    if (!year || !month || !day || !GregorianCalendar::isValidDate(*year, *month, *day))
        return std::nullopt;
    return ExtractedDueDay{*year, *month, *day};
}

std::string ExtractedDueDay::isoText() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::optional<std::int64_t> ExtractedDueDay::startOfDayMs(const GregorianCalendar& calendar) const {
    return calendar.startOfDay(year, month, day);
}

}  // namespace TembraCore
