#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFile.h"

namespace CraftedAudioFileTests {

namespace fs = std::filesystem;

const std::string speech = std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/jfk.wav";

void put16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

struct WaveHeader {
    std::uint32_t sampleRate = 16000;
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t formatTag = 1;
    // Bytes the data chunk declares; absent: the bytes that follow.
    std::optional<std::uint32_t> declaredDataBytes;
};

// A RIFF/WAVE file with a plain format chunk and `dataBytes` bytes of silence after its header.
std::string wave(const WaveHeader& header, std::size_t dataBytes) {
    const std::uint16_t blockAlign =
        static_cast<std::uint16_t>(header.channels * ((header.bitsPerSample + 7) / 8));
    std::string format;
    put16(format, header.formatTag);
    put16(format, header.channels);
    put32(format, header.sampleRate);
    put32(format, header.sampleRate * blockAlign);
    put16(format, blockAlign);
    put16(format, header.bitsPerSample);
    const std::uint32_t declared =
        header.declaredDataBytes.value_or(static_cast<std::uint32_t>(dataBytes));
    std::string body = "WAVEfmt ";
    put32(body, static_cast<std::uint32_t>(format.size()));
    body += format;
    body += "data";
    put32(body, declared);
    // Unsigned 8-bit silence is 128, signed silence 0.
    body += std::string(dataBytes, header.bitsPerSample == 8 ? '\x80' : '\0');
    std::string file = "RIFF";
    put32(file, static_cast<std::uint32_t>(std::min<std::size_t>(body.size(), 0xFFFFFFF0u)));
    return file + body;
}

class CraftedAudioFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-crafted-audio-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string bytesOf(const std::string& path) {
        std::ifstream input(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(input), {}};
    }
    std::string sox(const std::string& name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command = "sox '" + speech + "' " + options + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // Every frame the file gives, read front to back in small pieces.
    static std::vector<float> readAll(Audio::AudioFile& file) {
        std::vector<float> samples;
        Audio::PCMBuffer piece(file.processingFormat(), 4096);
        for (;;) {
            file.read(piece, 4096);
            if (piece.frameLength() == 0)
                return samples;
            samples.insert(samples.end(), piece.channel(0), piece.channel(0) + piece.frameLength());
        }
    }

    fs::path folder_;
};

// Headers that describe no real recording are refused at opening, before anything is decoded or
// allocated for them.
TEST_F(CraftedAudioFile, RefusesRatesChannelsAndBitDepthsNoRecordingHas) {
    struct Case {
        const char* name;
        WaveHeader header;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"1 Hz: a day of audio in 86 kB", {1, 1, 8}, "sample rate"},
        {"999 Hz", {999, 1, 16}, "sample rate"},
        {"800 kHz", {800000, 1, 16}, "sample rate"},
        {"65 channels", {16000, 65, 16}, "channels"},
        {"7-bit samples", {16000, 1, 7}, "7-bit"},
        {"12-bit samples", {16000, 1, 12}, "12-bit"},
        {"48-bit float", {16000, 1, 48, 3}, "48-bit"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = write("crafted.wav", wave(testCase.header, 86400));
        try {
            Audio::AudioFile file(path);
            ADD_FAILURE() << "opened";
        } catch (const Audio::Error& error) {
            EXPECT_NE(std::string(error.what()).find(testCase.reason), std::string::npos)
                << error.what();
        }
    }
    // The bounds themselves are what real files use.
    for (const WaveHeader& header : {WaveHeader{1000, 1, 8}, WaveHeader{768000, 2, 24},
                                     WaveHeader{48000, 64, 16}, WaveHeader{16000, 1, 32, 3}}) {
        Audio::AudioFile file(write("real.wav", wave(header, 64u * 3u * 100u)));
        EXPECT_EQ(file.processingFormat().sampleRate, header.sampleRate);
        EXPECT_EQ(file.processingFormat().channelCount, header.channels);
    }
}

// A FIFO or a device named like an audio file would block the reader or never end: only regular
// files are opened, and opening does not wait for a writer.
TEST_F(CraftedAudioFile, OpensOnlyRegularFiles) {
    const std::string fifo = (folder_ / "stream.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (folder_ / "zero.wav").string();
    fs::create_symlink("/dev/zero", device);
    const std::string folder = (folder_ / "folder.wav").string();
    fs::create_directory(folder);
    for (const std::string& path : {fifo, device, folder}) {
        try {
            Audio::AudioFile file(path);
            ADD_FAILURE() << path << " opened";
        } catch (const Audio::Error& error) {
            EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos)
                << error.what();
        }
    }
    // A link to a real file is fine.
    const std::string link = (folder_ / "link.wav").string();
    fs::create_symlink(speech, link);
    EXPECT_EQ(Audio::AudioFile(link).length(), 176000);
}

// A header that declares more than the file holds gives what the file holds.
TEST_F(CraftedAudioFile, ALengthTheHeaderOverstatesEndsWithTheDataThatIsThere) {
    for (const std::uint32_t declared : {0x7FFFFFF0u, 0xFFFFFFFFu}) {
        WaveHeader header;
        header.declaredDataBytes = declared;
        Audio::AudioFile file(write("long.wav", wave(header, 2000)));
        EXPECT_EQ(readAll(file).size(), 1000u) << declared;
    }
}

// A cut file keeps the audio that decodes before the cut, as other players do, and a file with
// nothing decodable at all is still refused.
TEST_F(CraftedAudioFile, ACutFileGivesTheAudioBeforeTheCut) {
    struct Case {
        const char* name;
        std::string options;
    };
    for (const Case& testCase :
         {Case{"speech.flac", ""}, Case{"speech.wav", "-b 16"}, Case{"speech.ogg", ""}}) {
        SCOPED_TRACE(testCase.name);
        const std::string whole = sox(testCase.name, testCase.options);
        std::vector<float> full;
        {
            Audio::AudioFile file(whole);
            full = readAll(file);
        }
        const std::string bytes = bytesOf(whole);
        const std::string cut =
            write(std::string("cut-") + testCase.name, bytes.substr(0, bytes.size() / 2));
        Audio::AudioFile file(cut);
        const std::vector<float> kept = readAll(file);
        EXPECT_GT(kept.size(), full.size() / 3);
        EXPECT_LT(kept.size(), full.size());
        // What it gives is the start of the whole file, not noise.
        const std::size_t compared = std::min(kept.size(), full.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < compared; ++i)
            differing += std::abs(kept[i] - full[i]) > 1e-4f;
        EXPECT_LT(differing, compared / 100);
    }
    EXPECT_THROW(
        Audio::AudioFile(write("header-only.flac", bytesOf(sox("h.flac", "")).substr(0, 40))),
        Audio::Error);
}

}  // namespace CraftedAudioFileTests
