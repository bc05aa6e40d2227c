#pragma once

// The Google calendar client wired to the fake Google Calendar on virtual time, shared by the
// domain tests (cpp-httplib's client) and the application tests (libcurl): `now` reads a virtual
// wall clock and every pause is recorded and moves that clock at once instead of waiting.

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/GoogleCalendarClient.h"
#include "TembraCore/tests/Support/FakeGoogleCalendar.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore::Testing {

// Hands out `current` and, on each refresh, the next scripted token (nothing: the refresh fails).
class ScriptedCalendarTokens final : public CalendarTokenProviding {
  public:
    explicit ScriptedCalendarTokens(std::string current) : current_(std::move(current)) {}

    Async::Task<std::string> accessToken(std::string sourceSub) override {
        std::lock_guard lock(mutex_);
        subjects_.push_back(sourceSub);
        co_return current_;
    }
    Async::Task<std::string> refreshAccessToken(std::string sourceSub) override {
        std::lock_guard lock(mutex_);
        subjects_.push_back(sourceSub);
        ++refreshes_;
        std::optional<std::string> next;
        if (!refreshed_.empty()) {
            next = refreshed_.front();
            refreshed_.pop_front();
        }
        if (!next)
            throw std::runtime_error("refresh refused");
        current_ = *next;
        co_return current_;
    }

    void scriptRefresh(std::optional<std::string> token) {
        std::lock_guard lock(mutex_);
        refreshed_.push_back(std::move(token));
    }
    int refreshes() const {
        std::lock_guard lock(mutex_);
        return refreshes_;
    }
    std::vector<std::string> subjects() const {
        std::lock_guard lock(mutex_);
        return subjects_;
    }

  private:
    mutable std::mutex mutex_;
    std::string current_;
    std::deque<std::optional<std::string>> refreshed_;
    std::vector<std::string> subjects_;
    int refreshes_ = 0;
};

// A wall clock that moves only when the client pauses.
struct VirtualWallClock {
    std::mutex mutex;
    std::int64_t nowMs = 0;
    std::vector<double> pauses;  // seconds, in order

    std::int64_t now() {
        std::lock_guard lock(mutex);
        return nowMs;
    }
    std::vector<double> takePauses() {
        std::lock_guard lock(mutex);
        return std::exchange(pauses, {});
    }
};

namespace google_calendar_client_rig {

inline Async::Task<void> pauseOn(std::shared_ptr<VirtualWallClock> clock, double seconds) {
    std::lock_guard lock(clock->mutex);
    clock->pauses.push_back(seconds);
    clock->nowMs += static_cast<std::int64_t>(std::llround(seconds * 1000));
    co_return;
}

}  // namespace google_calendar_client_rig

struct GoogleCalendarClientRig {
    static constexpr const char* sourceSub = "google-sub-7731";

    GoogleCalendarClientRig(std::shared_ptr<HTTPClient> http, std::int64_t nowMs)
        : http(std::move(http)) {
        clock->nowMs = nowMs;
    }

    GoogleCalendarClient::Configuration configuration(std::string calendarID = "primary") {
        std::shared_ptr<VirtualWallClock> wall = clock;
        GoogleCalendarClient::Configuration configuration;
        configuration.http = http;
        configuration.tokens = tokens;
        configuration.sourceSub = sourceSub;
        configuration.calendarID = std::move(calendarID);
        configuration.apiHost = google.endpoint();
        configuration.nowMs = [wall] { return wall->now(); };
        configuration.sleep = [wall](double seconds) {
            return google_calendar_client_rig::pauseOn(wall, seconds);
        };
        return configuration;
    }

    // Runs one client call to its end: its value, or its error rethrown.
    template <class Make>
    auto run(Make make) {
        return Async::blockOn(std::move(make));
    }

    // The client error a call ends with; nothing when it succeeds or throws something else.
    template <class Make>
    std::optional<CalendarClientError::Kind> failure(Make make) {
        try {
            run(std::move(make));
        } catch (const CalendarClientError& error) {
            return error.kind();
        } catch (...) {
        }
        return std::nullopt;
    }

    LogCapture log;
    FakeGoogleCalendar google;
    std::shared_ptr<HTTPClient> http;
    std::shared_ptr<ScriptedCalendarTokens> tokens =
        std::make_shared<ScriptedCalendarTokens>("ya29.first");
    std::shared_ptr<VirtualWallClock> clock = std::make_shared<VirtualWallClock>();
};

}  // namespace TembraCore::Testing
