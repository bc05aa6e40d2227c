#include "TembraCore/Transcription/DiarizationWindowBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <unordered_map>

#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace diarization_window_buffer_test {

using namespace TembraCore;
using Window = DiarizationWindowBuffer::Window;

TEST(DiarizationTuning, DefaultsDerivedValuesAndValidity) {
    const DiarizationTuning standard = DiarizationTuning::standard();
    EXPECT_EQ(standard, DiarizationTuning());
    EXPECT_EQ(static_cast<double>(standard.assignMaxDistance), 0.7599999904632568);
    EXPECT_EQ(static_cast<double>(standard.updateMaxDistance), 0.5600000023841858);
    EXPECT_EQ(standard.analysisWindowSamples(), 160000);
    EXPECT_EQ(standard.minSegmentSamples(), 16000);
    EXPECT_TRUE(standard.isValid());
    auto with = [](auto change) {
        DiarizationTuning tuning;
        change(tuning);
        return tuning;
    };
    EXPECT_EQ(with([](auto& t) { t.minSegmentSeconds = 0.5f; }).minSegmentSamples(), 8000);
    EXPECT_FALSE(with([](auto& t) { t.updateMaxDistance = 0.8f; }).isValid());
    EXPECT_FALSE(with([](auto& t) { t.assignMaxDistance = 2.5f; }).isValid());
    EXPECT_FALSE(with([](auto& t) { t.minSegmentSeconds = NAN; }).isValid());
    EXPECT_FALSE(with([](auto& t) { t.analysisWindowSeconds = 0; }).isValid());
    EXPECT_TRUE(with([](auto& t) { t.minActiveFrames = 0; }).isValid());
}

TEST(DiarizationWindowBuffer, WindowCutsAt159999And160000Samples) {
    DiarizationWindowBuffer buffer(160000, 16000);
    EXPECT_TRUE(buffer.append(std::vector<float>(159999, 0.1f), 5000).empty());
    EXPECT_EQ(buffer.bufferStartMs(), 5000);
    const auto windows = buffer.append({0.2f}, 5000 + 9999);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].startMs, 5000);
    EXPECT_EQ(windows[0].samples.size(), 160000u);
    EXPECT_EQ(windows[0].samples.back(), 0.2f);
    EXPECT_TRUE(buffer.buffer().empty());
    EXPECT_EQ(buffer.bufferStartMs(), std::nullopt);
    EXPECT_TRUE(buffer.append({}, 1).empty());
    EXPECT_EQ(buffer.bufferStartMs(), std::nullopt);
}

TEST(DiarizationWindowBuffer, StartsAdvanceByTheTruncatedWindowLength) {
    DiarizationWindowBuffer buffer(160000, 16000);
    const auto windows = buffer.append(std::vector<float>(400000, 0.1f), 5000);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].startMs, 5000);
    EXPECT_EQ(windows[1].startMs, 15000);
    EXPECT_EQ(buffer.buffer().size(), 80000u);
    EXPECT_EQ(buffer.bufferStartMs(), 25000);

    DiarizationWindowBuffer small(1000, 16000);
    const auto cut = small.append(std::vector<float>(2500, 0.1f), 0);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].startMs, 62) << "1000 samples at 16 kHz are 62 ms, truncated";
}

TEST(DiarizationWindowBuffer, DrainKeepsAPartialWindowOfTheMinimum) {
    for (auto [buffered, expectWindow] : {std::pair{15999, false}, std::pair{16000, true}}) {
        DiarizationWindowBuffer buffer(160000, 16000);
        buffer.append(std::vector<float>(buffered, 0.1f), 700);
        const auto window = buffer.drain(16000);
        EXPECT_EQ(window.has_value(), expectWindow) << buffered;
        if (window) {
            EXPECT_EQ(*window, (Window{std::vector<float>(16000, 0.1f), 700}));
        }
        EXPECT_TRUE(buffer.buffer().empty());
        EXPECT_EQ(buffer.bufferStartMs(), std::nullopt);
    }
}

TEST(DiarizationWindowBuffer, GapsAreMeasuredAgainstTheBufferedAudio) {
    struct Case {
        std::int64_t secondChunkMs;  // the first chunk holds 1 s from 0
        std::size_t bufferedAfter;
        std::int64_t startAfter;
        std::vector<std::size_t> windowSizes;  // every window starts at 0
    };
    for (const Case& c : {
             Case{1250, 32000, 0, {}},            // within the tolerance: continues the buffer
             Case{900, 32000, 0, {}},             // an overlap is taken as continuous
             Case{1251, 36016, 0, {}},            // 251 ms of silence inserted
             Case{9999, 15984, 10000, {160000}},  // just under a window: still filled
             Case{11000, 16000, 11000, {16000}},  // the buffered second closes as a partial window
         }) {
        DiarizationWindowBuffer buffer(160000, 16000);
        buffer.append(std::vector<float>(16000, 0.3f), 0);
        const auto windows = buffer.append(std::vector<float>(16000, 0.4f), c.secondChunkMs);
        std::vector<std::size_t> sizes;
        for (const Window& window : windows) {
            sizes.push_back(window.samples.size());
            EXPECT_EQ(window.startMs, 0);
        }
        EXPECT_EQ(sizes, c.windowSizes) << c.secondChunkMs;
        EXPECT_EQ(buffer.buffer().size(), c.bufferedAfter) << c.secondChunkMs;
        EXPECT_EQ(buffer.bufferStartMs(), c.startAfter) << c.secondChunkMs;
    }
    DiarizationWindowBuffer shortPartial(160000, 16000);
    shortPartial.append(std::vector<float>(15999, 0.3f), 0);
    EXPECT_TRUE(shortPartial.append({0.5f}, 20000).empty()) << "below the drain's minimum";
    EXPECT_EQ(shortPartial.bufferStartMs(), 20000);
}

TEST(DiarizationTurnAligner, DominantAndLatestWithTies) {
    const std::vector<DiarizedTurn> turns = {{"2", 0, 4000}, {"1", 2000, 6000}};
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(1000, 5000, turns), "2");
    EXPECT_EQ(DiarizationTurnAligner::latestSubSpeakerId(1000, 5000, turns), "1");
    const std::vector<DiarizedTurn> same = {{"b", 100, 900}, {"a", 100, 900}, {"a", 100, 900}};
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(0, 1000, same), "a");
    EXPECT_EQ(DiarizationTurnAligner::latestSubSpeakerId(0, 1000, same), "a");
    const std::vector<DiarizedTurn> touching = {{"x", 0, 1000}};
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(1000, 2000, touching), std::nullopt);
    EXPECT_EQ(DiarizationTurnAligner::latestSubSpeakerId(1000, 2000, touching), std::nullopt);
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(0, 1, {}), std::nullopt);
    const std::vector<DiarizedTurn> longerEarlier = {{"long", 0, 3000}, {"late", 2500, 3500}};
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(0, 4000, longerEarlier), "long");
    EXPECT_EQ(DiarizationTurnAligner::latestSubSpeakerId(0, 4000, longerEarlier), "late");
}

// Stands in for the diarizer: recognises which recording each 100 ms block of a window came from
// by looking its sample triples up in the recordings themselves, and reports runs of blocks as
// turns on the window's timeline.
class FixtureVoices {
  public:
    void add(const std::string& label, const std::vector<float>& samples) {
        for (std::size_t i = 0; i + 2 < samples.size(); ++i) {
            if (const auto key = keyAt(samples, i))
                owners_[*key] = label;
        }
    }

    std::vector<DiarizedTurn> turns(const Window& window) const {
        std::vector<DiarizedTurn> turns;
        for (std::size_t block = 0; block * 1600 < window.samples.size(); ++block) {
            std::map<std::string, int> votes;
            const std::size_t end = std::min(window.samples.size(), (block + 1) * 1600);
            for (std::size_t i = block * 1600; i + 2 < end; ++i) {
                const auto key = keyAt(window.samples, i);
                const auto owner = key ? owners_.find(*key) : owners_.end();
                if (owner != owners_.end())
                    ++votes[owner->second];
            }
            const auto best = std::max_element(
                votes.begin(), votes.end(), [](auto& a, auto& b) { return a.second < b.second; });
            if (best == votes.end() || best->second < 200)
                continue;
            const std::int64_t start = window.startMs + static_cast<std::int64_t>(block) * 100;
            if (!turns.empty() && turns.back().subSpeakerId == best->first &&
                turns.back().endMs == start)
                turns.back().endMs = start + 100;
            else
                turns.push_back({best->first, start, start + 100});
        }
        return turns;
    }

  private:
    static std::optional<std::uint64_t> keyAt(const std::vector<float>& samples, std::size_t i) {
        std::uint64_t key = 0;
        bool loud = false;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto value = static_cast<std::int16_t>(std::lround(samples[i + k] * 32768.0f));
            loud = loud || std::abs(value) > 200;
            key = (key << 16) | static_cast<std::uint16_t>(value);
        }
        return loud ? std::optional(key) : std::nullopt;
    }
    std::unordered_map<std::uint64_t, std::string> owners_;
};

// The system leg drops 0.7 s of frames between two talkers and later 12.5 s; 20 ms chunks carry
// their real capture times.
TEST(DiarizationWindowBuffer, WindowsAfterDroppedFramesKeepTheRealTimesOfTheirVoices) {
    using TranscriptionTesting::readSpeech;
    using TranscriptionTesting::speechFixtures;
    const auto first = readSpeech(speechFixtures / "speakers/vk5qi.wav");
    const std::vector<float> a(first.begin(), first.begin() + 6 * 16000);
    const auto b = readSpeech(speechFixtures / "speakers/hts2a.wav");
    const auto c = readSpeech(speechFixtures / "speakers/morig.wav");
    const auto d = readSpeech(speechFixtures / "speakers/forig.wav");
    FixtureVoices voices;
    voices.add("A", a);
    voices.add("B", b);
    voices.add("C", c);
    voices.add("D", d);

    struct Leg {
        const std::vector<float>* samples;
        std::int64_t startMs;
    };
    const std::vector<float> silence(800 * 16, 0.0f);
    const std::vector<Leg> legs = {{&a, 0}, {&b, 6700}, {&silence, 9700}, {&c, 23000}, {&d, 25000}};

    DiarizationWindowBuffer buffer(DiarizationTuning::standard().analysisWindowSamples(), 16000);
    std::vector<Window> windows;
    for (const Leg& leg : legs) {
        for (std::size_t at = 0; at < leg.samples->size(); at += 320) {
            const std::size_t end = std::min(leg.samples->size(), at + 320);
            auto cut = buffer.append({leg.samples->begin() + at, leg.samples->begin() + end},
                                     leg.startMs + static_cast<std::int64_t>(at / 16));
            windows.insert(windows.end(), cut.begin(), cut.end());
        }
    }
    if (auto last = buffer.drain(DiarizationTuning::standard().minSegmentSamples()))
        windows.push_back(std::move(*last));

    std::vector<std::int64_t> starts;
    std::vector<DiarizedTurn> turns;
    for (const Window& window : windows) {
        starts.push_back(window.startMs);
        const auto found = voices.turns(window);
        turns.insert(turns.end(), found.begin(), found.end());
    }
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 23000}));
    EXPECT_EQ(buffer.filledGapCount(), 1);
    EXPECT_EQ(buffer.restartedGapCount(), 1);

    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(1000, 5000, turns), "A");
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(7000, 9500, turns), "B")
        << "the range after the short gap";
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(23200, 24800, turns), "C")
        << "the range after the long gap";
    EXPECT_EQ(DiarizationTurnAligner::latestSubSpeakerId(24000, 26500, turns), "D");
    EXPECT_EQ(DiarizationTurnAligner::dominantSubSpeakerId(11000, 22000, turns), std::nullopt);
}

}  // namespace diarization_window_buffer_test
