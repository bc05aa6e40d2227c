#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Murmora/Audio/AudioProcessor.h"
#include "Platform/Async/Async.h"

namespace Murmora {
namespace CraftedAudioLoadingTests {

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

// A 16-bit PCM WAV whose data chunk declares `declaredBytes` and holds `dataBytes` of silence.
std::string wave(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                 std::uint32_t declaredBytes, std::size_t dataBytes) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    std::string body = "WAVEfmt ";
    put32(body, 16);
    put16(body, 1);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * blockAlign);
    put16(body, blockAlign);
    put16(body, bits);
    body += "data";
    put32(body, declaredBytes);
    body += std::string(dataBytes, bits == 8 ? '\x80' : '\0');
    std::string file = "RIFF";
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

struct Loaded {
    std::vector<float> samples;
    std::string error;
};

// The three ways a file is read for transcription: whole as samples, whole as a buffer, and
// streamed in chunks whose samples are joined again.
enum class Loader { floatArray, buffer, incremental };

Loaded load(Loader loader, const std::string& path) {
    Loaded loaded;
    try {
        switch (loader) {
            case Loader::floatArray:
                loaded.samples =
                    AudioProcessor::loadAudioAsFloatArray(path, ChannelMode::sumChannels());
                break;
            case Loader::buffer: {
                Audio::PCMBuffer buffer =
                    AudioProcessor::loadAudio(path, ChannelMode::sumChannels());
                loaded.samples = AudioProcessor::convertBufferToArray(buffer, 1024);
                break;
            }
            case Loader::incremental: {
                auto stream = AudioProcessor::incrementalChunks(path, ChannelMode::sumChannels(),
                                                                4.5, 2, 48000, nullptr);
                loaded.samples = Async::blockOn([stream]() -> Async::Task<std::vector<float>> {
                    std::vector<float> joined;
                    while (auto chunk = co_await stream.next()) {
                        const std::vector<float>& part = chunk->audioChunk.audioSamples;
                        EXPECT_EQ(chunk->audioChunk.seekOffsetIndex,
                                  static_cast<std::int64_t>(joined.size()));
                        joined.insert(joined.end(), part.begin(), part.end());
                        chunk->completionSignal();
                    }
                    co_return joined;
                });
                break;
            }
        }
    } catch (const std::exception& error) {
        loaded.error = error.what();
    }
    return loaded;
}

const char* nameOf(Loader loader) {
    switch (loader) {
        case Loader::floatArray:
            return "float array";
        case Loader::buffer:
            return "buffer";
        case Loader::incremental:
            return "incremental";
    }
    return "";
}

class CraftedAudioLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tembra-crafted-loading-" + std::to_string(::getpid()) + "-" +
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
        const std::string command =
            "sox '" + speech + "' " + options + " '" + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    fs::path folder_;
};

// Each crafted file gives, through every loader, a clear error or exactly the samples that
// really decode. A header is judged before anything is allocated for the audio it declares, so
// a 1 Hz header (a day of audio in 86 kB) fails at once instead of after minutes and gigabytes.
TEST_F(CraftedAudioLoading, EveryLoaderGivesAClearErrorOrTheSamplesThatDecode) {
    const std::string fifo = (folder_ / "fifo.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (folder_ / "zero.wav").string();
    fs::create_symlink("/dev/zero", device);
    const std::string speechFlac = sox("speech.flac", "");
    const std::string flac = bytesOf(speechFlac);

    struct Case {
        const char* name;
        std::string path;
        // The least and most samples that decode; absent: the load fails with a message
        // holding `error`.
        std::optional<std::pair<std::size_t, std::size_t>> samples;
        std::string error;
    };
    const std::vector<Case> cases{
        {"1 Hz", write("day.wav", wave(1, 1, 8, 86400, 86400)), std::nullopt, "sample rate"},
        {"500 Hz", write("low.wav", wave(500, 1, 16, 2000, 2000)), std::nullopt, "sample rate"},
        {"1 MHz", write("high.wav", wave(1000000, 1, 16, 2000, 2000)), std::nullopt, "sample rate"},
        {"100 channels", write("wide.wav", wave(16000, 100, 16, 20000, 20000)), std::nullopt,
         "channels"},
        {"7-bit", write("seven.wav", wave(16000, 1, 7, 16000, 16000)), std::nullopt, "7-bit"},
        {"data declared as 2 GB", write("long.wav", wave(16000, 1, 16, 0x7FFFFFF0u, 32000)),
         std::pair{16000, 16000}, ""},
        {"44.1 kHz stereo declared as 4 GB",
         write("long44.wav", wave(44100, 2, 16, 0xFFFFFFFFu, 44100 * 4)), std::pair{15990, 16010},
         ""},
        {"FIFO", fifo, std::nullopt, "not a regular file"},
        {"device", device, std::nullopt, "not a regular file"},
        // What decodes before the cut: about half of the 11 s.
        {"FLAC cut in half", write("cut.flac", flac.substr(0, flac.size() / 2)),
         std::pair{16000 * 4, 16000 * 8}, ""},
    };
    for (const Case& testCase : cases) {
        for (Loader loader : {Loader::floatArray, Loader::buffer, Loader::incremental}) {
            SCOPED_TRACE(std::string(testCase.name) + ", " + nameOf(loader));
            const Loaded loaded = load(loader, testCase.path);
            if (testCase.samples) {
                EXPECT_EQ(loaded.error, "");
                EXPECT_GE(loaded.samples.size(), testCase.samples->first);
                EXPECT_LE(loaded.samples.size(), testCase.samples->second);
            } else {
                EXPECT_NE(loaded.error.find(testCase.error), std::string::npos) << loaded.error;
            }
        }
    }
}

// A cut MP3 gives the same samples whether it is read whole or streamed in chunks: the
// resampler's tail is let out where the data ends, not only where the header said it would.
TEST_F(CraftedAudioLoading, ACutFileGivesTheSameSamplesWholeAndStreamed) {
    for (const char* name : {"speech.mp3", "speech.flac"}) {
        SCOPED_TRACE(name);
        const std::string bytes = bytesOf(sox(name, "-r 44100"));
        const std::string cut =
            write(std::string("cut-") + name, bytes.substr(0, bytes.size() / 2));
        const Loaded whole = load(Loader::floatArray, cut);
        const Loaded streamed = load(Loader::incremental, cut);
        ASSERT_EQ(whole.error, "");
        ASSERT_EQ(streamed.error, "");
        EXPECT_GT(whole.samples.size(), 16000u * 3);
        EXPECT_EQ(streamed.samples, whole.samples);
    }
}

}  // namespace CraftedAudioLoadingTests
}  // namespace Murmora
