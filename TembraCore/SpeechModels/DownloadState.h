#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Models/PreferenceRecords.h"

namespace TembraCore {

enum class DownloadStatus {
    notDownloaded,
    availabilityChecked,
    diskInsufficient,
    diskPreflightOK,
    downloading,
    paused,
    verifying,
    verifyFailed,
    verified,
    failed
};

// The text stored in the row's status column.
std::string_view storedText(DownloadStatus status);
// Exact, case-sensitive.
std::optional<DownloadStatus> downloadStatusFromText(std::string_view text);
const std::vector<DownloadStatus>& allDownloadStatuses();

// One model's state in memory, as the manager's events carry it.
struct DownloadState {
    struct DiskInsufficient {
        std::int64_t neededBytes = 0;
        bool operator==(const DiskInsufficient&) const = default;
    };
    struct Downloading {
        std::int64_t bytesDownloaded = 0;
        std::int64_t bytesTotal = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Paused {
        // Bytes on disk when the transfer stopped.
        std::int64_t bytesDownloaded = 0;
        bool operator==(const Paused&) const = default;
    };
    struct VerifyFailed {
        // The number of the repeat download that follows.
        std::int64_t retryCount = 0;
        bool operator==(const VerifyFailed&) const = default;
    };
    struct Failed {
        TembraError error;
        bool operator==(const Failed&) const = default;
    };
    struct NotDownloaded {
        bool operator==(const NotDownloaded&) const = default;
    };
    struct AvailabilityChecked {
        bool operator==(const AvailabilityChecked&) const = default;
    };
    struct DiskPreflightOK {
        bool operator==(const DiskPreflightOK&) const = default;
    };
    struct Verifying {
        bool operator==(const Verifying&) const = default;
    };
    struct Verified {
        bool operator==(const Verified&) const = default;
    };

    using Value =
        std::variant<DiskInsufficient, Downloading, Paused, VerifyFailed, Failed, NotDownloaded,
                     AvailabilityChecked, DiskPreflightOK, Verifying, Verified>;
    Value value = NotDownloaded{};

    DownloadStatus status() const;
    bool isVerified() const { return std::holds_alternative<Verified>(value); }
    std::string description() const;

    static DownloadState notDownloaded() { return {NotDownloaded{}}; }
    static DownloadState availabilityChecked() { return {AvailabilityChecked{}}; }
    static DownloadState diskPreflightOK() { return {DiskPreflightOK{}}; }
    static DownloadState verifying() { return {Verifying{}}; }
    static DownloadState verified() { return {Verified{}}; }
    static DownloadState diskInsufficient(std::int64_t needed) {
        return {DiskInsufficient{needed}};
    }
    static DownloadState downloading(std::int64_t done, std::int64_t total) {
        return {Downloading{done, total}};
    }
    static DownloadState paused(std::int64_t done) { return {Paused{done}}; }
    static DownloadState verifyFailed(std::int64_t retryCount) {
        return {VerifyFailed{retryCount}};
    }
    static DownloadState failed(TembraError error) { return {Failed{std::move(error)}}; }

    bool operator==(const DownloadState&) const = default;
};

// The texts that name a model error in the row's lastError column.
namespace DownloadErrorTag {
std::string tag(const TembraError::Transcription& error);
TembraError::Transcription error(const std::optional<std::string>& tag,
                                 const MurmoraDownloadState& row);
}  // namespace DownloadErrorTag

namespace DownloadStateMachine {
bool canTransition(const DownloadState& from, const DownloadState& to);
DownloadState state(const MurmoraDownloadState& row);
}  // namespace DownloadStateMachine

}  // namespace TembraCore
