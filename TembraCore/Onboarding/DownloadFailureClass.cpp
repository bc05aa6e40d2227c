#include "TembraCore/Onboarding/DownloadFailureClass.h"

namespace TembraCore {
namespace download_failure_class_detail {

DownloadFailureClass::Plain classify(TembraError::Transcription::Plain failure) {
    if (failure == TembraError::Transcription::checksumMismatch)
        return DownloadFailureClass::integrity;
    // A purged model, a lost connection and no verified model all call for fetching it again.
    return DownloadFailureClass::network;
}

DownloadFailureClass classify(const TembraError::Transcription& failure) {
    using Transcription = TembraError::Transcription;
    if (const auto* disk = std::get_if<Transcription::DiskInsufficient>(&failure.value))
        return DownloadFailureClass::Disk{disk->neededBytes};
    if (const auto* download = std::get_if<Transcription::ModelDownloadFailed>(&failure.value))
        return download->reason == TembraError::ModelDownloadFailure::unknownModel
                   ? DownloadFailureClass::unsupported
                   : DownloadFailureClass::network;
    return classify(std::get<Transcription::Plain>(failure.value));
}

}  // namespace download_failure_class_detail

DownloadFailureClass::DownloadFailureClass(const TembraError::Transcription& failure)
    : DownloadFailureClass(download_failure_class_detail::classify(failure)) {}

DownloadFailureClass::DownloadFailureClass(const TembraError& error)
    : DownloadFailureClass(network) {
    if (const auto* failure = std::get_if<TembraError::Transcription>(&error.value()))
        *this = DownloadFailureClass(*failure);
}

std::string_view DownloadFailureClass::messageKey() const {
    if (std::holds_alternative<Disk>(value_))
        return "onboarding.engine.error.disk";
    switch (std::get<Plain>(value_)) {
        case network:
            return "onboarding.engine.error.network";
        case integrity:
            return "onboarding.engine.error.integrity";
        case unsupported:
            return "onboarding.engine.error.unsupported";
        case stalled:
            return "onboarding.engine.error.stalled";
    }
    return "onboarding.engine.error.network";
}

std::optional<std::string_view> DownloadFailureClass::actionKey() const {
    if (value_ == std::variant<Disk, Plain>(unsupported))
        return std::nullopt;
    return "onboarding.engine.action.retry";
}

}  // namespace TembraCore
