#include "TembraCore/Install/InstallLocationPolicy.h"

namespace TembraCore {

std::string_view rawValue(RelocationReason reason) {
    switch (reason) {
        case RelocationReason::diskImage:
            return "diskImage";
        case RelocationReason::translocated:
            return "translocated";
    }
    return "diskImage";
}

std::optional<RelocationReason> relocationReasonFromRawValue(std::string_view raw) {
    if (raw == "diskImage") {
        return RelocationReason::diskImage;
    }
    if (raw == "translocated") {
        return RelocationReason::translocated;
    }
    return std::nullopt;
}

InstallLocationVerdict InstallLocationPolicy::verdict(const BundleLocationFacts& facts) {
    if (facts.channel == BuildChannel::appStore) {
        return InstallLocationVerdict::installed();
    }
    if (isTranslocated(facts.bundleURL)) {
        return InstallLocationVerdict::relocate(RelocationReason::translocated);
    }
    // A read-only volume that is not ejectable is still a mounted image.
    if (facts.volumeIsEjectable || facts.volumeIsReadOnly) {
        return InstallLocationVerdict::relocate(RelocationReason::diskImage);
    }
    return InstallLocationVerdict::installed();
}

bool InstallLocationPolicy::isTranslocated(const std::filesystem::path& url) {
    for (const auto& component : url.lexically_normal()) {
        if (component == "AppTranslocation") {
            return true;
        }
    }
    return false;
}

std::filesystem::path InstallLocationPolicy::destination(
    const std::filesystem::path& bundleURL, const std::filesystem::path& systemApplications,
    bool systemApplicationsWritable, const std::filesystem::path& userApplications) {
    // A directory path may end in a separator; its folder name is then the component before it.
    const auto bundle = bundleURL.has_filename() ? bundleURL : bundleURL.parent_path();
    const auto& folder = systemApplicationsWritable ? systemApplications : userApplications;
    return folder / bundle.filename();
}

DestinationReconciliation InstallLocationPolicy::reconcile(
    std::optional<std::int64_t> existingVersion, std::int64_t currentVersion) {
    if (existingVersion && *existingVersion >= currentVersion) {
        return DestinationReconciliation::useExisting;
    }
    return DestinationReconciliation::replace;
}

}  // namespace TembraCore
