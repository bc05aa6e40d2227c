#include "TembraCore/Summaries/SummaryOutcome.h"

namespace TembraCore {

std::string_view rawValue(UnavailableReason reason) {
    switch (reason) {
        case UnavailableReason::noKey:
            return "noKey";
        case UnavailableReason::optedOut:
            return "optedOut";
    }
    return "noKey";
}

std::string_view rawValue(SummaryError::Cause cause) {
    switch (cause) {
        case SummaryError::Cause::transient:
            return "transient";
        case SummaryError::Cause::malformedResponse:
            return "malformedResponse";
        case SummaryError::Cause::modelUnavailable:
            return "modelUnavailable";
        case SummaryError::Cause::tooLong:
            return "tooLong";
        case SummaryError::Cause::updateRequired:
            return "updateRequired";
        case SummaryError::Cause::unknown:
            return "unknown";
    }
    return "unknown";
}

}  // namespace TembraCore
