#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace TembraCore {

// Why a summary could not even be attempted.
enum class UnavailableReason { noKey, optedOut };

// A failed summary as the meeting flow shows it.
struct SummaryError {
    enum class Cause {
        transient,
        malformedResponse,
        modelUnavailable,
        tooLong,
        updateRequired,
        unknown
    };

    Cause cause = Cause::unknown;
    bool isRecoverable = false;

    bool operator==(const SummaryError&) const = default;
};

// What one request for a recording's summary came to.
struct SummaryOutcome {
    struct Completed {
        std::string transcriptionId;
        bool operator==(const Completed&) const = default;
    };
    struct Failed {
        SummaryError error;
        bool operator==(const Failed&) const = default;
    };
    struct Unavailable {
        UnavailableReason reason = UnavailableReason::noKey;
        bool operator==(const Unavailable&) const = default;
    };
    struct CapReached {
        bool operator==(const CapReached&) const = default;
    };

    std::variant<Completed, Failed, Unavailable, CapReached> value;

    static SummaryOutcome completed(std::string transcriptionId) {
        return {Completed{std::move(transcriptionId)}};
    }
    static SummaryOutcome failed(SummaryError error) { return {Failed{error}}; }
    static SummaryOutcome unavailable(UnavailableReason reason) { return {Unavailable{reason}}; }
    static SummaryOutcome capReached() { return {CapReached{}}; }

    bool operator==(const SummaryOutcome&) const = default;
};

// Raw values are the case names.
std::string_view rawValue(UnavailableReason reason);
std::string_view rawValue(SummaryError::Cause cause);

}  // namespace TembraCore
