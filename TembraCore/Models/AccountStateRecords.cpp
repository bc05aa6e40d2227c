#include "TembraCore/Models/AccountStateRecords.h"

#include <charconv>
#include <cmath>

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

using namespace RowReading;

AccountStateEntry AccountStateEntry::make(std::string key, std::optional<std::string> value) {
    AccountStateEntry entry;
    entry.key = std::move(key);
    entry.value = std::move(value);
    return entry;
}

AccountStateEntry AccountStateEntry::fromRow(const SQLite::Row& row) {
    AccountStateEntry entry;
    entry.key = text(row, "key");
    entry.value = optionalText(row, "value");
    readEnvelope(row, entry);
    return entry;
}

ColumnValues AccountStateEntry::columnValues() const {
    return columnsWithEnvelope(*this, {{"key", key}, {"value", RowReading::value(value)}});
}

namespace AccountStateValues {

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::optional<double> parseDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

}  // namespace

bool boolean(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double dailyCostCapUSD(const std::optional<std::string>& value) {
    if (!value)
        return defaultDailyCostCapUSD;
    const auto number = parseDouble(*value);
    if (!number || !std::isfinite(*number) || *number <= 0)
        return defaultDailyCostCapUSD;
    return *number;
}

}  // namespace AccountStateValues

}  // namespace TembraCore
