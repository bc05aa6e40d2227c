#pragma once

// Where a recording was started from. It changes nothing of what is recorded; it is written into
// the start log line so every recording in the log can be traced to the control that started it.

#include <optional>
#include <string_view>

namespace TembraApp {

enum class RecordEntryPoint {
    topBar,
    pageVerb,
    commandPalette,
    menuBar,
    floatingRecorder,
    onboarding,
    homeEvent,
    joinAndRecord,
    calendarDrawer,
    liveUpNext,
    reminder,
    detectionCalendar,
    detectionSignal,
    detectionHandover,
};

// The case name.
std::string_view rawValue(RecordEntryPoint entryPoint);
// Exact match of a case name; none for any other text.
std::optional<RecordEntryPoint> recordEntryPointFromRawValue(std::string_view raw);

}  // namespace TembraApp
