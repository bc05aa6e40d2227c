#pragma once

#include <filesystem>

namespace TembraCore::AppGroupRelocation {

// Moves the entries of an older data root into the current one, once per installation (flag
// "app_group_relocated"). Nothing is deleted or overwritten: an old entry whose name is taken in
// the current root is renamed aside in the old root and the flag is withheld, so the next launch
// carries it over under its new name. A database file travels with its "-wal" and "-shm"
// companions. Returns true when the run ended without error (also when it withheld the flag),
// false when it failed and logged why; never throws.
bool run(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace TembraCore::AppGroupRelocation
