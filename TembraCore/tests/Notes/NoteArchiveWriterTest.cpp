#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "TembraCore/Notes/NoteArchiveWriter.h"

using namespace TembraCore;

namespace note_archive_writer_test {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

TEST(NoteArchiveWriter, WritesTheEmptyAndTheOneEntryArchiveByteForByte) {
    const std::vector<std::uint8_t> empty{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(NoteArchiveWriter::write({}), empty);

    // "a.md" holding "abc": CRC 0x352441C2.
    std::vector<std::uint8_t> expected{0x50, 0x4B, 0x03, 0x04, 20,   0,    0x00, 0x08, 0,    0,
                                       0,    0,    0,    0,  // signature ... date
                                       0xC2, 0x41, 0x24, 0x35, 3,    0,    0,    0,    3,    0,
                                       0,    0,    4,    0,    0,    0,    'a',  '.',  'm',  'd',
                                       'a',  'b',  'c',  // data
                                       0x50, 0x4B, 0x01, 0x02, 20,   0,    20,   0,    0x00, 0x08,
                                       0,    0,    0,    0,    0,    0,  // central
                                       0xC2, 0x41, 0x24, 0x35, 3,    0,    0,    0,    3,    0,
                                       0,    0,    4,    0,    0,    0,    0,    0,    0,    0,
                                       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                       'a',  '.',  'm',  'd',  0x50, 0x4B, 0x05, 0x06, 0,    0,
                                       0,    0,    1,    0,    1,    0,    50,   0,    0,    0,
                                       37,   0,    0,    0,    0,    0};
    const auto archive = NoteArchiveWriter::write({{"a.md", bytesOf("abc")}});
    ASSERT_EQ(archive.size(), 109u);
    EXPECT_EQ(archive, expected);
}

TEST(NoteArchiveWriter, ComputesZlibsCrcAndCountsNameBytes) {
    std::mt19937 random(11);
    for (const std::size_t size : {0u, 1u, 7u, 1000u, 65'537u}) {
        std::vector<std::uint8_t> data(size);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(NoteArchiveWriter::crc32(data),
                  ::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())))
            << size;
    }

    const std::string name = "Caf\xC3\xA9/\xE2\x80\x9Cn\xE2\x80\x9D.md";  // 6 letters, 8 more bytes
    const auto archive = NoteArchiveWriter::write({{name, {}}, {"b", bytesOf("xy")}});
    EXPECT_EQ(read16(archive, 26), name.size());
    EXPECT_EQ(std::string(archive.begin() + 30, archive.begin() + 30 + name.size()), name);
    EXPECT_EQ(read32(archive, 14), 0u) << "an empty entry has CRC 0";
    EXPECT_EQ(read32(archive, 18), 0u);
    const std::size_t second = 30 + name.size();
    EXPECT_EQ(read32(archive, second), 0x04034B50u);
    const std::size_t end = archive.size() - 22;
    EXPECT_EQ(read16(archive, end + 10), 2u);
    const auto directoryOffset = read32(archive, end + 16);
    EXPECT_EQ(read32(archive, directoryOffset + 42), 0u);
    EXPECT_EQ(read32(archive, directoryOffset + 46 + name.size() + 42), second);
}

TEST(NoteArchiveWriter, RefusesWhatTheFormatCannotHold) {
    EXPECT_THROW(NoteArchiveWriter::write({{std::string(65'536, 'n'), {}}}),
                 NoteArchiveWriter::TooLarge);
    EXPECT_NO_THROW(NoteArchiveWriter::write({{std::string(65'535, 'n'), {}}}));
    std::vector<NoteArchiveWriter::Entry> many(65'536, {"x", {}});
    EXPECT_THROW(NoteArchiveWriter::write(many), NoteArchiveWriter::TooLarge);
    many.pop_back();
    EXPECT_EQ(NoteArchiveWriter::write(many).size(), 65'535u * (30 + 1 + 46 + 1) + 22);
}

}  // namespace note_archive_writer_test
