#include "TembraCore/Calendar/LocalCalendarFetcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TembraCore {

std::string appleSourceSub(std::string_view localSourceIdentifier) {
    return std::string(appleSourceSubPrefix) + std::string(localSourceIdentifier);
}

std::string localSourceIdentifier(std::string_view sourceSub) {
    if (sourceSub.starts_with(appleSourceSubPrefix))
        sourceSub.remove_prefix(appleSourceSubPrefix.size());
    return std::string(sourceSub);
}

std::string_view rawValue(LocalCalendarAuthorization authorization) {
    switch (authorization) {
        case LocalCalendarAuthorization::notDetermined:
            return "notDetermined";
        case LocalCalendarAuthorization::denied:
            return "denied";
        case LocalCalendarAuthorization::restricted:
            return "restricted";
        case LocalCalendarAuthorization::writeOnly:
            return "writeOnly";
        case LocalCalendarAuthorization::fullAccess:
            return "fullAccess";
    }
    return "notDetermined";
}

std::optional<LocalCalendarAuthorization> localCalendarAuthorizationFromRawValue(
    std::string_view text) {
    using A = LocalCalendarAuthorization;
    for (const A value : {A::notDetermined, A::denied, A::restricted, A::writeOnly, A::fullAccess})
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

namespace local_calendar_fetcher_detail {

const char* writeErrorText(LocalCalendarWriteError::Kind kind) {
    switch (kind) {
        case LocalCalendarWriteError::Kind::writeUnauthorized:
            return "writeUnauthorized";
        case LocalCalendarWriteError::Kind::noWritableCalendar:
            return "noWritableCalendar";
        case LocalCalendarWriteError::Kind::saveFailed:
            return "saveFailed";
    }
    return "saveFailed";
}

}  // namespace local_calendar_fetcher_detail

LocalCalendarWriteError::LocalCalendarWriteError(Kind kind)
    : std::runtime_error(local_calendar_fetcher_detail::writeErrorText(kind)), kind_(kind) {}

std::pair<std::int64_t, std::int64_t> LocalSyncWindow::window(std::int64_t nowMs) {
    return {nowMs - lookBackSeconds * 1000, nowMs + lookForwardSeconds * 1000};
}

std::optional<RemoteReminder> EventKitAlarmMapping::reminder(
    std::optional<std::int64_t> eventStartMs, std::optional<std::int64_t> alarmAbsoluteMs,
    double relativeOffsetSeconds) {
    double minutes = 0;
    if (!alarmAbsoluteMs) {
        minutes = std::round(relativeOffsetSeconds / -60.0);
    } else {
        if (!eventStartMs)
            return std::nullopt;
        minutes = std::round(double(*eventStartMs - *alarmAbsoluteMs) / 60'000.0);
    }
    // An alarm after the start, or an offset no calendar could hold, gives no reminder.
    if (!std::isfinite(minutes) || minutes < 0 || minutes > 1e15)
        return std::nullopt;
    return RemoteReminder{"notification", std::int64_t(minutes)};
}

LocalCalendarFetcher::LocalCalendarFetcher(std::shared_ptr<LocalCalendarStore> store,
                                           std::string sourceIdentifier,
                                           std::function<std::int64_t()> nowMs)
    : store_(std::move(store)),
      sourceIdentifier_(std::move(sourceIdentifier)),
      nowMs_(std::move(nowMs)) {}

Async::Task<CalendarListResult> LocalCalendarFetcher::fetch(std::optional<std::string>) {
    const auto window = LocalSyncWindow::window(nowMs_());
    const std::int64_t fromMs = window.first;
    const std::int64_t toMs = window.second;
    auto events = co_await store_->events(sourceIdentifier_, fromMs, toMs);
    co_return CalendarListResult{std::move(events), std::nullopt, true, fromMs, toMs};
}

Async::Task<CalendarListResult> LocalCalendarFetcher::fetchWindow(std::int64_t fromMs,
                                                                  std::int64_t toMs) {
    CalendarListResult result{{}, std::nullopt, true, fromMs, toMs};
    std::int64_t chunkFrom = fromMs;
    while (chunkFrom < toMs) {
        // Unsigned: the distance between two far-apart instants overflows a signed subtraction.
        const bool lastChunk =
            std::uint64_t(toMs) - std::uint64_t(chunkFrom) <= std::uint64_t(maxChunkMs);
        const std::int64_t chunkTo = lastChunk ? toMs : chunkFrom + maxChunkMs;
        auto chunk = co_await store_->events(sourceIdentifier_, chunkFrom, chunkTo);
        for (auto& event : chunk)
            result.events.push_back(std::move(event));
        chunkFrom = chunkTo;
    }
    co_return result;
}

}  // namespace TembraCore
