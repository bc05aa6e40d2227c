#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TembraApp/tests/Support/EchoScenario.h"

namespace TembraApp::Testing {

// A meeting heard through loudspeakers in a room: the far end (23 s of two recorded speakers) comes
// back into the microphone through the room's response (a direct path, five early reflections
// and a tail of later ones dying away over 220 ms) after a delay; from 14 s a local speaker talks
// over it for 5 s. The room's echo is computed once and shifted for each delay.
class RoomEchoScenario {
  public:
    static constexpr std::size_t sampleRate = EchoScenario::sampleRate;
    static constexpr std::size_t frameLength = EchoScenario::frameLength;
    // Echo alone, once the canceller and the delay estimate have had 5 s.
    static constexpr std::size_t echoOnlyBegin = 5 * sampleRate;
    static constexpr std::size_t nearVoiceBegin = 14 * sampleRate;

    RoomEchoScenario() {
        for (const char* name :
             {"jfk.wav", "librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
              "librivox/sense_and_sensibility_01_austen_64kb-0890.wav"}) {
            const auto speech = readMonoWav(speechFixture(name));
            farEnd_.insert(farEnd_.end(), speech.begin(), speech.end());
        }
        farEnd_.resize(farEnd_.size() / frameLength * frameLength);
        roomEcho_ = throughRoom(farEnd_);

        nearVoice_.assign(farEnd_.size(), 0.0f);
        std::size_t at = nearVoiceBegin;
        for (const char* name : {"speakers/hts1a.wav", "speakers/morig.wav"}) {
            for (float sample : readMonoWav(speechFixture(name))) {
                if (at < nearVoice_.size())
                    nearVoice_[at++] = 0.5f * sample;
            }
        }
        nearVoiceEnd_ = at;
    }

    const std::vector<float>& farEnd() const { return farEnd_; }
    // The local speaker alone, aligned with the microphone (zero outside their stretch).
    const std::vector<float>& nearVoice() const { return nearVoice_; }
    std::size_t nearVoiceEnd() const { return nearVoiceEnd_; }

    // What the microphone hears: the room's echo `delayMs` late at `echoGain`, plus the speaker.
    std::vector<float> microphone(std::size_t delayMs, float echoGain) const {
        const std::size_t delay = delayMs * sampleRate / 1000;
        std::vector<float> heard = nearVoice_;
        for (std::size_t i = delay; i < heard.size(); ++i)
            heard[i] += echoGain * roomEcho_[i - delay];
        return heard;
    }

  private:
    static std::vector<float> throughRoom(const std::vector<float>& signal) {
        struct Tap {
            std::size_t at;
            float gain;
        };
        std::vector<Tap> taps = {{0, 1.0f},    {64, 0.45f},  {144, -0.35f},
                                 {272, 0.28f}, {416, -0.2f}, {656, 0.15f}};
        // Later reflections, 1 ms apart, of pseudo-random sign and size, decaying by 60 dB in
        // 220 ms.
        std::uint32_t state = 12345;
        for (std::size_t at = 160; at < 220 * sampleRate / 1000; at += 16) {
            state = state * 1664525u + 1013904223u;
            const float random = static_cast<float>(state >> 8) / 16777216.0f * 2 - 1;
            const double seconds = static_cast<double>(at) / sampleRate;
            taps.push_back(
                {at, 0.35f * random * static_cast<float>(std::exp(-seconds * 6.9 / 0.22))});
        }
        std::vector<float> out(signal.size(), 0.0f);
        for (const Tap& tap : taps) {
            for (std::size_t i = tap.at; i < signal.size(); ++i)
                out[i] += tap.gain * signal[i - tap.at];
        }
        return out;
    }

    std::vector<float> farEnd_;
    std::vector<float> roomEcho_;
    std::vector<float> nearVoice_;
    std::size_t nearVoiceEnd_ = 0;
};

}  // namespace TembraApp::Testing
