#pragma once

#include "TembraCore/Build/BuildChannel.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace TembraCore {

// What the shell knows at start-up about where the running bundle lies.
struct BundleLocationFacts {
    std::filesystem::path bundleURL;
    bool volumeIsEjectable = false;
    bool volumeIsReadOnly = false;
    BuildChannel channel = BuildChannel::directDownload;

    bool operator==(const BundleLocationFacts&) const = default;
};

enum class RelocationReason { diskImage, translocated };

// "diskImage" or "translocated".
std::string_view rawValue(RelocationReason reason);

// Exactly the two raw values; anything else is no reason.
std::optional<RelocationReason> relocationReasonFromRawValue(std::string_view raw);

// `relocate(reason)` or `installed`.
struct InstallLocationVerdict {
    std::optional<RelocationReason> relocateReason;  // absent: installed

    static InstallLocationVerdict relocate(RelocationReason reason) { return {reason}; }
    static InstallLocationVerdict installed() { return {}; }

    bool isInstalled() const { return !relocateReason; }

    bool operator==(const InstallLocationVerdict&) const = default;
};

// What to do with a bundle already at the destination.
enum class DestinationReconciliation { replace, useExisting };

// The pure rules of moving a copy that runs from a disk image or a translocated location into an
// applications folder. Touches no file and no process.
class InstallLocationPolicy {
  public:
    InstallLocationPolicy() = delete;

    static InstallLocationVerdict verdict(const BundleLocationFacts& facts);

    // True when the path, with "." and ".." resolved, has a component that is exactly
    // "AppTranslocation".
    static bool isTranslocated(const std::filesystem::path& url);

    // The system folder when the user may write it, else the user's own; the bundle's folder name
    // appended.
    static std::filesystem::path destination(const std::filesystem::path& bundleURL,
                                             const std::filesystem::path& systemApplications,
                                             bool systemApplicationsWritable,
                                             const std::filesystem::path& userApplications);

    // Keeps a copy at the destination whose build number is at least the running one.
    static DestinationReconciliation reconcile(std::optional<std::int64_t> existingVersion,
                                               std::int64_t currentVersion);
};

}  // namespace TembraCore
