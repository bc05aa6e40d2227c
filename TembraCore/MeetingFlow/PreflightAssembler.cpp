#include "TembraCore/MeetingFlow/PreflightAssembler.h"

namespace TembraCore {

std::string_view rawValue(PreflightPlatform platform) {
    return platform == PreflightPlatform::desktop ? "desktop" : "mobile";
}

std::optional<PreflightPlatform> preflightPlatformFromRawValue(std::string_view raw) {
    if (raw == "desktop")
        return PreflightPlatform::desktop;
    if (raw == "mobile")
        return PreflightPlatform::mobile;
    return std::nullopt;
}

namespace DiskSpacePolicy {

Verdict verdict(std::optional<std::int64_t> freeBytes) {
    if (!freeBytes)
        return Verdict::ok;
    if (*freeBytes < blockThresholdBytes)
        return Verdict::block;
    if (*freeBytes < cautionThresholdBytes)
        return Verdict::caution;
    return Verdict::ok;
}

}  // namespace DiskSpacePolicy

Async::Task<bool> SummaryAvailabilityReader::isSummaryAvailable() {
    try {
        const bool ready = co_await readiness_->isReady();
        co_return ready;
    } catch (...) {
        co_return false;
    }
}

PreflightAssembler::PreflightAssembler(
    std::shared_ptr<MeetingCapabilityReading> capabilities,
    std::shared_ptr<SummaryAvailabilityReading> summaryAvailability, PreflightPlatform platform,
    std::optional<std::string> recordingVolumePath, FreeSpaceProvider freeSpaceProvider)
    : capabilities_(std::move(capabilities)),
      summaryAvailability_(std::move(summaryAvailability)),
      platform_(platform),
      recordingVolumePath_(std::move(recordingVolumePath)),
      freeSpaceProvider_(std::move(freeSpaceProvider)) {}

namespace preflight_assembler_detail {

using Reason = PreflightWarning::Reason;
using Degrade = PreflightWarning::Degrade;
using Permission = CapturePermissionState;

// The desktop's capture mode and its explanations; adds `noCaptureSource` when nothing can record.
CaptureMode desktopMode(const AudioCapabilityBundle& caps, PreflightResult& result) {
    const bool micAuthorized = caps.micPermission == Permission::authorized;
    if (micAuthorized && caps.systemAudioAvailability == SystemAudioTier::unavailable &&
        !caps.hasUsableInputDevice) {
        result.blockingFailures.push_back(
            {BlockingFailure::Reason::noCaptureSource,
             BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::microphone)});
    }
    const bool systemUsable = caps.systemAudioAvailability != SystemAudioTier::unavailable &&
                              !(caps.screenRecordingPermission == Permission::denied &&
                                caps.systemAudioAvailability == SystemAudioTier::screenCaptureKit);
    CaptureMode mode = systemUsable ? CaptureMode::dualStream : CaptureMode::micOnly;
    if (micAuthorized && !caps.hasUsableInputDevice)
        mode = systemUsable ? CaptureMode::systemOnly : CaptureMode::micOnly;

    if (mode == CaptureMode::systemOnly) {
        result.warnings.push_back({Reason::noUsableInputDevice, Degrade::systemOnly});
    } else if (mode == CaptureMode::micOnly) {
        const std::size_t before = result.warnings.size();
        if (caps.screenRecordingPermission == Permission::denied)
            result.warnings.push_back({Reason::screenRecordingUnavailable, Degrade::micOnly});
        if (caps.systemAudioAvailability == SystemAudioTier::unavailable)
            result.warnings.push_back({Reason::systemAudioUnavailable, Degrade::micOnly});
        if (caps.audioCapturePermission == Permission::denied)
            result.warnings.push_back({Reason::audioCaptureTapUnavailable, Degrade::micOnly});
        else if (result.warnings.size() == before)
            result.warnings.push_back({Reason::systemAudioUnavailable, Degrade::micOnly});
    }
    return mode;
}

}  // namespace preflight_assembler_detail

Async::Task<PreflightResult> PreflightAssembler::assemble(ResolvedMeetingEvent) {
    const AudioCapabilityBundle caps = co_await capabilities_->capabilities();
    const bool summaryAvailable = co_await summaryAvailability_->isSummaryAvailable();

    PreflightResult result;
    if (caps.micPermission != CapturePermissionState::authorized) {
        result.blockingFailures.push_back(
            {BlockingFailure::Reason::micPermissionDenied,
             BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::microphone)});
    }
    if (!caps.modelPresent)
        result.blockingFailures.push_back(
            {BlockingFailure::Reason::noModel, BlockingFailure::CTA::downloadModel()});
    if (platform_ == PreflightPlatform::desktop)
        result.captureMode = preflight_assembler_detail::desktopMode(caps, result);
    if (!summaryAvailable)
        result.warnings.push_back({PreflightWarning::Reason::summaryGenerationUnavailable,
                                   PreflightWarning::Degrade::summaryUnavailable});
    if (recordingVolumePath_ && freeSpaceProvider_) {
        switch (DiskSpacePolicy::verdict(freeSpaceProvider_(*recordingVolumePath_))) {
            case DiskSpacePolicy::Verdict::block:
                result.blockingFailures.push_back({BlockingFailure::Reason::diskFull,
                                                   BlockingFailure::CTA::openSystemSettings(
                                                       BlockingFailure::SettingsPane::storage)});
                break;
            case DiskSpacePolicy::Verdict::caution:
                result.warnings.push_back({PreflightWarning::Reason::lowDiskSpace,
                                           PreflightWarning::Degrade::persistenceAtRisk});
                break;
            case DiskSpacePolicy::Verdict::ok:
                break;
        }
    }
    co_return result;
}

}  // namespace TembraCore
