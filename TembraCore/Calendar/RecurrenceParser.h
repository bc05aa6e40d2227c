#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Short English wording of an event's recurrence ("Weekly on Mon, Wed", "Every 2 months on the
// last Friday"). Only the first "RRULE:" line counts, and only a small subset of the grammar is
// worded: anything else gives no phrase, and screens then show none.
namespace TembraCore::RecurrenceParser {

// The longest stored recurrence text read; anything longer gives no phrase.
inline constexpr std::size_t maxRecurrenceJSONBytes = 64 * 1024;

std::optional<std::string> describe(const std::vector<std::string>& lines);
// The stored form: a JSON array of texts.
std::optional<std::string> describe(const std::optional<std::string>& json);

}  // namespace TembraCore::RecurrenceParser
