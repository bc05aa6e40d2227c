#pragma once

// The words every part of audio capture speaks: legs, modes, tiers, permissions, degradations,
// captured chunks, interruption events and the audibility snapshot.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TembraCore {

// The leg a piece of audio belongs to.
enum class CaptureSource { mic, system };
inline constexpr CaptureSource allCaptureSources[] = {CaptureSource::mic, CaptureSource::system};

// The legs a recording asks for, or really runs.
enum class CaptureMode { micOnly, dualStream, systemOnly };

// How the audio other applications play is captured, best first. Ordered so that the best tier
// is the greatest: std::max over tiers picks the best one.
enum class SystemAudioTier { coreAudioTap, screenCaptureKit, blackHole, unavailable };

enum class CapturePermissionState { authorized, denied, undetermined, notApplicable };

std::string_view rawValue(CaptureSource value);
std::string_view rawValue(CaptureMode value);
std::string_view rawValue(SystemAudioTier value);
std::string_view rawValue(CapturePermissionState value);

// Exact, case-sensitive; an unknown text is no value.
std::optional<CaptureSource> captureSourceFromRawValue(std::string_view raw);
std::optional<CaptureMode> captureModeFromRawValue(std::string_view raw);
std::optional<SystemAudioTier> systemAudioTierFromRawValue(std::string_view raw);
std::optional<CapturePermissionState> capturePermissionStateFromRawValue(std::string_view raw);

// The enumerators run best first, so a tier is less than another when it stands later.
constexpr bool operator<(SystemAudioTier a, SystemAudioTier b) {
    return static_cast<int>(a) > static_cast<int>(b);
}
constexpr bool operator>(SystemAudioTier a, SystemAudioTier b) {
    return b < a;
}
constexpr bool operator<=(SystemAudioTier a, SystemAudioTier b) {
    return !(b < a);
}
constexpr bool operator>=(SystemAudioTier a, SystemAudioTier b) {
    return !(a < b);
}

// A condition that lowers the quality of a running recording and is shown to the user. Where a
// stream or field carries one it is optional: none means the condition has cleared.
struct CaptureDegradation {
    enum class Kind {
        systemAudioUnavailable,
        screenRecordingDenied,
        audioCaptureTapDenied,
        blackHoleOnly,
        deviceChanged,
        micProducingSilence,
        micUnavailable,
        inferenceFellBehind,
        transcriptPersistFailing,
        lowDiskSpace
    };

    Kind kind = Kind::systemAudioUnavailable;
    // Only meaningful for systemAudioUnavailable: the microphone still carries the recording.
    bool fellBackToMicOnly = false;

    static CaptureDegradation systemAudioUnavailable(bool fellBackToMicOnly) {
        return {Kind::systemAudioUnavailable, fellBackToMicOnly};
    }
    static CaptureDegradation of(Kind kind) { return {kind, false}; }

    bool operator==(const CaptureDegradation& other) const {
        if (kind != other.kind)
            return false;
        return kind != Kind::systemAudioUnavailable || fellBackToMicOnly == other.fellBackToMicOnly;
    }
};

struct AudioCapabilityBundle {
    CapturePermissionState micPermission = CapturePermissionState::undetermined;
    bool modelPresent = false;
    CapturePermissionState audioCapturePermission = CapturePermissionState::undetermined;
    CapturePermissionState screenRecordingPermission = CapturePermissionState::undetermined;
    SystemAudioTier systemAudioAvailability = SystemAudioTier::unavailable;
    bool hasUsableInputDevice = false;

    bool canRecord() const {
        return micPermission == CapturePermissionState::authorized && modelPresent;
    }
    bool operator==(const AudioCapabilityBundle&) const = default;
};

// One input device as offered to the user. An empty uid follows the system default input.
struct AudioInputDevice {
    std::string uid;
    std::string name;

    static constexpr std::string_view systemDefaultUID = "";

    const std::string& id() const { return uid; }
    bool isSystemDefault() const { return uid == systemDefaultUID; }
    bool operator==(const AudioInputDevice&) const = default;
};

// One chunk of mono audio at Format::sampleRate, stamped with host-clock ticks counted from the
// recording's sync anchor. Every leg converts to this format at the platform edge.
struct CapturedSamples {
    struct Format {
        static constexpr double sampleRate = 16000.0;
        static constexpr int channelCount = 1;
    };

    std::vector<float> samples;
    std::uint64_t hostTime = 0;
    CaptureSource source = CaptureSource::mic;

    bool operator==(const CapturedSamples&) const = default;
};

// A platform audio-session interruption reported by the microphone leg.
struct CaptureInterruptionEvent {
    enum class Kind {
        began,
        ended,
        becameInactive,
        resumptionRecommended,
        mediaServicesReset,
        activationRefused
    };
    enum class ResumptionRecommendation { shouldResume, shouldNotResume };

    Kind kind = Kind::began;
    // For `ended`: the platform's hint, none when it gave none.
    std::optional<bool> shouldResume;
    // For `resumptionRecommended`.
    ResumptionRecommendation recommendation = ResumptionRecommendation::shouldResume;

    static CaptureInterruptionEvent of(Kind kind) { return {kind, std::nullopt, {}}; }
    static CaptureInterruptionEvent ended(std::optional<bool> shouldResume) {
        return {Kind::ended, shouldResume, {}};
    }
    static CaptureInterruptionEvent resumptionRecommended(ResumptionRecommendation r) {
        return {Kind::resumptionRecommended, std::nullopt, r};
    }

    // The event's text in the flow's interruption log line.
    std::string logDescription() const;

    bool operator==(const CaptureInterruptionEvent& other) const {
        if (kind != other.kind)
            return false;
        if (kind == Kind::ended)
            return shouldResume == other.shouldResume;
        if (kind == Kind::resumptionRecommended)
            return recommendation == other.recommendation;
        return true;
    }
};

// When each live leg was last audible, for the auto-stop rules of the meeting flow.
struct CaptureAudibilitySnapshot {
    std::set<CaptureSource> liveSources;
    std::map<CaptureSource, std::int64_t> lastAudibleAtMs;
    std::optional<std::int64_t> sessionStartedAtMs;

    // No live legs, no audible times, no session.
    static const CaptureAudibilitySnapshot& empty();

    // How long the leg has been silent at `nowMs`, counted from its last audible chunk or else from
    // the session start; never negative. None for a leg that is not live or outside a session.
    std::optional<std::int64_t> silentForMs(CaptureSource source, std::int64_t nowMs) const;

    bool operator==(const CaptureAudibilitySnapshot&) const = default;
};

}  // namespace TembraCore
