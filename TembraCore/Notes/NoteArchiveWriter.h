#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace TembraCore {

// The simplest valid ZIP archive, built in memory: every entry stored uncompressed, names in
// UTF-8 (flag bit 11), no dates, no extra fields, no comments, no directories, one central
// directory. Every byte is fixed, so the same entries always give the same archive.
class NoteArchiveWriter {
  public:
    struct Entry {
        std::string path;  // the entry name, "/"-separated UTF-8
        std::vector<std::uint8_t> bytes;

        bool operator==(const Entry&) const = default;
    };

    // Thrown before anything is written when the entries do not fit the format's fields: more
    // than 65,535 entries, a name longer than 65,535 bytes, or an entry, offset or central
    // directory of 4 GiB or more (no ZIP64 records are written).
    class TooLarge : public std::length_error {
      public:
        using std::length_error::length_error;
    };

    // Duplicate names are written as given: making them unique is the caller's task.
    static std::vector<std::uint8_t> write(const std::vector<Entry>& entries);
    // The ZIP CRC-32 (ISO 3309, reflected polynomial 0xEDB88320).
    static std::uint32_t crc32(std::span<const std::uint8_t> bytes);
};

}  // namespace TembraCore
