#pragma once

#include "TembraCore/Logging/TembraLogger.h"

#include <span>
#include <string_view>

namespace TembraCore {

// A sentence that components log exactly as it stands: no argument, prefix or identifier is
// added where it is raised. Every site logs it at `level` through a logger of `category`.
struct FixedLogMessage {
    std::string_view message;
    TembraLogger::Level level;
    std::string_view category;
    // The component (or components, comma-separated) that logs it.
    std::string_view raisedBy;

    bool operator==(const FixedLogMessage&) const = default;
};

// The catalogue of fixed sentences, grouped by the area of the raising component. Texts are UTF-8;
// besides ASCII they hold only the em dash and the right arrow.
std::span<const FixedLogMessage> fixedLogMessages();

// The fixed lines of a transcription session's finalize stop stage and of voiceprint changes.
std::span<const FixedLogMessage> transcriptionFixedLogMessages();

}  // namespace TembraCore
