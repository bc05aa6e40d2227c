#include "TembraCore/Audio/CaptureVocabulary.h"

#include <algorithm>
#include <array>
#include <utility>

namespace TembraCore {

namespace {

constexpr std::array<std::pair<CaptureSource, std::string_view>, 2> sourceNames{{
    {CaptureSource::mic, "mic"},
    {CaptureSource::system, "system"},
}};
constexpr std::array<std::pair<CaptureMode, std::string_view>, 3> modeNames{{
    {CaptureMode::micOnly, "micOnly"},
    {CaptureMode::dualStream, "dualStream"},
    {CaptureMode::systemOnly, "systemOnly"},
}};
constexpr std::array<std::pair<SystemAudioTier, std::string_view>, 4> tierNames{{
    {SystemAudioTier::coreAudioTap, "coreAudioTap"},
    {SystemAudioTier::screenCaptureKit, "screenCaptureKit"},
    {SystemAudioTier::blackHole, "blackHole"},
    {SystemAudioTier::unavailable, "unavailable"},
}};
constexpr std::array<std::pair<CapturePermissionState, std::string_view>, 4> permissionNames{{
    {CapturePermissionState::authorized, "authorized"},
    {CapturePermissionState::denied, "denied"},
    {CapturePermissionState::undetermined, "undetermined"},
    {CapturePermissionState::notApplicable, "notApplicable"},
}};

template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& entry : table) {
        if (entry.first == value)
            return entry.second;
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueNamed(const std::array<std::pair<E, std::string_view>, N>& table,
                            std::string_view raw) {
    for (const auto& entry : table) {
        if (entry.second == raw)
            return entry.first;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(CaptureSource value) {
    return nameOf(sourceNames, value);
}
std::string_view rawValue(CaptureMode value) {
    return nameOf(modeNames, value);
}
std::string_view rawValue(SystemAudioTier value) {
    return nameOf(tierNames, value);
}
std::string_view rawValue(CapturePermissionState value) {
    return nameOf(permissionNames, value);
}

std::optional<CaptureSource> captureSourceFromRawValue(std::string_view raw) {
    return valueNamed(sourceNames, raw);
}
std::optional<CaptureMode> captureModeFromRawValue(std::string_view raw) {
    return valueNamed(modeNames, raw);
}
std::optional<SystemAudioTier> systemAudioTierFromRawValue(std::string_view raw) {
    return valueNamed(tierNames, raw);
}
std::optional<CapturePermissionState> capturePermissionStateFromRawValue(std::string_view raw) {
    return valueNamed(permissionNames, raw);
}

std::string CaptureInterruptionEvent::logDescription() const {
    switch (kind) {
        case Kind::began:
            return "began";
        case Kind::becameInactive:
            return "becameInactive";
        case Kind::mediaServicesReset:
            return "mediaServicesReset";
        case Kind::activationRefused:
            return "activationRefused";
        case Kind::ended:
            return std::string("ended(shouldResume=") +
                   (shouldResume ? (*shouldResume ? "1" : "0") : "-") + ")";
        case Kind::resumptionRecommended:
            return std::string("resumptionRecommended(") +
                   (recommendation == ResumptionRecommendation::shouldResume ? "resume"
                                                                             : "doNotResume") +
                   ")";
    }
    return {};
}

const CaptureAudibilitySnapshot& CaptureAudibilitySnapshot::empty() {
    static const CaptureAudibilitySnapshot snapshot;
    return snapshot;
}

std::optional<std::int64_t> CaptureAudibilitySnapshot::silentForMs(CaptureSource source,
                                                                   std::int64_t nowMs) const {
    if (!liveSources.contains(source) || !sessionStartedAtMs)
        return std::nullopt;
    const auto audible = lastAudibleAtMs.find(source);
    const std::int64_t reference =
        audible != lastAudibleAtMs.end() ? audible->second : *sessionStartedAtMs;
    return std::max<std::int64_t>(nowMs - reference, 0);
}

}  // namespace TembraCore
