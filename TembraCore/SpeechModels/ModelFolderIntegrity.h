#pragma once

// Folder digests and fingerprints of downloaded model folders.
//
// A folder's digest is one SHA-256 over "relativePath\n<file digest>\n" of every regular file,
// sorted by relative path; hidden files and folders play no part. A symbolic link, device, pipe or
// socket among the other entries fails both the digest and the fingerprint: the loader would
// follow a link to content the digest never covered.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// A model folder holds an entry that is neither a regular file nor a folder.
class UnsafeModelEntryError : public std::runtime_error {
  public:
    explicit UnsafeModelEntryError(const std::string& relativePath)
        : std::runtime_error("model folder entry is not a regular file: " + relativePath) {}
};

namespace Sha256Verifier {

inline constexpr std::size_t chunkSize = 1048576;

struct FileEntry {
    std::filesystem::path url;
    // Below the folder, "/"-joined, no leading separator.
    std::string relativePath;
    bool operator==(const FileEntry&) const = default;
};

// Unsorted. Throws std::filesystem::filesystem_error, or UnsafeModelEntryError.
std::vector<FileEntry> regularFiles(const std::filesystem::path& folder);
std::string digest(const std::filesystem::path& file);
std::string digestOfFolder(const std::filesystem::path& folder);
bool verify(const std::filesystem::path& file, std::string_view expected);
bool verifyFolder(const std::filesystem::path& folder, std::string_view expected);
// Case-insensitive, without an early exit on the first differing byte.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Sha256Verifier

struct FolderFingerprint {
    struct Entry {
        std::string relativePath;
        std::uint64_t size = 0;
        // Nanoseconds since 1970.
        std::int64_t modifiedAtNs = 0;
        // The inode number.
        std::uint64_t fileNumber = 0;
        bool operator==(const Entry&) const = default;
    };

    // Sorted by relative path.
    std::vector<Entry> entries;

    // Throws as Sha256Verifier::regularFiles does, or the file system's error.
    static FolderFingerprint capture(const std::filesystem::path& folder);

    bool operator==(const FolderFingerprint&) const = default;
};

namespace BundledModelLocator {
// The "DiarizerModels" folder inside the resources when it holds every required diarizer file.
std::optional<std::filesystem::path> diarizerModelsFolder(
    const std::optional<std::filesystem::path>& resources);
}  // namespace BundledModelLocator

}  // namespace TembraCore
