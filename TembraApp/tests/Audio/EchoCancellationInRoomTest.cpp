#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraApp/Audio/WebRTCEchoCanceller.h"
#include "TembraApp/tests/Support/RoomEchoScenario.h"
#include "TembraCore/Audio/EchoCancellationStage.h"

namespace TembraApp::EchoCancellationInRoomTest {

using TembraCore::CapturedSamples;
using TembraCore::CaptureSource;
using Testing::RoomEchoScenario;

constexpr std::uint64_t ticksPerSample = 1'000'000'000 / RoomEchoScenario::sampleRate;

const RoomEchoScenario& scenario() {
    static const RoomEchoScenario instance;
    return instance;
}

double energy(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return sum;
}

// Normalised correlation at the same instants: no lag is searched for, so the cleaned audio only
// lines up with the speaker when its time stamps say truly when it was heard.
double correlation(const std::vector<float>& a, const std::vector<float>& b, std::size_t begin,
                   std::size_t end) {
    double cross = 0;
    for (std::size_t i = begin; i < end; ++i)
        cross += static_cast<double>(a[i]) * b[i];
    return cross / std::sqrt(energy(a, begin, end) * energy(b, begin, end));
}

double decibels(double ratio) {
    return 10 * std::log10(ratio);
}

// The recording as the pipeline carries it: 40 ms chunks of the far end and of the microphone in
// turn, each stamped with the host time (nanoseconds) of its first sample, through the echo stage
// with the library canceller. Answers the cleaned microphone, each chunk put where its stamp says.
std::vector<float> cleanThroughTheStage(const std::vector<float>& far,
                                        const std::vector<float>& microphone) {
    const auto canceller = WebRTCEchoCanceller::create();
    EXPECT_NE(canceller, nullptr);
    const auto stage = TembraCore::EchoCancellationStage::make(canceller);
    constexpr std::size_t chunk = 4 * RoomEchoScenario::frameLength;
    Async::Channel<CapturedSamples> input;
    for (std::size_t begin = 0; begin < far.size(); begin += chunk) {
        const auto first = static_cast<long>(begin);
        const auto last = static_cast<long>(std::min(far.size(), begin + chunk));
        const std::uint64_t hostTime = begin * ticksPerSample;
        input.yield({{far.begin() + first, far.begin() + last}, hostTime, CaptureSource::system});
        input.yield({{microphone.begin() + first, microphone.begin() + last},
                     hostTime,
                     CaptureSource::mic});
    }
    input.finish();
    const auto output = Async::blockOn([stage, input] { return stage->process(input); });
    std::vector<float> cleaned(microphone.size(), 0.0f);
    Async::blockOn([output, &cleaned]() -> Async::Task<void> {
        while (auto samples = co_await output.next()) {
            if (samples->source != CaptureSource::mic)
                continue;
            const std::size_t at = (samples->hostTime + ticksPerSample / 2) / ticksPerSample;
            for (std::size_t i = 0; i < samples->samples.size() && at + i < cleaned.size(); ++i)
                cleaned[at + i] = samples->samples[i];
        }
    });
    const auto summary = Async::blockOn([stage] { return stage->finish(); });
    EXPECT_TRUE(summary && !summary->cancellerFailed);
    return cleaned;
}

// Echo paths from none to 400 ms (buffer sizes, USB and Bluetooth outputs), each loud (as loud as
// the speaker) and faint (14 dB below): the echo alone loses at least 20 dB, and a speaker talking
// over it comes out more like themselves than the raw microphone when the echo is loud, and hardly
// less so when it is faint.
TEST(EchoCancellationInARoom, CancelsEchoAtEveryDelayAndKeepsTheSpeaker) {
    const auto& room = scenario();
    const std::size_t voiceBegin = RoomEchoScenario::nearVoiceBegin;
    const std::size_t voiceEnd = room.nearVoiceEnd();
    for (std::size_t delayMs : {0u, 40u, 120u, 250u, 400u}) {
        for (const bool loud : {true, false}) {
            SCOPED_TRACE(testing::Message() << delayMs << " ms, " << (loud ? "loud" : "faint"));
            const auto microphone = room.microphone(delayMs, loud ? 0.5f : 0.1f);
            const auto cleaned = cleanThroughTheStage(room.farEnd(), microphone);

            const double reductionDB =
                decibels(energy(microphone, RoomEchoScenario::echoOnlyBegin, voiceBegin) /
                         energy(cleaned, RoomEchoScenario::echoOnlyBegin, voiceBegin));
            const double cleanedLikeVoice =
                correlation(cleaned, room.nearVoice(), voiceBegin, voiceEnd);
            const double microphoneLikeVoice =
                correlation(microphone, room.nearVoice(), voiceBegin, voiceEnd);
            EXPECT_GE(reductionDB, 20.0);
            if (loud) {
                EXPECT_GT(cleanedLikeVoice, microphoneLikeVoice);
            } else {
                EXPECT_GE(cleanedLikeVoice, microphoneLikeVoice - 0.05);
            }
            const std::string key = std::to_string(delayMs) + (loud ? "msLoud" : "msFaint");
            RecordProperty(key + "ReductionDB", std::to_string(reductionDB));
            RecordProperty(key + "CleanedLikeVoice", std::to_string(cleanedLikeVoice));
            RecordProperty(key + "MicrophoneLikeVoice", std::to_string(microphoneLikeVoice));
        }
    }
}

}  // namespace TembraApp::EchoCancellationInRoomTest
