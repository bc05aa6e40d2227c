#include "TembraApp/Services/RecordEntryPoint.h"

#include <array>
#include <utility>

namespace TembraApp {

namespace record_entry_point_detail {

constexpr std::array<std::pair<RecordEntryPoint, std::string_view>, 14> names{{
    {RecordEntryPoint::topBar, "topBar"},
    {RecordEntryPoint::pageVerb, "pageVerb"},
    {RecordEntryPoint::commandPalette, "commandPalette"},
    {RecordEntryPoint::menuBar, "menuBar"},
    {RecordEntryPoint::floatingRecorder, "floatingRecorder"},
    {RecordEntryPoint::onboarding, "onboarding"},
    {RecordEntryPoint::homeEvent, "homeEvent"},
    {RecordEntryPoint::joinAndRecord, "joinAndRecord"},
    {RecordEntryPoint::calendarDrawer, "calendarDrawer"},
    {RecordEntryPoint::liveUpNext, "liveUpNext"},
    {RecordEntryPoint::reminder, "reminder"},
    {RecordEntryPoint::detectionCalendar, "detectionCalendar"},
    {RecordEntryPoint::detectionSignal, "detectionSignal"},
    {RecordEntryPoint::detectionHandover, "detectionHandover"},
}};

}  // namespace record_entry_point_detail

std::string_view rawValue(RecordEntryPoint entryPoint) {
    for (const auto& [value, name] : record_entry_point_detail::names) {
        if (value == entryPoint)
            return name;
    }
    return {};
}

std::optional<RecordEntryPoint> recordEntryPointFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : record_entry_point_detail::names) {
        if (name == raw)
            return value;
    }
    return std::nullopt;
}

}  // namespace TembraApp
