#include "TembraCore/Calendar/CalendarWriteFailureReason.h"

#include <array>
#include <utility>
#include <variant>

#include "TembraCore/Calendar/LocalCalendarStore.h"
#include "TembraCore/Calendar/ReconsentFlagService.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

namespace calendar_write_failure_reason_detail {

constexpr std::array<std::pair<CalendarWriteFailureReason, std::string_view>, 8> rawTexts = {{
    {CalendarWriteFailureReason::writeUnauthorized, "writeUnauthorized"},
    {CalendarWriteFailureReason::noWritableCalendar, "noWritableCalendar"},
    {CalendarWriteFailureReason::saveFailed, "saveFailed"},
    {CalendarWriteFailureReason::insufficientScope, "insufficientScope"},
    {CalendarWriteFailureReason::authDead, "authDead"},
    {CalendarWriteFailureReason::limitedByGoogle, "limitedByGoogle"},
    {CalendarWriteFailureReason::refusedByGoogle, "refusedByGoogle"},
    {CalendarWriteFailureReason::unknown, "unknown"},
}};

CalendarWriteFailureReason localReason(LocalCalendarWriteError::Kind kind) {
    switch (kind) {
        case LocalCalendarWriteError::Kind::writeUnauthorized:
            return CalendarWriteFailureReason::writeUnauthorized;
        case LocalCalendarWriteError::Kind::noWritableCalendar:
            return CalendarWriteFailureReason::noWritableCalendar;
        case LocalCalendarWriteError::Kind::saveFailed:
            return CalendarWriteFailureReason::saveFailed;
    }
    return CalendarWriteFailureReason::unknown;
}

std::optional<CalendarWriteFailureReason> authReason(const TembraError& error) {
    const auto* auth = std::get_if<TembraError::Auth>(&error.value());
    if (auth == nullptr)
        return std::nullopt;
    if (std::holds_alternative<TembraError::Auth::InsufficientScope>(auth->value))
        return CalendarWriteFailureReason::insufficientScope;
    if (std::holds_alternative<TembraError::Auth::RateLimited>(auth->value))
        return CalendarWriteFailureReason::limitedByGoogle;
    return std::nullopt;
}

}  // namespace calendar_write_failure_reason_detail

GoogleCalendarWriteRefused::GoogleCalendarWriteRefused(GoogleAPIErrorReason reason)
    : reason_(std::move(reason)), message_("calendar write refused: " + reason_.token) {}

std::string_view rawValue(CalendarWriteFailureReason reason) {
    for (const auto& [value, text] : calendar_write_failure_reason_detail::rawTexts)
        if (value == reason)
            return text;
    return "unknown";
}

std::optional<CalendarWriteFailureReason> calendarWriteFailureReasonFromRawValue(
    std::string_view text) {
    for (const auto& [value, raw] : calendar_write_failure_reason_detail::rawTexts)
        if (raw == text)
            return value;
    return std::nullopt;
}

CalendarWriteFailureReason calendarWriteFailureReason(const std::exception_ptr& error) {
    using namespace calendar_write_failure_reason_detail;
    if (!error)
        return CalendarWriteFailureReason::unknown;
    try {
        std::rethrow_exception(error);
    } catch (const LocalCalendarWriteError& local) {
        return localReason(local.kind());
    } catch (const TembraError& tembraError) {
        if (const auto reason = authReason(tembraError))
            return *reason;
    } catch (const GoogleCalendarWriteRefused&) {
        return CalendarWriteFailureReason::refusedByGoogle;
    } catch (...) {
    }
    return isAuthDead(error) ? CalendarWriteFailureReason::authDead
                             : CalendarWriteFailureReason::unknown;
}

}  // namespace TembraCore
