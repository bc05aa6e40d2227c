#include "TembraCore/Notes/NoteArchiveWriter.h"

#include <array>
#include <cstddef>
#include <limits>

namespace TembraCore {

namespace note_archive_detail {

constexpr std::uint64_t maxZipField16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t maxZipField32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t zipLocalHeaderBytes = 30;
constexpr std::uint64_t zipCentralHeaderBytes = 46;
constexpr std::uint64_t zipEndRecordBytes = 22;
constexpr std::uint16_t zipVersionNeeded = 20;
constexpr std::uint16_t zipUtf8NameFlag = 0x0800;

const std::array<std::uint32_t, 256>& zipCrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> built{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            built[n] = c;
        }
        return built;
    }();
    return table;
}

void putZip16(std::vector<std::uint8_t>& out, std::uint64_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putZip32(std::vector<std::uint8_t>& out, std::uint64_t value) {
    putZip16(out, value & 0xFFFF);
    putZip16(out, (value >> 16) & 0xFFFF);
}

void putZipName(std::vector<std::uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
}

// The fields both headers share from "version needed" to the extra field length.
void putZipSharedFields(std::vector<std::uint8_t>& out, const NoteArchiveWriter::Entry& entry,
                        std::uint32_t crc) {
    putZip16(out, zipVersionNeeded);
    putZip16(out, zipUtf8NameFlag);
    putZip16(out, 0);  // stored
    putZip16(out, 0);  // time
    putZip16(out, 0);  // date
    putZip32(out, crc);
    putZip32(out, entry.bytes.size());
    putZip32(out, entry.bytes.size());
    putZip16(out, entry.path.size());
    putZip16(out, 0);  // extra field length
}

// Refuses, before any byte is produced, what the format's 16- and 32-bit fields cannot hold.
void checkZipFits(const std::vector<NoteArchiveWriter::Entry>& entries) {
    if (entries.size() > maxZipField16)
        throw NoteArchiveWriter::TooLarge("a ZIP archive holds at most 65,535 entries");
    std::uint64_t offset = 0;
    std::uint64_t directoryBytes = 0;
    for (const auto& entry : entries) {
        if (entry.path.size() > maxZipField16)
            throw NoteArchiveWriter::TooLarge("a ZIP entry name is at most 65,535 bytes");
        if (entry.bytes.size() > maxZipField32 || offset > maxZipField32)
            throw NoteArchiveWriter::TooLarge("a ZIP entry or offset reached 4 GiB");
        offset += zipLocalHeaderBytes + entry.path.size() + entry.bytes.size();
        directoryBytes += zipCentralHeaderBytes + entry.path.size();
    }
    if (offset > maxZipField32 || directoryBytes > maxZipField32)
        throw NoteArchiveWriter::TooLarge("the ZIP central directory reached 4 GiB");
}

}  // namespace note_archive_detail

using namespace note_archive_detail;

std::uint32_t NoteArchiveWriter::crc32(std::span<const std::uint8_t> bytes) {
    const auto& table = zipCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const auto byte : bytes)
        crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> NoteArchiveWriter::write(const std::vector<Entry>& entries) {
    checkZipFits(entries);
    std::size_t total = zipEndRecordBytes;
    for (const auto& entry : entries)
        total += zipLocalHeaderBytes + zipCentralHeaderBytes + 2 * entry.path.size() +
                 entry.bytes.size();
    std::vector<std::uint8_t> archive;
    archive.reserve(total);
    std::vector<std::uint8_t> directory;
    for (const auto& entry : entries) {
        const std::uint64_t offset = archive.size();
        const std::uint32_t crc = crc32(entry.bytes);
        putZip32(archive, 0x04034B50);
        putZipSharedFields(archive, entry, crc);
        putZipName(archive, entry.path);
        archive.insert(archive.end(), entry.bytes.begin(), entry.bytes.end());

        putZip32(directory, 0x02014B50);
        putZip16(directory, zipVersionNeeded);  // version made by
        putZipSharedFields(directory, entry, crc);
        putZip16(directory, 0);  // comment length
        putZip16(directory, 0);  // disk number start
        putZip16(directory, 0);  // internal attributes
        putZip32(directory, 0);  // external attributes
        putZip32(directory, offset);
        putZipName(directory, entry.path);
    }
    const std::uint64_t directoryOffset = archive.size();
    archive.insert(archive.end(), directory.begin(), directory.end());
    putZip32(archive, 0x06054B50);
    putZip16(archive, 0);  // this disk
    putZip16(archive, 0);  // disk of the central directory
    putZip16(archive, entries.size());
    putZip16(archive, entries.size());
    putZip32(archive, directory.size());
    putZip32(archive, directoryOffset);
    putZip16(archive, 0);  // comment length
    return archive;
}

}  // namespace TembraCore
