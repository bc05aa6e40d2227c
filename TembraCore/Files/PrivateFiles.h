#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// Files of the log and data folders carry user data, so folders are created owner-only (0700) and
// files readable by the owner alone (0600). Creating and writing throw
// std::filesystem::filesystem_error.

// Creates the folder and every missing parent, each new one with mode 0700; existing folders keep
// their mode.
void createPrivateDirectories(const std::filesystem::path& directory);

// Replaces the file's content in one step: the bytes go to a temporary file (mode 0600) in the same
// folder, which is then renamed over the target, so a reader never sees a partial file.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// A tag for the names of temporary siblings of a file or folder being replaced: unique within the
// process by a counter, and across processes (a leftover of an ended one with the same process id
// included) by the process id and a random seed.
std::string uniqueFileTag();

// The whole content of a regular file, or nothing when it cannot be read for any reason.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

}  // namespace TembraCore
