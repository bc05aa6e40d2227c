#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"

#include <nlohmann/json.hpp>

namespace TembraCore {

std::string_view rawValue(BlockingFailure::Reason reason) {
    switch (reason) {
        case BlockingFailure::Reason::micPermissionDenied:
            return "micPermissionDenied";
        case BlockingFailure::Reason::noModel:
            return "noModel";
        case BlockingFailure::Reason::noCaptureSource:
            return "noCaptureSource";
        case BlockingFailure::Reason::diskFull:
            return "diskFull";
    }
    return "diskFull";
}

std::string_view rawValue(BlockingFailure::SettingsPane pane) {
    return pane == BlockingFailure::SettingsPane::microphone ? "microphone" : "storage";
}

std::string_view rawValue(PreflightWarning::Reason reason) {
    switch (reason) {
        case PreflightWarning::Reason::screenRecordingUnavailable:
            return "screenRecordingUnavailable";
        case PreflightWarning::Reason::systemAudioUnavailable:
            return "systemAudioUnavailable";
        case PreflightWarning::Reason::audioCaptureTapUnavailable:
            return "audioCaptureTapUnavailable";
        case PreflightWarning::Reason::noUsableInputDevice:
            return "noUsableInputDevice";
        case PreflightWarning::Reason::summaryGenerationUnavailable:
            return "summaryGenerationUnavailable";
        case PreflightWarning::Reason::lowDiskSpace:
            return "lowDiskSpace";
    }
    return "lowDiskSpace";
}

std::string_view rawValue(PreflightWarning::Degrade degrade) {
    switch (degrade) {
        case PreflightWarning::Degrade::micOnly:
            return "micOnly";
        case PreflightWarning::Degrade::systemOnly:
            return "systemOnly";
        case PreflightWarning::Degrade::summaryUnavailable:
            return "summaryUnavailable";
        case PreflightWarning::Degrade::persistenceAtRisk:
            return "persistenceAtRisk";
    }
    return "micOnly";
}

std::optional<CaptureDegradation> PreflightResult::baselineDegradation() const {
    for (const PreflightWarning& warning : warnings) {
        if (warning.reason == PreflightWarning::Reason::lowDiskSpace)
            return CaptureDegradation::of(CaptureDegradation::Kind::lowDiskSpace);
    }
    return std::nullopt;
}

std::string_view rawValue(MidFlowMarker::Phase phase) {
    switch (phase) {
        case MidFlowMarker::Phase::recording:
            return "recording";
        case MidFlowMarker::Phase::stopping:
            return "stopping";
        case MidFlowMarker::Phase::summarizing:
            return "summarizing";
    }
    return "recording";
}

std::optional<MidFlowMarker::Phase> midFlowPhaseFromRawValue(std::string_view raw) {
    for (auto phase : {MidFlowMarker::Phase::recording, MidFlowMarker::Phase::stopping,
                       MidFlowMarker::Phase::summarizing}) {
        if (rawValue(phase) == raw)
            return phase;
    }
    return std::nullopt;
}

std::string MidFlowMarker::toJSON() const {
    nlohmann::json object = nlohmann::json::object();
    object["transcriptionId"] = transcriptionId;
    if (eventTitle)
        object["eventTitle"] = *eventTitle;
    object["phase"] = std::string(rawValue(phase));
    object["originDeviceId"] = originDeviceId;
    // Replacing invalid UTF-8 keeps a title cut mid-character from losing the whole marker.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<MidFlowMarker> MidFlowMarker::fromJSON(std::string_view text) {
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    auto string = [&](const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    const auto id = string("transcriptionId");
    const auto phaseText = string("phase");
    const auto device = string("originDeviceId");
    if (!id || !phaseText || !device)
        return std::nullopt;
    const auto phase = midFlowPhaseFromRawValue(*phaseText);
    if (!phase)
        return std::nullopt;
    std::optional<std::string> title;
    if (const auto found = object.find("eventTitle"); found != object.end() && !found->is_null()) {
        if (!found->is_string())
            return std::nullopt;
        title = found->get<std::string>();
    }
    return MidFlowMarker{*id, title, *phase, *device};
}

}  // namespace TembraCore
