#pragma once

#include <exception>
#include <string_view>

namespace TembraCore {

// How a read of a calendar source's server failed. Carries no payload: callers act on the case
// alone, and nothing of the request or the answer travels with it.
class CalendarClientError : public std::exception {
  public:
    enum class Kind {
        syncTokenExpired,    // the events list answered 410: run a full sync
        authExpired,         // the refresh after a 401 failed, or the refreshed token got 401 again
        transientExhausted,  // transport failure, too many 429/503, or any other refusal
        scopeMissing,        // the events list answered 403 for a missing OAuth scope
        malformedResponse,   // no address could be formed, or a 200 body is not a JSON object
    };

    explicit CalendarClientError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // The case name, e.g. "syncTokenExpired".
    const char* what() const noexcept override;

    bool operator==(const CalendarClientError& other) const { return kind_ == other.kind_; }

  private:
    Kind kind_;
};

std::string_view rawValue(CalendarClientError::Kind kind);

}  // namespace TembraCore
