#pragma once

// When to offer stopping a running recording because the meeting is evidently over, and the state
// of that offer. Plain values and pure functions; times are milliseconds since 1970, passed in.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/MeetingFlow/MeetingAppSignals.h"
#include "TembraCore/MeetingFlow/MeetingDetectionPreferences.h"

namespace TembraCore {

// The meeting application adopted for one recording; the monitor empties it per recording.
struct AutoStopAssociationTracker {
    enum class Event { none, adopted };

    std::optional<std::string> bundleId;       // catalogue identifier, none until one is adopted
    std::optional<std::int64_t> lastSeenAtMs;  // last time it was seen using audio, ms since 1970

    Event observe(std::span<const AudioActivitySnapshot> snapshots, std::int64_t nowMs);

    // Catalogue applications using audio input or output.
    static std::set<std::string> activeBundleIds(std::span<const AudioActivitySnapshot> snapshots);
    // The highest-tier catalogued application with its microphone in use (smaller identifier
    // between equal tiers); no trust-tier qualification.
    static std::optional<std::string> bestMicApp(std::span<const AudioActivitySnapshot> snapshots);

    bool operator==(const AutoStopAssociationTracker&) const = default;
};

struct AutoStopTrigger {
    enum class Kind { applicationQuit, dualSilence };
    Kind kind = Kind::dualSilence;
    std::string bundleId;  // for `applicationQuit` only

    static AutoStopTrigger applicationQuit(std::string bundleId) {
        return {Kind::applicationQuit, std::move(bundleId)};
    }
    static AutoStopTrigger dualSilence() { return {Kind::dualSilence, {}}; }

    bool operator==(const AutoStopTrigger& other) const {
        return kind == other.kind && (kind == Kind::dualSilence || bundleId == other.bundleId);
    }
};

struct AutoStopStage {
    enum class Kind { terminal, advisory };
    Kind kind = Kind::advisory;
    std::int64_t fireAtMs = 0;  // for `terminal` only: when the stop fires, ms since 1970

    static AutoStopStage terminal(std::int64_t fireAtMs) { return {Kind::terminal, fireAtMs}; }
    static AutoStopStage advisory() { return {Kind::advisory, 0}; }
    bool isTerminal() const { return kind == Kind::terminal; }

    bool operator==(const AutoStopStage& other) const {
        return kind == other.kind && (kind == Kind::advisory || fireAtMs == other.fireAtMs);
    }
};

struct AutoStopOffer {
    AutoStopTrigger trigger;
    AutoStopStage stage;

    bool operator==(const AutoStopOffer&) const = default;
};

// `offer` when set, else `none`.
struct AutoStopDecision {
    std::optional<AutoStopOffer> offer;

    static AutoStopDecision none() { return {}; }
    static AutoStopDecision offering(AutoStopTrigger trigger, AutoStopStage stage) {
        return {AutoStopOffer{std::move(trigger), stage}};
    }
    bool isNone() const { return !offer; }

    bool operator==(const AutoStopDecision&) const = default;
};

// The offer shown: `offering` when set, else `hidden`.
struct AutoStopSurface {
    std::optional<AutoStopOffer> offer;

    static AutoStopSurface hidden() { return {}; }
    static AutoStopSurface offering(AutoStopTrigger trigger, AutoStopStage stage) {
        return {AutoStopOffer{std::move(trigger), stage}};
    }
    bool isOffering() const { return offer.has_value(); }

    bool operator==(const AutoStopSurface&) const = default;
};

enum class AutoStopSurfaceChange { unchanged, advisoryOpened, terminalOpened, closed };

namespace AutoStopPolicy {

struct Constants {
    static constexpr std::int64_t appGoneMs = 30000;
    static constexpr std::int64_t terminalCountdownMs = 30000;
    static constexpr std::int64_t advisoryMinimumMs = 60000;
};

struct Input {
    std::int64_t now = 0;  // ms since 1970
    bool isEnabled = false;
    bool isRecording = false;
    bool isPaused = false;
    std::optional<std::string> associatedBundleId;
    std::optional<std::int64_t> appLastSeenAtMs;
    std::set<std::string> activeBundleIds;
    CaptureAudibilitySnapshot audibility;
    std::optional<std::int64_t> vetoedAtMs;  // when the user last chose to keep recording
    bool hasRequestedStop = false;
    std::optional<std::int64_t> advisoryRetiredAtMs;  // last advisory retired unanswered
    AutoStopSilenceWindow silenceWindow;
};

struct SilenceReading {
    std::int64_t shortestSilenceMs = 0;
    int liveLegCount = 0;

    bool operator==(const SilenceReading&) const = default;
};

AutoStopDecision decide(const Input& input);
// For logging only.
std::optional<SilenceReading> silenceReading(const Input& input);
// The silence an offer speaks of, in whole seconds.
std::optional<std::int64_t> silenceSeconds(const AutoStopTrigger& trigger,
                                           const AutoStopStage& stage, const Input& input);

}  // namespace AutoStopPolicy

namespace AutoStopSurfaceReducer {

AutoStopSurface reduce(const AutoStopSurface& current, const AutoStopDecision& decision);
AutoStopSurfaceChange change(const AutoStopSurface& from, const AutoStopSurface& to);

}  // namespace AutoStopSurfaceReducer

namespace AutoStopCountdown {

// Whole seconds left, rounded up; never negative.
std::int64_t secondsRemaining(std::int64_t fireAtMs, std::int64_t nowMs);
// None unless a terminal offer is shown.
std::optional<std::int64_t> secondsRemaining(std::int64_t nowMs, const AutoStopSurface& surface);
bool isDue(std::int64_t nowMs, const AutoStopSurface& surface);

}  // namespace AutoStopCountdown

}  // namespace TembraCore
