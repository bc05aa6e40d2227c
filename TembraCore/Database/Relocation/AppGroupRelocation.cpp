#include "TembraCore/Database/Relocation/AppGroupRelocation.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "TembraCore/Database/Relocation/RelocationSupport.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Files/PrivateFiles.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore::AppGroupRelocation {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view flagKey = "app_group_relocated";
constexpr std::string_view queueLabel = "tembra.relocation";
constexpr std::string_view companionSuffixes[] = {"-wal", "-shm"};

const TembraLogger& log() {
    static const TembraLogger logger("db");
    return logger;
}

// One top-level entry of the old root together with the write-ahead-log companions that share its
// name: SQLite applies "<name>-wal" to whatever database sits at "<name>", so the three must never
// be separated or end up beside another file's database.
struct EntryGroup {
    std::string base;
    // Suffixes present in the old root: "" for the entry itself, "-wal", "-shm".
    std::vector<std::string> members;
    bool baseIsDirectory = false;
};

std::string baseName(const std::string& name) {
    for (const auto suffix : companionSuffixes) {
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

std::vector<EntryGroup> groupEntries(const fs::path& root) {
    std::vector<EntryGroup> groups;
    std::map<std::string, std::size_t> indexByBase;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const std::string base = baseName(name);
        auto [position, inserted] = indexByBase.try_emplace(base, groups.size());
        if (inserted)
            groups.push_back(EntryGroup{base, {}, false});
        auto& group = groups[position->second];
        group.members.push_back(name.substr(base.size()));
        if (name == base)
            group.baseIsDirectory = entry.is_directory();
    }
    return groups;
}

bool isSameOrInside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

bool entryExists(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

// A folder is taken by its name alone; a file or a database group also by a companion at the
// destination, which would otherwise be applied to the moved database.
bool destinationTaken(const EntryGroup& group, const fs::path& to) {
    if (entryExists(to / group.base))
        return true;
    if (group.baseIsDirectory)
        return false;
    for (const auto suffix : companionSuffixes) {
        if (entryExists(to / (group.base + std::string(suffix))))
            return true;
    }
    return false;
}

// Moves every member or none: a failure puts back what already moved, then throws.
void moveGroup(const EntryGroup& group, const fs::path& from, const fs::path& to) {
    std::vector<std::string> moved;
    try {
        for (const auto& member : group.members) {
            const std::string name = group.base + member;
            fs::rename(from / name, to / name);
            moved.push_back(name);
        }
    } catch (...) {
        for (const auto& name : moved) {
            std::error_code ignored;
            fs::rename(to / name, from / name, ignored);
        }
        throw;
    }
}

// Renames the group aside in the old root under one shared suffix, so the companions keep
// matching their database. Returns false when a new name is taken (the group stays as it is).
bool setAside(const EntryGroup& group, const fs::path& from, std::int64_t millis) {
    const std::string newBase = group.base + ".set-aside-" + std::to_string(millis);
    for (const auto& member : group.members) {
        if (entryExists(from / (newBase + member)))
            return false;
    }
    std::vector<std::string> renamed;
    try {
        for (const auto& member : group.members) {
            fs::rename(from / (group.base + member), from / (newBase + member));
            renamed.push_back(member);
        }
    } catch (...) {
        for (const auto& member : renamed) {
            std::error_code ignored;
            fs::rename(from / (newBase + member), from / (group.base + member), ignored);
        }
        throw;
    }
    return true;
}

struct MoveCounts {
    int moved = 0;
    int setAside = 0;
};

MoveCounts moveEntries(const fs::path& from, const fs::path& to) {
    MoveCounts counts;
    const auto millis = UTCClock::nowMillis();
    for (const auto& group : groupEntries(from)) {
        // The current root itself, or a folder holding it, cannot move into the current root.
        if (isSameOrInside(to, from / group.base))
            continue;
        if (destinationTaken(group, to)) {
            setAside(group, from, millis);
            ++counts.setAside;
            continue;
        }
        moveGroup(group, from, to);
        ++counts.moved;
    }
    return counts;
}

// Symbolic links and "." or ".." resolved, no trailing separator.
fs::path standardized(const fs::path& path) {
    auto result = fs::weakly_canonical(path);
    return result.has_filename() ? result : result.parent_path();
}

void body(const fs::path& oldRoot, const fs::path& currentRoot) {
    const auto from = standardized(oldRoot);
    const auto to = standardized(currentRoot);
    if (RelocationSupport::isFlagSet(flagKey, to, std::string(queueLabel)))
        return;
    if (from != to && fs::exists(from)) {
        createPrivateDirectories(to);
        const auto counts = moveEntries(from, to);
        log().info("app-group relocation moved " + std::to_string(counts.moved) +
                   " top-level entries");
        if (counts.setAside > 0) {
            log().warn("app-group relocation set aside " + std::to_string(counts.setAside) +
                       " entries whose names are taken in the data root — flag withheld");
            return;
        }
        // Where the old root lies inside the current one, an emptied old root is only clutter in
        // the data root; a folder that still holds anything stays.
        std::error_code ignored;
        if (isSameOrInside(from, to) && fs::is_empty(from, ignored))
            fs::remove(from, ignored);
    }
    auto queue = RelocationSupport::openMigratedGlobal(to, std::string(queueLabel));
    RelocationSupport::writeFlag(*queue, flagKey);
}

}  // namespace

bool run(const fs::path& from, const fs::path& to) {
    try {
        body(from, to);
        return true;
    } catch (...) {
        log().error("app-group relocation failed — will retry next launch: " +
                    diagnosticDescription(std::current_exception()));
        return false;
    }
}

}  // namespace TembraCore::AppGroupRelocation
