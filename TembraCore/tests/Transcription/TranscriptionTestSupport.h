#pragma once

// Builders and fixture audio shared by the transcription policy tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TembraCore/Transcription/TranscriptWord.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore::TranscriptionTesting {

inline const std::filesystem::path speechFixtures =
    std::filesystem::path(TEMBRA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "speech";

// The samples of a 16 kHz 16-bit PCM mono WAV file as floats in [-1, 1); chunks other than
// "fmt " and "data" are skipped.
inline std::vector<float> readSpeech(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error(file.string() + ": not a WAV file");
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size())
            throw std::runtime_error(file.string() + ": truncated");
        if (bytes.compare(at, 4, "fmt ") == 0 &&
            (u16(body + 2) != 1 || u32(body + 4) != 16000 || u16(body + 14) != 16))
            throw std::runtime_error(file.string() + ": not 16 kHz 16-bit mono");
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] =
                    static_cast<float>(static_cast<std::int16_t>(u16(body + 2 * i))) / 32768.0f;
            return samples;
        }
        at = body + size + (size % 2);
    }
    throw std::runtime_error(file.string() + ": no data");
}

inline TranscriptWord makeWord(std::string text, double start, double end,
                               std::int64_t segmentIndex = 0, bool isSegmentEnd = false,
                               std::optional<double> audioDBFS = std::nullopt,
                               std::optional<double> probability = std::nullopt) {
    TranscriptWord word;
    word.normalized = TranscriptWord::normalize(text);
    word.text = std::move(text);
    word.startSeconds = start;
    word.endSeconds = end;
    word.avgLogprob = -0.2;
    word.audioDBFS = audioDBFS;
    word.segmentIndex = segmentIndex;
    word.isSegmentEnd = isSegmentEnd;
    word.probability = probability;
    return word;
}

inline TranscribedSegment makeSegment(Speaker speaker, std::int64_t startWall, std::int64_t endWall,
                                      std::string text = "words") {
    TranscribedSegment segment;
    segment.text = std::move(text);
    segment.startWall = startWall;
    segment.endWall = endWall;
    segment.startOffsetMs = startWall;
    segment.endOffsetMs = endWall;
    segment.speaker = speaker;
    segment.confidence = 0.9;
    return segment;
}

}  // namespace TembraCore::TranscriptionTesting
