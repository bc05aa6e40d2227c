#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "TembraApp/tests/Support/WavReader.h"

namespace TembraApp::Testing {

// A meeting heard through loudspeakers: the far end (a recorded speaker) comes back into the
// microphone delayed and attenuated, and later a second, local speaker talks over it.
struct EchoScenario {
    static constexpr std::size_t sampleRate = 16000;
    static constexpr std::size_t frameLength = 160;

    std::vector<float> farEnd;
    // The local speaker alone, aligned with nearEnd (zero outside their stretch).
    std::vector<float> secondVoice;
    std::vector<float> nearEnd;
    std::size_t secondVoiceBegin = 0;
    std::size_t secondVoiceEnd = 0;

    std::size_t frameCount() const { return farEnd.size() / frameLength; }
};

inline std::string speechFixture(const std::string& name) {
    return std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/" + name;
}

inline EchoScenario makeEchoScenario(std::size_t echoDelayMs, float echoGain,
                                     double secondVoiceStartSeconds) {
    EchoScenario scenario;
    scenario.farEnd = readMonoWav(speechFixture("jfk.wav"));
    scenario.farEnd.resize(scenario.farEnd.size() / EchoScenario::frameLength *
                           EchoScenario::frameLength);
    const std::size_t length = scenario.farEnd.size();
    scenario.nearEnd.assign(length, 0.0f);
    scenario.secondVoice.assign(length, 0.0f);

    const std::size_t delay = echoDelayMs * EchoScenario::sampleRate / 1000;
    for (std::size_t i = delay; i < length; ++i) {
        scenario.nearEnd[i] = echoGain * scenario.farEnd[i - delay];
    }
    const auto voice = readMonoWav(speechFixture("speakers/big_dog.wav"));
    scenario.secondVoiceBegin =
        static_cast<std::size_t>(secondVoiceStartSeconds * EchoScenario::sampleRate);
    scenario.secondVoiceEnd = std::min(length, scenario.secondVoiceBegin + voice.size());
    for (std::size_t i = scenario.secondVoiceBegin; i < scenario.secondVoiceEnd; ++i) {
        scenario.secondVoice[i] = 0.5f * voice[i - scenario.secondVoiceBegin];
        scenario.nearEnd[i] += scenario.secondVoice[i];
    }
    return scenario;
}

}  // namespace TembraApp::Testing
