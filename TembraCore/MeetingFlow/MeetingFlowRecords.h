#pragma once

// The records that pass between the meeting flow's ports and its states: the preflight verdict
// and the crash-recovery marker.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Summaries/SummaryOutcome.h"

namespace TembraCore {

struct BlockingFailure {
    enum class Reason { micPermissionDenied, noModel, noCaptureSource, diskFull };
    enum class SettingsPane { microphone, storage };
    struct CTA {
        enum class Kind { openSystemSettings, downloadModel };
        Kind kind = Kind::downloadModel;
        SettingsPane pane = SettingsPane::microphone;  // for `openSystemSettings`

        static CTA openSystemSettings(SettingsPane pane) {
            return {Kind::openSystemSettings, pane};
        }
        static CTA downloadModel() { return {Kind::downloadModel, SettingsPane::microphone}; }
        bool operator==(const CTA& o) const {
            return kind == o.kind && (kind == Kind::downloadModel || pane == o.pane);
        }
    };

    Reason reason = Reason::micPermissionDenied;
    CTA cta;

    bool operator==(const BlockingFailure&) const = default;
};

struct PreflightWarning {
    enum class Reason {
        screenRecordingUnavailable,
        systemAudioUnavailable,
        audioCaptureTapUnavailable,
        noUsableInputDevice,
        summaryGenerationUnavailable,
        lowDiskSpace
    };
    enum class Degrade { micOnly, systemOnly, summaryUnavailable, persistenceAtRisk };

    Reason reason = Reason::systemAudioUnavailable;
    Degrade degrade = Degrade::micOnly;

    bool operator==(const PreflightWarning&) const = default;
};

std::string_view rawValue(BlockingFailure::Reason reason);
std::string_view rawValue(BlockingFailure::SettingsPane pane);
std::string_view rawValue(PreflightWarning::Reason reason);
std::string_view rawValue(PreflightWarning::Degrade degrade);

// Whether a start may go on, and in which capture mode.
struct PreflightResult {
    using Warning = PreflightWarning;

    std::vector<BlockingFailure> blockingFailures;
    std::vector<PreflightWarning> warnings;
    CaptureMode captureMode = CaptureMode::micOnly;

    // `lowDiskSpace` when any warning says so: shown from the recording's first moment.
    std::optional<CaptureDegradation> baselineDegradation() const;

    bool operator==(const PreflightResult&) const = default;
};

// Which recording is mid-flight and how far it got; kept in durable storage while it runs.
struct MidFlowMarker {
    enum class Phase { recording, stopping, summarizing };

    std::string transcriptionId;  // the raw id
    std::optional<std::string> eventTitle;
    Phase phase = Phase::recording;
    std::string originDeviceId;

    // Compact JSON; "eventTitle" is left out when absent.
    std::string toJSON() const;
    // Nothing for text that is not such an object: "transcriptionId", "phase" and
    // "originDeviceId" are required, "eventTitle" may be missing or null.
    static std::optional<MidFlowMarker> fromJSON(std::string_view text);

    bool operator==(const MidFlowMarker&) const = default;
};

std::string_view rawValue(MidFlowMarker::Phase phase);
std::optional<MidFlowMarker::Phase> midFlowPhaseFromRawValue(std::string_view raw);

}  // namespace TembraCore
