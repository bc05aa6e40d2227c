#include "TembraCore/Sync/SyncPayloadJSON.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TembraCore/Encoding/Base64.h"

namespace TembraCore {

namespace {

struct BooleanColumnsOfTable {
    std::string_view table;
    std::span<const std::string_view> columns;
};

constexpr std::array<std::string_view, 1> actionItemPrefBooleans = {"suppress_extraction"};
constexpr std::array<std::string_view, 1> classSessionBooleans = {"is_canceled"};
constexpr std::array<std::string_view, 1> eventReminderOverrideBooleans = {"is_enabled"};
constexpr std::array<std::string_view, 2> noteBooleans = {"is_favorite", "is_pinned"};
constexpr std::array<std::string_view, 1> notebookBooleans = {"is_default"};
constexpr std::array<std::string_view, 3> participationBooleans = {"is_optional", "is_organizer",
                                                                   "is_self"};
constexpr std::array<std::string_view, 2> reminderPreferencesBooleans = {"meeting_detector_enabled",
                                                                         "sound_enabled"};
constexpr std::array<std::string_view, 1> termBooleans = {"is_archived"};
constexpr std::array<std::string_view, 1> segmentBooleans = {"is_final"};
constexpr std::array<std::string_view, 1> wikiEntryBooleans = {"is_pinned"};

constexpr std::array<BooleanColumnsOfTable, 10> booleanColumnsByTable = {{
    {"action_item_prefs", actionItemPrefBooleans},
    {"class_sessions", classSessionBooleans},
    {"event_reminder_overrides", eventReminderOverrideBooleans},
    {"notes", noteBooleans},
    {"notebooks", notebookBooleans},
    {"person_participations", participationBooleans},
    {"reminder_preferences", reminderPreferencesBooleans},
    {"terms", termBooleans},
    {"transcript_segments", segmentBooleans},
    {"wiki_entries", wikiEntryBooleans},
}};

// Outside strings JSON has no "/", so every one in the compact text belongs to a string.
std::string escapePayloadSolidus(const std::string& compact) {
    std::string escaped;
    escaped.reserve(compact.size() + 8);
    for (const char character : compact) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

struct ToJSON {
    nlohmann::json operator()(std::nullptr_t) const { return nullptr; }
    nlohmann::json operator()(std::int64_t value) const { return value; }
    nlohmann::json operator()(double value) const {
        if (!std::isfinite(value))
            throw std::invalid_argument("sync payload: a number that JSON cannot hold");
        return value;
    }
    nlohmann::json operator()(const std::string& value) const { return value; }
    nlohmann::json operator()(const SQLite::Blob& value) const {
        return Base64::encode(
            std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    }
};

std::string dumpPayloadEscaped(const nlohmann::json& value) {
    try {
        return escapePayloadSolidus(value.dump());
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("sync payload: ") + error.what());
    }
}

}  // namespace

std::span<const std::string_view> syncPayloadBooleanColumns(std::string_view table) {
    for (const auto& entry : booleanColumnsByTable)
        if (entry.table == table)
            return entry.columns;
    return {};
}

std::string syncPayloadJSON(const ColumnValues& columns,
                            std::span<const std::string_view> booleanColumns) {
    // nlohmann's default object is a std::map, which keeps the keys sorted.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : columns) {
        const auto* flag = std::get_if<std::int64_t>(&value);
        if (flag && std::ranges::find(booleanColumns, name) != booleanColumns.end())
            object[name] = *flag != 0;
        else
            object[name] = std::visit(ToJSON{}, value);
    }
    return dumpPayloadEscaped(object);
}

std::string syncPayloadStringLiteral(std::string_view text) {
    return dumpPayloadEscaped(nlohmann::json(std::string(text)));
}

}  // namespace TembraCore
