#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Calendar/GoogleAPIErrorReason.h"

namespace TembraCore {

// Google refused a write for a reason that is neither a missing scope nor a rate or usage limit.
// Carries only the sanitised reason token, never the request or Google's message.
class GoogleCalendarWriteRefused : public std::exception {
  public:
    explicit GoogleCalendarWriteRefused(GoogleAPIErrorReason reason);

    const GoogleAPIErrorReason& reason() const { return reason_; }
    // "calendar write refused: <token>".
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const GoogleCalendarWriteRefused& other) const {
        return reason_ == other.reason_;
    }

  private:
    GoogleAPIErrorReason reason_;
    std::string message_;
};

// The words in which any failed calendar write is reported; raw texts are the case names.
enum class CalendarWriteFailureReason {
    writeUnauthorized,
    noWritableCalendar,
    saveFailed,
    insufficientScope,
    authDead,
    limitedByGoogle,
    refusedByGoogle,
    unknown
};

std::string_view rawValue(CalendarWriteFailureReason reason);
// Exactly the eight raw texts.
std::optional<CalendarWriteFailureReason> calendarWriteFailureReasonFromRawValue(
    std::string_view text);

// Sorts any error a writer threw: the local store's own refusals by name, a missing scope, a rate
// limit, a Google refusal, a dead authorization, and everything else as unknown.
CalendarWriteFailureReason calendarWriteFailureReason(const std::exception_ptr& error);

}  // namespace TembraCore

// Over the raw text, so it hashes like any other value of the same texts.
template <>
struct std::hash<TembraCore::CalendarWriteFailureReason> {
    std::size_t operator()(TembraCore::CalendarWriteFailureReason reason) const noexcept {
        return std::hash<std::string_view>()(TembraCore::rawValue(reason));
    }
};
