#pragma once

// How a failed summary run is shown, and the notice of a failed write to a meeting or its action
// items.

#include <string>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Summaries/SummaryOutcome.h"

namespace TembraDesignSystem {

struct SummaryFailureDisplay {
    bool recoverable = false;
    bool modelUnavailable = false;
    bool tooLong = false;
    bool updateRequired = false;

    SummaryFailureDisplay() = default;
    SummaryFailureDisplay(bool recoverable, bool modelUnavailable, bool tooLong,
                          bool updateRequired)
        : recoverable(recoverable),
          modelUnavailable(modelUnavailable),
          tooLong(tooLong),
          updateRequired(updateRequired) {}
    explicit SummaryFailureDisplay(const TembraCore::SummaryError& error);
    friend bool operator==(const SummaryFailureDisplay&, const SummaryFailureDisplay&) = default;
};

struct MeetingEditNotice {
    enum class Kind { save, attach };

    TembraCore::UUID id;  // fresh for every notice, so a repeated failure still reads as new
    Kind kind = Kind::save;
    std::string message;  // already localised

    MeetingEditNotice(Kind kind, std::string message);
    // The notice of a failed write, its message resolved from the key now.
    static MeetingEditNotice failure(Kind kind, const std::string& messageKey);
    std::string titleKey() const;
    friend bool operator==(const MeetingEditNotice&, const MeetingEditNotice&) = default;
};

}  // namespace TembraDesignSystem
