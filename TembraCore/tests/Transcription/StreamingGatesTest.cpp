#include "TembraCore/Transcription/StreamingGates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TembraCore/Transcription/SegmentEvidence.h"
#include "TembraCore/Transcription/StreamingBufferFrame.h"
#include "TembraCore/Transcription/WordPrefixCommit.h"
#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace streaming_gates_test {

using namespace TembraCore;
using Decision = StreamingSilenceGate::Decision;
using Verdict = StreamingSpeechGate::Verdict;

TEST(StreamingSilenceGate, DecisionAroundTheFloor) {
    struct Case {
        std::optional<double> loudest;
        bool pending;
        Decision expected;
    };
    for (const Case& c :
         {Case{-50.0, false, Decision::decode}, Case{-50.1, false, Decision::skipAndAdvance},
          Case{-80, true, Decision::decode}, Case{std::nullopt, false, Decision::decode},
          Case{-INFINITY, false, Decision::skipAndAdvance}}) {
        EXPECT_EQ(StreamingSilenceGate::decide(c.loudest, c.pending), c.expected)
            << c.loudest.value_or(99) << " pending " << c.pending;
    }
}

TEST(StreamingSilenceGate, SkipTargetAndDecodeEnd) {
    EXPECT_DOUBLE_EQ(StreamingSilenceGate::skipTargetSeconds(std::nullopt, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(StreamingSilenceGate::skipTargetSeconds(0.5, 4.0), -0.5);
    EXPECT_DOUBLE_EQ(StreamingSilenceGate::decodeEndSeconds(2.0, 5.0), 3.5);
    EXPECT_DOUBLE_EQ(StreamingSilenceGate::decodeEndSeconds(4.0, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(StreamingSilenceGate::decodeEndSeconds(std::nullopt, 5.0), 5.0);
}

TEST(StreamingSpeechGate, VerdictsAndDiscardHorizon) {
    EXPECT_EQ(StreamingSpeechGate::verdict(0.6, 0.6), Verdict::noSpeech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.59, 0.6), Verdict::speech);
    EXPECT_EQ(StreamingSpeechGate::verdict(std::nullopt, 0.6), Verdict::speech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.9, 3, -0.8, 0.6), Verdict::speech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.9, 2, -0.8, 0.6), Verdict::noSpeech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.9, 3, -1.2, 0.6), Verdict::noSpeech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.9, 3, std::nullopt, 0.6), Verdict::noSpeech);
    EXPECT_EQ(StreamingSpeechGate::verdict(0.3, 0, std::nullopt, 0.6), Verdict::speech);
    EXPECT_DOUBLE_EQ(StreamingSpeechGate::discardHorizonSeconds(10, 3, 4), 7);
    EXPECT_DOUBLE_EQ(StreamingSpeechGate::discardHorizonSeconds(10, 3, 8), 8);
}

// The provider's loop before a hop's decode, as the streaming provider runs it.
struct HopLoop {
    StreamingBufferFrame frame{16000};
    WordPrefixCommit commit;

    std::vector<float> samplesAfter(double sessionSeconds) const {
        const auto& samples = frame.samples();
        const auto offset = std::clamp<std::int64_t>(
            std::llround((sessionSeconds - frame.bufferOriginSessionSeconds()) * 16000), 0,
            static_cast<std::int64_t>(samples.size()));
        return {samples.begin() + offset, samples.end()};
    }

    // Returns the decision and, on decode, the session time where the decode window ends.
    std::pair<Decision, double> gate() {
        const double origin = frame.bufferOriginSessionSeconds();
        const auto scanned = samplesAfter(commit.commitSeconds());
        const double scannedFrom = origin + frame.durationSeconds() - scanned.size() / 16000.0;
        const auto first = SegmentAudibility::firstAudibleStart(
            scanned, 16000, StreamingSilenceGate::analysisWindowSeconds);
        const double target =
            scannedFrom + StreamingSilenceGate::skipTargetSeconds(first, scanned.size() / 16000.0);
        if (commit.commitSeconds() < target)
            commit.advanceOverSilence(target);
        const auto remaining = samplesAfter(commit.commitSeconds());
        const auto loudest = SegmentAudibility::loudestWindowLevel(
            remaining, 16000, StreamingSilenceGate::analysisWindowSeconds);
        const Decision decision = StreamingSilenceGate::decide(loudest, commit.hasPendingWords());
        const double remainingFrom = origin + frame.durationSeconds() - remaining.size() / 16000.0;
        const double end =
            remainingFrom + StreamingSilenceGate::decodeEndSeconds(
                                SegmentAudibility::lastAudibleEnd(
                                    remaining, 16000, StreamingSilenceGate::analysisWindowSeconds),
                                remaining.size() / 16000.0);
        return {decision, end};
    }
};

// Speech clips with silences (quiet noise, about -80 dBFS) laid between them by the test, fed in
// 100 ms chunks and gated every 1.5 s. A decoded hop commits what it decoded, as the decoder's
// agreed words would.
TEST(StreamingSilenceGate, RealSpeechIsNeverSkippedAndSilenceIsSteppedOver) {
    using TranscriptionTesting::readSpeech;
    using TranscriptionTesting::speechFixtures;
    struct Piece {
        std::string clip;  // empty: silence
        double silenceSeconds = 0;
    };
    const std::vector<Piece> script = {
        {"", 4.2}, {"jfk.wav"},
        {"", 6.0}, {"librivox/sense_and_sensibility_01_austen_64kb-0880.wav"},
        {"", 2.7}, {"speakers/forig.wav"},
        {"", 9.1},
    };
    std::vector<float> stream;
    std::vector<std::pair<double, double>> audible;  // session seconds of each clip's audible part
    std::uint32_t noise = 12345;
    for (const Piece& piece : script) {
        if (piece.clip.empty()) {
            for (int i = 0; i < static_cast<int>(piece.silenceSeconds * 16000); ++i) {
                noise = noise * 1664525u + 1013904223u;
                stream.push_back((static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 2e-4f);
            }
            continue;
        }
        const auto clip = readSpeech(speechFixtures / piece.clip);
        const double at = stream.size() / 16000.0;
        const auto first = SegmentAudibility::firstAudibleStart(clip, 16000, 0.5);
        const auto last = SegmentAudibility::lastAudibleEnd(clip, 16000, 0.5);
        ASSERT_TRUE(first && last) << piece.clip;
        audible.emplace_back(at + *first, at + *last);
        stream.insert(stream.end(), clip.begin(), clip.end());
    }

    HopLoop loop;
    const std::size_t chunk = 1600;
    const std::size_t hop = 24000;
    std::size_t sinceHop = 0;
    int skipped = 0;
    int decoded = 0;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t count = std::min(chunk, stream.size() - at);
        loop.frame.append({stream.begin() + at, stream.begin() + at + count},
                          static_cast<std::int64_t>(std::llround(at / 16.0)));
        sinceHop += count;
        if (sinceHop < hop)
            continue;
        sinceHop = 0;
        const double hopEnd = (at + count) / 16000.0;
        const double hopStart = hopEnd - hop / 16000.0;
        bool holdsSpeech = false;
        bool allSilent = true;
        for (auto [from, to] : audible) {
            const double overlap = std::min(to, hopEnd) - std::max(from, hopStart);
            holdsSpeech = holdsSpeech || overlap >= 0.25;
            allSilent = allSilent && overlap <= 0;
        }
        const auto [decision, decodeEnd] = loop.gate();
        if (holdsSpeech) {
            EXPECT_EQ(decision, Decision::decode)
                << "hop ending at " << hopEnd << " s holds speech";
        }
        if (allSilent && loop.commit.commitSeconds() >= hopStart) {
            EXPECT_EQ(decision, Decision::skipAndAdvance) << "hop ending at " << hopEnd << " s";
        }
        if (decision == Decision::skipAndAdvance) {
            ++skipped;
            EXPECT_GE(loop.commit.commitSeconds(), hopEnd - StreamingSilenceGate::leadInSeconds -
                                                       WordPrefixCommit::silenceStepSeconds)
                << "the horizon steps over the silence, keeping only the lead-in";
        } else {
            ++decoded;
            EXPECT_LE(decodeEnd, hopEnd + 1e-9);
            loop.commit.commitThrough(decodeEnd);
        }
        loop.frame.trim(loop.frame.relativeSeconds(loop.commit.decodeSeconds()));
    }
    EXPECT_GE(skipped, 8);
    EXPECT_GE(decoded, 8);
}

}  // namespace streaming_gates_test
