#include "TembraCore/SpeechModels/DownloadState.h"

namespace TembraCore {

namespace {
constexpr std::string_view statusTexts[] = {"not_downloaded",    "availability_checked",
                                            "disk_insufficient", "disk_preflight_ok",
                                            "downloading",       "paused",
                                            "verifying",         "verify_failed",
                                            "verified",          "failed"};
constexpr std::string_view downloadFailedPrefix = "download_failed:";
}  // namespace

std::string_view storedText(DownloadStatus status) {
    return statusTexts[static_cast<int>(status)];
}

std::optional<DownloadStatus> downloadStatusFromText(std::string_view text) {
    for (const DownloadStatus status : allDownloadStatuses()) {
        if (storedText(status) == text)
            return status;
    }
    return std::nullopt;
}

const std::vector<DownloadStatus>& allDownloadStatuses() {
    static const std::vector<DownloadStatus> statuses = [] {
        std::vector<DownloadStatus> all;
        for (int index = 0; index <= static_cast<int>(DownloadStatus::failed); ++index)
            all.push_back(static_cast<DownloadStatus>(index));
        return all;
    }();
    return statuses;
}

DownloadStatus DownloadState::status() const {
    struct Visitor {
        DownloadStatus operator()(const DiskInsufficient&) const {
            return DownloadStatus::diskInsufficient;
        }
        DownloadStatus operator()(const Downloading&) const { return DownloadStatus::downloading; }
        DownloadStatus operator()(const Paused&) const { return DownloadStatus::paused; }
        DownloadStatus operator()(const VerifyFailed&) const {
            return DownloadStatus::verifyFailed;
        }
        DownloadStatus operator()(const Failed&) const { return DownloadStatus::failed; }
        DownloadStatus operator()(const NotDownloaded&) const {
            return DownloadStatus::notDownloaded;
        }
        DownloadStatus operator()(const AvailabilityChecked&) const {
            return DownloadStatus::availabilityChecked;
        }
        DownloadStatus operator()(const DiskPreflightOK&) const {
            return DownloadStatus::diskPreflightOK;
        }
        DownloadStatus operator()(const Verifying&) const { return DownloadStatus::verifying; }
        DownloadStatus operator()(const Verified&) const { return DownloadStatus::verified; }
    };
    return std::visit(Visitor{}, value);
}

std::string DownloadState::description() const {
    std::string text(storedText(status()));
    if (const auto* progress = std::get_if<Downloading>(&value))
        text += " " + std::to_string(progress->bytesDownloaded) + "/" +
                std::to_string(progress->bytesTotal);
    if (const auto* paused = std::get_if<Paused>(&value))
        text += " @" + std::to_string(paused->bytesDownloaded);
    if (const auto* retry = std::get_if<VerifyFailed>(&value))
        text += " retry=" + std::to_string(retry->retryCount);
    if (const auto* disk = std::get_if<DiskInsufficient>(&value))
        text += " need=" + std::to_string(disk->neededBytes);
    return text;
}

namespace DownloadErrorTag {

std::string tag(const TembraError::Transcription& error) {
    using T = TembraError::Transcription;
    if (std::holds_alternative<T::DiskInsufficient>(error.value))
        return "disk_insufficient";
    if (const auto* failed = std::get_if<T::ModelDownloadFailed>(&error.value)) {
        switch (failed->reason) {
            case TembraError::ModelDownloadFailure::unknownModel:
                return std::string(downloadFailedPrefix) + "unknownModel";
            case TembraError::ModelDownloadFailure::transferError:
                return std::string(downloadFailedPrefix) + "transferError";
            case TembraError::ModelDownloadFailure::unknown:
                return std::string(downloadFailedPrefix) + "unknown";
        }
    }
    switch (std::get<T::Plain>(error.value)) {
        case T::checksumMismatch:
            return "checksum_mismatch";
        case T::modelPurged:
            return "purged";
        case T::offlineDuringDownload:
            return "offline";
        case T::noVerifiedModel:
            return "no_verified_model";
    }
    return "download_failed:unknown";
}

TembraError::Transcription error(const std::optional<std::string>& tag,
                                 const MurmoraDownloadState& row) {
    using T = TembraError::Transcription;
    using Failure = TembraError::ModelDownloadFailure;
    if (!tag)
        return T::ModelDownloadFailed{Failure::unknown};
    if (*tag == "disk_insufficient")
        return T::DiskInsufficient{row.bytesTotal.value_or(0)};
    if (*tag == "checksum_mismatch")
        return T::checksumMismatch;
    if (*tag == "purged")
        return T::modelPurged;
    if (*tag == "offline")
        return T::offlineDuringDownload;
    if (*tag == "no_verified_model")
        return T::noVerifiedModel;
    if (tag->rfind(downloadFailedPrefix, 0) == 0) {
        const std::string reason = tag->substr(downloadFailedPrefix.size());
        if (reason == "unknownModel")
            return T::ModelDownloadFailed{Failure::unknownModel};
        if (reason == "transferError")
            return T::ModelDownloadFailed{Failure::transferError};
    }
    return T::ModelDownloadFailed{Failure::unknown};
}

}  // namespace DownloadErrorTag

namespace DownloadStateMachine {

bool canTransition(const DownloadState& from, const DownloadState& to) {
    using S = DownloadStatus;
    const S next = to.status();
    if (next == S::notDownloaded)
        return true;
    switch (from.status()) {
        case S::notDownloaded:
            return next == S::availabilityChecked || next == S::diskInsufficient ||
                   next == S::failed;
        case S::availabilityChecked:
            return next == S::diskPreflightOK || next == S::diskInsufficient || next == S::failed;
        case S::diskPreflightOK:
            return next == S::downloading || next == S::failed;
        case S::downloading:
            return next == S::downloading || next == S::paused || next == S::verifying ||
                   next == S::failed;
        case S::paused:
            return next == S::downloading;
        case S::verifying:
            if (next == S::verifyFailed)
                return std::get<DownloadState::VerifyFailed>(to.value).retryCount < 2;
            return next == S::verified || next == S::failed;
        case S::verifyFailed:
            return next == S::downloading;
        case S::verified:
        case S::diskInsufficient:
        case S::failed:
            return false;
    }
    return false;
}

DownloadState state(const MurmoraDownloadState& row) {
    const auto status = downloadStatusFromText(row.status);
    if (!status)
        return DownloadState::notDownloaded();
    switch (*status) {
        case DownloadStatus::diskInsufficient:
            return DownloadState::diskInsufficient(row.bytesTotal.value_or(0));
        case DownloadStatus::downloading:
            return DownloadState::downloading(row.bytesDownloaded, row.bytesTotal.value_or(0));
        case DownloadStatus::paused:
            return DownloadState::paused(row.bytesDownloaded);
        case DownloadStatus::verifyFailed:
            return DownloadState::verifyFailed(row.retryCount);
        case DownloadStatus::failed:
            return DownloadState::failed(TembraError(DownloadErrorTag::error(row.lastError, row)));
        case DownloadStatus::notDownloaded:
            return DownloadState::notDownloaded();
        case DownloadStatus::availabilityChecked:
            return DownloadState::availabilityChecked();
        case DownloadStatus::diskPreflightOK:
            return DownloadState::diskPreflightOK();
        case DownloadStatus::verifying:
            return DownloadState::verifying();
        case DownloadStatus::verified:
            return DownloadState::verified();
    }
    return DownloadState::notDownloaded();
}

}  // namespace DownloadStateMachine

}  // namespace TembraCore
