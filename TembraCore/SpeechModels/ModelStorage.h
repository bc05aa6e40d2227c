#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "TembraCore/Host/HostEnvironmentProviding.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"

namespace TembraCore {

// One folder per model under "murmora-models" in the application's data folder
// ($XDG_DATA_HOME/Tembra). Nothing is cached; every call asks the disk.
class ModelStorage {
  public:
    static constexpr std::string_view folderName = "murmora-models";

    explicit ModelStorage(std::shared_ptr<const HostEnvironmentProviding> host);

    const std::shared_ptr<const HostEnvironmentProviding>& host() const { return host_; }
    std::filesystem::path rootFolder() const;
    std::filesystem::path folder(const MurmoraModel& model) const;
    // A directory with at least one entry, hidden ones included. Never throws.
    bool hasContents(const MurmoraModel& model) const;
    // Sizes of the regular files below the folder, hidden ones left out. Never throws.
    std::int64_t bytesOnDisk(const MurmoraModel& model) const;
    // Throws std::filesystem::filesystem_error.
    void removeModel(const MurmoraModel& model) const;
    void prepareRoot() const;

  private:
    std::shared_ptr<const HostEnvironmentProviding> host_;
};

// Moves model folders left in an older location into the current one at launch.
namespace ModelStorageRelocation {
bool relocate(const std::filesystem::path& from, const std::filesystem::path& to);
void moveContents(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes "sonarith-models" from the application's data folder.
void removeRetiredSonarithStore(const std::filesystem::path& appDataFolder);
}  // namespace ModelStorageRelocation

namespace ModelWarmLog {
inline constexpr std::string_view started = "prepareModel: warming started";
std::string warmed(const std::string& id, std::int64_t elapsedMs);
std::string skipped(std::int64_t elapsedMs);
// Whole milliseconds between two monotonic nanosecond readings; 0 when not later.
std::int64_t elapsedMs(std::uint64_t fromNs, std::uint64_t toNs);
}  // namespace ModelWarmLog

}  // namespace TembraCore
