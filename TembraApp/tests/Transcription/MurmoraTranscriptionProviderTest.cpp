#include "TembraApp/Transcription/MurmoraTranscriptionProvider.h"

#include <gtest/gtest.h>

#include "TembraApp/tests/Transcription/ProviderTestRig.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp {
namespace murmora_provider_test {

using TembraCore::ThermalState;
using WhisperTesting::HearingDecoder;
using WhisperTesting::occurrences;
using WhisperTesting::ProviderRig;
using WhisperTesting::segmentsOf;

std::vector<float> loudSpeech(double seconds) {
    std::vector<float> samples;
    const std::vector<float> jfk = WhisperTesting::speech("jfk.wav", -12);
    while (samples.size() < static_cast<std::size_t>(seconds * 16000))
        samples.insert(samples.end(), jfk.begin(), jfk.end());
    samples.resize(static_cast<std::size_t>(seconds * 16000));
    return samples;
}

std::size_t hopCount(const std::string& log) {
    return occurrences(log, "streaming hop mic bufferSec=") +
           occurrences(log, "streaming hop skip mic ");
}

TEST(MurmoraTranscriptionProviderTest, HopLengthFollowsTheThermalState) {
    struct Case {
        ThermalState state;
        std::size_t hops;  // over 12.5 s of speech
    };
    const Case cases[] = {{ThermalState::nominal, 8},
                          {ThermalState::fair, 8},
                          {ThermalState::serious, 4},
                          {ThermalState::critical, 1}};
    const std::vector<float> speech = loudSpeech(12.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TembraCore::Testing::LogCapture log;
        ProviderRig rig(StreamingMode::streaming(StreamingConfig()));
        rig.provider->setThermalState(c.state);
        rig.feed(speech);
        const std::string text = log.text();
        EXPECT_EQ(hopCount(text), c.hops);
        EXPECT_EQ(rig.engine.decoder->overlaps.load(), 0);
        rig.stop();
    }
}

TEST(MurmoraTranscriptionProviderTest, HeardWordsBecomeSegmentsAndStopKeepsTheLastSecond) {
    TembraCore::Testing::LogCapture log;
    ProviderRig rig(StreamingMode::streaming(StreamingConfig()));
    std::vector<float> audio = loudSpeech(6.5);
    rig.feed(audio);
    const auto events = rig.stop();
    const auto segments = segmentsOf(events);
    ASSERT_FALSE(segments.empty());
    for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_LE(segments[i - 1].startOffsetMs, segments[i].startOffsetMs);
    for (const auto& segment : segments) {
        EXPECT_EQ(segment.startWall, 1'700'000'000'000 + segment.startOffsetMs);
        EXPECT_EQ(segment.speaker, TembraCore::Speaker::mic);
        EXPECT_TRUE(segment.isFinal);
        EXPECT_NEAR(segment.confidence, 0.8, 1e-6);  // the decode's mean log-probability, -0.2
    }
    // 6.5 s hops at 1.5 s leave 0.5 s unheard at the stop: the stop's own hop hears the last
    // whole second, so a segment reaches into it.
    EXPECT_GE(segments.back().endOffsetMs, 5000);
    const auto* last = std::get_if<TembraCore::ProviderEvent::Progress>(&events.back().payload);
    ASSERT_TRUE(last);
    EXPECT_GE(last->wallMs, 1'700'000'000'000 + segments.back().endOffsetMs);
    EXPECT_EQ(hopCount(log.text()), 5u);

    // A second stop yields nothing, and a flush after the stop answers nothing.
    Async::blockOn([provider = rig.provider] { return provider->stop(); });
    Async::blockOn([provider = rig.provider] { return provider->flush(); });
    EXPECT_TRUE(WhisperTesting::drain(rig.provider->errors()).empty());
}

TEST(MurmoraTranscriptionProviderTest, FlushHearsTheAudioSinceTheLastHopThenAnswers) {
    TembraCore::Testing::LogCapture log;
    ProviderRig rig(StreamingMode::streaming(StreamingConfig()));
    rig.feed(loudSpeech(2.6));
    Async::blockOn([provider = rig.provider] { return provider->flush(); });
    rig.frames.finish();
    const auto events = WhisperTesting::drain(rig.events);
    ASSERT_GE(events.size(), 2u);
    auto flushed = std::find(events.begin(), events.end(), TembraCore::ProviderEvent::flushed());
    ASSERT_NE(flushed, events.end());
    ASSERT_NE(flushed, events.begin());
    EXPECT_TRUE(
        std::holds_alternative<TembraCore::ProviderEvent::Progress>(std::prev(flushed)->payload));
    const auto before = segmentsOf({events.begin(), flushed});
    ASSERT_FALSE(before.empty());
    EXPECT_GE(before.back().endOffsetMs, 1900);
    const std::string text = log.text();
    EXPECT_NE(text.find("streaming flush mic rows="), std::string::npos);
    EXPECT_EQ(hopCount(text), 2u);
    // The frames ending before stop() is reported once.
    EXPECT_EQ(WhisperTesting::drain(rig.provider->errors()),
              std::vector<TembraCore::TranscriptionProviderError>{
                  TembraCore::TranscriptionProviderError::streamEndedUnexpectedly});
}

TEST(MurmoraTranscriptionProviderTest, LoopingAndSilentHopsAreRejected) {
    {
        TembraCore::Testing::LogCapture log;
        ProviderRig rig(StreamingMode::streaming(StreamingConfig()));
        rig.engine.decoder->script = HearingDecoder::Script::loop;
        rig.feed(loudSpeech(3));
        const auto segments = segmentsOf(rig.stop());
        EXPECT_GT(rig.engine.decoder->forcedEnds.load(), 0);
        EXPECT_EQ(occurrences(log.text(),
                              "streaming hop loop mic period=1 repeats=6 droppedSegs=6 keptSegs=1"),
                  2u);
        for (const auto& segment : segments)
            EXPECT_EQ(segment.text.find("three"), std::string::npos) << segment.text;
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(segments.front().text, "two");
    }
    {
        TembraCore::Testing::LogCapture log;
        ProviderRig rig(StreamingMode::streaming(StreamingConfig()));
        rig.engine.decoder->script = HearingDecoder::Script::silence;
        rig.feed(loudSpeech(3));
        EXPECT_TRUE(segmentsOf(rig.stop()).empty());
        EXPECT_EQ(occurrences(log.text(), "streaming hop no-speech mic "), 2u);
        EXPECT_NE(log.text().find("noSpeech=0.98 nsStep=0"), std::string::npos);
    }
}

TEST(MurmoraTranscriptionProviderTest, RandomWeightDecoderRunsToTheEnd) {
    TembraCore::Testing::LogCapture log;
    ProviderRig rig(StreamingMode::streaming(StreamingConfig()), true);
    rig.feed(loudSpeech(4.6));
    rig.stop();
    // Random weights babble, mostly in loops the guard cuts; every hop still ends.
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "streaming hop mic bufferSec=") +
                  occurrences(text, "streaming hop loop mic ") +
                  occurrences(text, "streaming hop no-speech mic "),
              4u);
    EXPECT_EQ(text.find("failed on mic"), std::string::npos);
}

TEST(MurmoraTranscriptionProviderTest, LegacyWindowsAreThirtySecondsAndTheTailIsDecodedAtStop) {
    TembraCore::Testing::LogCapture log;
    ProviderRig rig(StreamingMode::legacyWindow());
    Async::blockOn([provider = rig.provider] { return provider->flush(); });
    rig.feed(loudSpeech(31.5));
    const auto events = rig.stop();
    const auto segments = segmentsOf(events);
    const std::string text = log.text();
    EXPECT_NE(text.find("legacy flush mic samples=0"), std::string::npos);
    EXPECT_EQ(occurrences(text, "legacy window mic windowSec=30.00 "), 1u);
    EXPECT_EQ(occurrences(text, "legacy window mic windowSec=1.50 "), 1u);
    ASSERT_FALSE(segments.empty());
    EXPECT_GE(segments.back().startOffsetMs, 30000);
    EXPECT_EQ(events.front(), TembraCore::ProviderEvent::flushed());
    EXPECT_EQ(events[1], TembraCore::ProviderEvent::progress(1'700'000'000'000));
    EXPECT_FALSE(
        std::holds_alternative<TembraCore::ProviderEvent::Progress>(events.back().payload));
}

}  // namespace murmora_provider_test
}  // namespace TembraApp
