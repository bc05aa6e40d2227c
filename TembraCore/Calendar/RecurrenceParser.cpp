#include "TembraCore/Calendar/RecurrenceParser.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

namespace TembraCore::RecurrenceParser {

namespace recurrence_parser_detail {

struct Weekday {
    std::string_view code, shortName, fullName;
};
constexpr Weekday weekdays[] = {
    {"MO", "Mon", "Monday"},   {"TU", "Tue", "Tuesday"}, {"WE", "Wed", "Wednesday"},
    {"TH", "Thu", "Thursday"}, {"FR", "Fri", "Friday"},  {"SA", "Sat", "Saturday"},
    {"SU", "Sun", "Sunday"},
};

const Weekday* weekday(std::string_view code) {
    for (const auto& day : weekdays)
        if (day.code == code)
            return &day;
    return nullptr;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A decimal integer with an optional sign and nothing else; nothing on overflow.
std::optional<std::int64_t> signedInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::map<std::string, std::string> ruleParts(std::string_view rule) {
    std::map<std::string, std::string> parts;
    for (const auto part : split(rule, ';')) {
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == part.size())
            continue;
        parts[upper(part.substr(0, equals))] = upper(part.substr(equals + 1));
    }
    return parts;
}

std::string ordinalWord(std::int64_t k) {
    if (k == -1)
        return "last";
    const std::uint64_t magnitude = k < 0 ? std::uint64_t(0) - std::uint64_t(k) : std::uint64_t(k);
    const char* suffix = "th";
    if (magnitude % 100 < 11 || magnitude % 100 > 13) {
        if (magnitude % 10 == 1)
            suffix = "st";
        else if (magnitude % 10 == 2)
            suffix = "nd";
        else if (magnitude % 10 == 3)
            suffix = "rd";
    }
    return std::to_string(magnitude) + suffix;
}

std::string base(std::int64_t interval, const char* single, const char* unit) {
    return interval == 1 ? single : "Every " + std::to_string(interval) + " " + unit;
}

std::string weeklyPhrase(std::int64_t interval, const std::string& byDay) {
    std::string phrase = base(interval, "Weekly", "weeks");
    const auto pieces = split(byDay, ',');
    if (pieces.empty())
        return phrase;
    std::string names;
    for (const auto piece : pieces) {
        const Weekday* day = weekday(piece);
        if (!day)
            return phrase;
        names += (names.empty() ? "" : ", ") + std::string(day->shortName);
    }
    return phrase + " on " + names;
}

std::string monthlyPhrase(std::int64_t interval, const std::string& byDay) {
    std::string phrase = base(interval, "Monthly", "months");
    const auto pieces = split(byDay, ',');
    if (pieces.size() != 1 || pieces.front().size() < 3)
        return phrase;
    const std::string_view piece = pieces.front();
    const auto ordinal = signedInteger(piece.substr(0, piece.size() - 2));
    const Weekday* day = weekday(piece.substr(piece.size() - 2));
    if (!ordinal || *ordinal == 0 || !day)
        return phrase;
    return phrase + " on the " + ordinalWord(*ordinal) + " " + std::string(day->fullName);
}

std::optional<std::string> describeRule(std::string_view rule) {
    const auto parts = ruleParts(rule);
    const auto frequency = parts.find("FREQ");
    if (frequency == parts.end())
        return std::nullopt;
    std::int64_t interval = 1;
    if (const auto found = parts.find("INTERVAL"); found != parts.end()) {
        if (const auto value = signedInteger(found->second)) {
            if (*value <= 0)
                return std::nullopt;
            interval = *value;
        }
    }
    const auto byDayEntry = parts.find("BYDAY");
    const std::string byDay = byDayEntry == parts.end() ? std::string() : byDayEntry->second;
    if (frequency->second == "DAILY")
        return base(interval, "Daily", "days");
    if (frequency->second == "WEEKLY")
        return weeklyPhrase(interval, byDay);
    if (frequency->second == "MONTHLY")
        return monthlyPhrase(interval, byDay);
    if (frequency->second == "YEARLY")
        return base(interval, "Yearly", "years");
    return std::nullopt;
}

}  // namespace recurrence_parser_detail

std::optional<std::string> describe(const std::vector<std::string>& lines) {
    using namespace recurrence_parser_detail;
    constexpr std::string_view prefix = "RRULE:";
    for (const auto& line : lines)
        if (upper(std::string_view(line).substr(0, prefix.size())) == prefix)
            return describeRule(std::string_view(line).substr(prefix.size()));
    return std::nullopt;
}

std::optional<std::string> describe(const std::optional<std::string>& json) {
    if (!json || json->size() > maxRecurrenceJSONBytes)
        return std::nullopt;
    const auto value = nlohmann::json::parse(*json, nullptr, false);
    if (value.is_discarded() || !value.is_array())
        return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& element : value) {
        if (!element.is_string())
            return std::nullopt;
        lines.push_back(element.get<std::string>());
    }
    return describe(lines);
}

}  // namespace TembraCore::RecurrenceParser
