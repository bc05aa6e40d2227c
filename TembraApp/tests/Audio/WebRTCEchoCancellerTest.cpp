#include "TembraApp/Audio/WebRTCEchoCanceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraApp/tests/Support/EchoScenario.h"
#include "TembraCore/Audio/EchoCancellationStage.h"

namespace TembraApp {
namespace {

using TembraCore::EchoCancellerStats;
using Testing::EchoScenario;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::vector<float> ramp(std::size_t length) {
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        samples[i] = 0.001f * static_cast<float>(i);
    }
    return samples;
}

// NaN-aware: absent dB values compare equal to each other.
bool sameStats(const EchoCancellerStats& a, const EchoCancellerStats& b) {
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    return same(a.erleDB, b.erleDB) && same(a.erlDB, b.erlDB) && a.delayMs == b.delayMs;
}

TEST(WebRTCEchoCancellerStats, MapsTheBridgeReading) {
    struct Case {
        const char* name;
        AecBridgeStats reading;
        std::optional<EchoCancellerStats> expected;
    };
    const Case cases[] = {
        {"nothing", {nan, nan, -1}, std::nullopt},
        {"delay only", {nan, nan, 48}, EchoCancellerStats{nan, nan, 48}},
        {"decibels only", {21, 6, -1}, EchoCancellerStats{21, 6, -1}},
        {"everything", {21, 6, 48}, EchoCancellerStats{21, 6, 48}},
        {"infinite enhancement counts", {infinity, nan, -1}, EchoCancellerStats{infinity, nan, -1}},
        {"zero delay counts", {nan, nan, 0}, EchoCancellerStats{nan, nan, 0}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto stats = echoCancellerStats(testCase.reading);
        ASSERT_EQ(stats.has_value(), testCase.expected.has_value());
        if (stats) {
            EXPECT_TRUE(sameStats(*stats, *testCase.expected));
        }
    }
}

TEST(WebRTCEchoCanceller, FactoryGivesNoneWithoutAProcessor) {
    EXPECT_EQ(WebRTCEchoCanceller::adopting(nullptr), nullptr);
    const auto canceller = WebRTCEchoCanceller::create();
    ASSERT_NE(canceller, nullptr);
    EXPECT_FALSE(canceller->hasFailed());
    EXPECT_EQ(canceller->stats(), std::nullopt);
}

TEST(WebRTCEchoCanceller, LeavesTheCallersFramesAlone) {
    const auto canceller = WebRTCEchoCanceller::create();
    ASSERT_NE(canceller, nullptr);
    const auto far = ramp(160);
    auto shared = ramp(160);
    const auto before = shared;
    for (int i = 0; i < 20; ++i) {
        canceller->processRender(far);
        const auto cleaned = canceller->processCapture(shared);
        EXPECT_EQ(cleaned.size(), 160u);
    }
    EXPECT_EQ(far, ramp(160));
    EXPECT_EQ(shared, before);
    EXPECT_FALSE(canceller->hasFailed());
}

TEST(WebRTCEchoCanceller, RefusesFramesOfTheWrongLengthAndLogsTheFirstFailureOnly) {
    const auto canceller = WebRTCEchoCanceller::create();
    ASSERT_NE(canceller, nullptr);
    testing::internal::CaptureStderr();
    const auto shortFrame = ramp(100);
    const auto cleaned = canceller->processCapture(shortFrame);
    canceller->processRender(ramp(161));
    canceller->processCapture({});
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(cleaned, shortFrame);
    EXPECT_TRUE(canceller->hasFailed());
    const std::string line = "echo canceller: capture frame failed with status -8";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("render frame failed"), std::string::npos) << log;
}

double energy(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum;
}

// The canceller delays what it returns by a few milliseconds, so the best of the small lags.
double correlation(const std::vector<float>& signal, const std::vector<float>& reference,
                   std::size_t begin, std::size_t end) {
    double best = 0;
    for (std::size_t lag = 0; lag < 320; lag += 2) {
        double cross = 0;
        double signalEnergy = 0;
        for (std::size_t i = begin; i + lag < end; ++i) {
            cross += static_cast<double>(signal[i + lag]) * reference[i];
            signalEnergy += static_cast<double>(signal[i + lag]) * signal[i + lag];
        }
        best = std::max(best, cross / std::sqrt(signalEnergy * energy(reference, begin, end)));
    }
    return best;
}

double decibels(double ratio) {
    return 10 * std::log10(ratio);
}

// The far end comes back 60 ms late at a third of its level; from 7 s a local speaker talks over
// it. Both legs arrive in 40 ms chunks, one after the other, as the stage passes them on.
TEST(WebRTCEchoCanceller, CancelsTheEchoOfRealSpeechAndKeepsTheLocalSpeaker) {
    const auto scenario = Testing::makeEchoScenario(60, 0.3f, 7.0);
    const auto canceller = WebRTCEchoCanceller::create();
    ASSERT_NE(canceller, nullptr);
    TembraCore::EchoCancelling& port = *canceller;

    constexpr std::size_t frame = EchoScenario::frameLength;
    constexpr std::size_t framesPerChunk = 4;
    std::vector<float> output;
    std::optional<double> peakErle;
    for (std::size_t first = 0; first < scenario.frameCount(); first += framesPerChunk) {
        const std::size_t end = std::min(scenario.frameCount(), first + framesPerChunk);
        for (std::size_t index = first; index < end; ++index) {
            const auto begin = scenario.farEnd.begin() + static_cast<long>(index * frame);
            port.processRender(std::vector<float>(begin, begin + frame));
        }
        for (std::size_t index = first; index < end; ++index) {
            const auto begin = scenario.nearEnd.begin() + static_cast<long>(index * frame);
            const auto cleaned = port.processCapture(std::vector<float>(begin, begin + frame));
            output.insert(output.end(), cleaned.begin(), cleaned.end());
        }
        if (const auto stats = port.stats(); stats && !std::isnan(stats->erleDB)) {
            peakErle = std::max(peakErle.value_or(stats->erleDB), stats->erleDB);
        }
    }
    ASSERT_EQ(output.size(), scenario.nearEnd.size());
    EXPECT_FALSE(canceller->hasFailed());

    // Echo alone, once the filter has had 3 s to converge.
    const std::size_t echoBegin = 3 * EchoScenario::sampleRate;
    const std::size_t echoEnd = scenario.secondVoiceBegin;
    const double echoReductionDB =
        decibels(energy(scenario.nearEnd, echoBegin, echoEnd) / energy(output, echoBegin, echoEnd));
    EXPECT_GE(echoReductionDB, 10.0);

    // The local speaker over the far end: the output keeps a good part of the voice and sounds
    // more like it than the microphone did.
    const std::size_t voiceBegin = scenario.secondVoiceBegin;
    const std::size_t voiceEnd = scenario.secondVoiceEnd;
    const double voiceKeptDB = decibels(energy(output, voiceBegin, voiceEnd) /
                                        energy(scenario.secondVoice, voiceBegin, voiceEnd));
    EXPECT_GE(voiceKeptDB, -7.0);
    const double outputLikeVoice = correlation(output, scenario.secondVoice, voiceBegin, voiceEnd);
    const double microphoneLikeVoice =
        correlation(scenario.nearEnd, scenario.secondVoice, voiceBegin, voiceEnd);
    EXPECT_GE(outputLikeVoice, 0.75);
    EXPECT_GT(outputLikeVoice, microphoneLikeVoice + 0.05);

    ASSERT_TRUE(peakErle.has_value());
    EXPECT_GT(*peakErle, 10.0);
    const auto final = port.stats();
    ASSERT_TRUE(final.has_value());
    EXPECT_FALSE(std::isnan(final->erlDB));
    EXPECT_GE(final->delayMs, 0);

    RecordProperty("echoReductionDB", std::to_string(echoReductionDB));
    RecordProperty("voiceKeptDB", std::to_string(voiceKeptDB));
    RecordProperty("outputLikeVoice", std::to_string(outputLikeVoice));
    RecordProperty("microphoneLikeVoice", std::to_string(microphoneLikeVoice));
}

// The recording pipeline's stage with the library canceller: the merged capture stream (40 ms of
// far end, then 40 ms of microphone, in turn) comes out with the echo taken from the microphone.
TEST(WebRTCEchoCanceller, TheEchoStageCleansRealSpeechThroughIt) {
    using TembraCore::CapturedSamples;
    using TembraCore::CaptureSource;
    const auto scenario = Testing::makeEchoScenario(60, 0.3f, 7.0);
    const std::shared_ptr<WebRTCEchoCanceller> canceller = WebRTCEchoCanceller::create();
    ASSERT_NE(canceller, nullptr);
    const auto stage = TembraCore::EchoCancellationStage::make(canceller);

    constexpr std::size_t chunk = 4 * EchoScenario::frameLength;
    Async::Channel<CapturedSamples> input;
    for (std::size_t begin = 0; begin < scenario.nearEnd.size(); begin += chunk) {
        const std::size_t end = std::min(scenario.nearEnd.size(), begin + chunk);
        const auto hostTime = static_cast<std::uint64_t>(begin);
        input.yield(CapturedSamples{{scenario.farEnd.begin() + static_cast<long>(begin),
                                     scenario.farEnd.begin() + static_cast<long>(end)},
                                    hostTime,
                                    CaptureSource::system});
        input.yield(CapturedSamples{{scenario.nearEnd.begin() + static_cast<long>(begin),
                                     scenario.nearEnd.begin() + static_cast<long>(end)},
                                    hostTime,
                                    CaptureSource::mic});
    }
    input.finish();
    const auto output = Async::blockOn([stage, input] { return stage->process(input); });
    std::vector<float> cleaned;
    Async::blockOn([output, &cleaned]() -> Async::Task<void> {
        while (auto samples = co_await output.next()) {
            if (samples->source == CaptureSource::mic)
                cleaned.insert(cleaned.end(), samples->samples.begin(), samples->samples.end());
        }
    });
    const auto summary = Async::blockOn([stage] { return stage->finish(); });
    ASSERT_EQ(cleaned.size(), scenario.nearEnd.size());
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->cancellerFailed);
    EXPECT_GT(summary->peakErleDB.value_or(0), 10.0);

    const std::size_t echoBegin = 3 * EchoScenario::sampleRate;
    const std::size_t echoEnd = scenario.secondVoiceBegin;
    EXPECT_GE(decibels(energy(scenario.nearEnd, echoBegin, echoEnd) /
                       energy(cleaned, echoBegin, echoEnd)),
              10.0);
    const std::size_t voiceBegin = scenario.secondVoiceBegin;
    const std::size_t voiceEnd = scenario.secondVoiceEnd;
    EXPECT_GE(decibels(energy(cleaned, voiceBegin, voiceEnd) /
                       energy(scenario.secondVoice, voiceBegin, voiceEnd)),
              -7.0);
    EXPECT_GT(correlation(cleaned, scenario.secondVoice, voiceBegin, voiceEnd),
              correlation(scenario.nearEnd, scenario.secondVoice, voiceBegin, voiceEnd) + 0.05);
}

}  // namespace
}  // namespace TembraApp
