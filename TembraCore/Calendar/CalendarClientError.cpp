#include "TembraCore/Calendar/CalendarClientError.h"

namespace TembraCore {

std::string_view rawValue(CalendarClientError::Kind kind) {
    switch (kind) {
        case CalendarClientError::Kind::syncTokenExpired:
            return "syncTokenExpired";
        case CalendarClientError::Kind::authExpired:
            return "authExpired";
        case CalendarClientError::Kind::transientExhausted:
            return "transientExhausted";
        case CalendarClientError::Kind::scopeMissing:
            return "scopeMissing";
        case CalendarClientError::Kind::malformedResponse:
            return "malformedResponse";
    }
    return "malformedResponse";
}

const char* CalendarClientError::what() const noexcept {
    return rawValue(kind_).data();
}

}  // namespace TembraCore
