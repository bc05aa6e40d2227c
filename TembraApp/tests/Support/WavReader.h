#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace TembraApp::Testing {

// The samples of a 16-bit PCM mono WAV file as floats in [-1, 1). Walks the chunk list, so
// chunks between "fmt " and "data" (such as LIST) are skipped. Throws on anything else.
inline std::vector<float> readMonoWav(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) { return std::runtime_error(file.string() + ": " + why); };
    auto readU32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    auto readU16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw fail("not a RIFF/WAVE file");
    }
    bool formatSeen = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = readU32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            throw fail("truncated chunk");
        }
        if (id == "fmt ") {
            if (size < 16 || readU16(body) != 1 || readU16(body + 2) != 1 ||
                readU32(body + 4) != 16000 || readU16(body + 14) != 16) {
                throw fail("not 16 kHz 16-bit PCM mono");
            }
            formatSeen = true;
        } else if (id == "data") {
            if (!formatSeen) {
                throw fail("data before fmt");
            }
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto value = static_cast<std::int16_t>(readU16(body + 2 * i));
                samples[i] = static_cast<float>(value) / 32768.0f;
            }
            return samples;
        }
        at = body + size + (size % 2);
    }
    throw fail("no data chunk");
}

}  // namespace TembraApp::Testing
