#include "TembraCore/SpeechModels/ModelStorage.h"

#include <algorithm>
#include <system_error>

#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

namespace fs = std::filesystem;

ModelStorage::ModelStorage(std::shared_ptr<const HostEnvironmentProviding> host)
    : host_(std::move(host)) {}

fs::path ModelStorage::rootFolder() const {
    return host_->appSupportDirectory() / std::string(folderName);
}

fs::path ModelStorage::folder(const MurmoraModel& model) const {
    return rootFolder() / model.modelId;
}

bool ModelStorage::hasContents(const MurmoraModel& model) const {
    std::error_code error;
    const fs::path path = folder(model);
    if (!fs::is_directory(path, error))
        return false;
    fs::directory_iterator entries(path, error);
    return !error && entries != fs::directory_iterator();
}

std::int64_t ModelStorage::bytesOnDisk(const MurmoraModel& model) const {
    std::error_code error;
    fs::recursive_directory_iterator walker(folder(model), fs::directory_options::none, error);
    if (error)
        return 0;
    std::int64_t total = 0;
    for (; walker != fs::recursive_directory_iterator(); walker.increment(error)) {
        if (error)
            break;
        const std::string name = walker->path().filename().string();
        if (!name.empty() && name.front() == '.') {
            if (walker->is_directory(error) && !walker->is_symlink(error))
                walker.disable_recursion_pending();
            continue;
        }
        std::error_code statusError;
        const auto status = walker->symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status))
            continue;
        const auto size = walker->file_size(statusError);
        if (!statusError)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

void ModelStorage::removeModel(const MurmoraModel& model) const {
    const fs::path path = folder(model);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error)))
        return;
    fs::remove_all(path);
}

void ModelStorage::prepareRoot() const {
    const fs::path root = rootFolder();
    std::error_code error;
    if (fs::exists(fs::symlink_status(root, error)))
        return;
    fs::create_directories(root);
    // Model files are public checkpoints; the folder is still kept to the user alone.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, error);
}

namespace ModelStorageRelocation {

namespace {
const TembraLogger& relocationLog() {
    static const TembraLogger log("transcription");
    return log;
}
}  // namespace

void moveContents(const fs::path& from, const fs::path& to) {
    if (from.lexically_normal() == to.lexically_normal())
        return;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(from, error)))
        return;
    fs::create_directories(to);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(from))
        entries.push_back(entry.path());
    int moved = 0;
    for (const auto& entry : entries) {
        const fs::path target = to / entry.filename();
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(target, ignored))) {
            fs::remove_all(entry, ignored);
            continue;
        }
        fs::rename(entry, target);
        ++moved;
    }
    std::error_code ignored;
    fs::remove_all(from, ignored);
    if (moved > 0)
        relocationLog().info("model-storage relocation moved " + std::to_string(moved) +
                             " model folder(s) to Application Support");
}

bool relocate(const fs::path& from, const fs::path& to) {
    try {
        moveContents(from, to);
        return true;
    } catch (const std::exception& error) {
        relocationLog().error("model-storage relocation failed — will retry next launch: " +
                              diagnosticDescription(error));
        return false;
    }
}

void removeRetiredSonarithStore(const fs::path& appDataFolder) {
    const fs::path store = appDataFolder / "sonarith-models";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(store, error)))
        return;
    fs::remove_all(store, error);
    relocationLog().info(
        "removed the retired sonarith-models download store (pair is app-bundled now)");
}

}  // namespace ModelStorageRelocation

namespace ModelWarmLog {

std::string warmed(const std::string& id, std::int64_t elapsedMs) {
    return "prepareModel: model warmed id=" + id +
           " elapsedMs=" + std::to_string(std::max<std::int64_t>(elapsedMs, 0));
}

std::string skipped(std::int64_t elapsedMs) {
    return "prepareModel: no verified model to warm (skipped) elapsedMs=" +
           std::to_string(std::max<std::int64_t>(elapsedMs, 0));
}

std::int64_t elapsedMs(std::uint64_t fromNs, std::uint64_t toNs) {
    if (toNs <= fromNs)
        return 0;
    return static_cast<std::int64_t>((toNs - fromNs) / 1000000);
}

}  // namespace ModelWarmLog

}  // namespace TembraCore
