#include "TembraApp/LiveMeeting/FeedInterimBridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace TembraApp::feed_interim_bridge_test {

using TembraCore::Speaker;
using TembraCore::TranscriptWord;

TranscriptWord word(std::string text, double start, double end) {
    TranscriptWord result;
    result.text = std::move(text);
    result.startSeconds = start;
    result.endSeconds = end;
    return result;
}

// Answers a fixed voice and records the ranges it was asked about.
class FixedResolver final : public TembraCore::SubSpeakerResolving {
  public:
    explicit FixedResolver(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    Async::Task<std::optional<std::string>> resolve(std::int64_t, std::int64_t) override {
        co_return std::nullopt;
    }
    Async::Task<std::optional<std::string>> resolveLatest(std::int64_t startMs,
                                                          std::int64_t endMs) override {
        asked.emplace_back(startMs, endMs);
        co_return answer_;
    }
    Async::Task<TembraCore::SubSpeakerCoverageReach> coverageReach() override {
        co_return TembraCore::SubSpeakerCoverageReach{};
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;

  private:
    std::optional<std::string> answer_;
};

TembraDesignSystem::InterimLine lineOf(TembraCore::InterimHypothesis hypothesis, Speaker speaker,
                                       std::shared_ptr<TembraCore::SubSpeakerResolving> resolver) {
    return Async::blockOn([&] {
        return FeedInterimBridge::line({std::move(hypothesis), speaker}, resolver);
    });
}

TEST(FeedInterimBridge, TextEdgeAndTheFarEndsVoice) {
    const auto voice = std::make_shared<FixedResolver>("S3");
    TembraCore::InterimHypothesis both;
    both.stable = {word("we", 1.2005, 1.4), word("agreed", 1.4, 1.9)};
    both.volatileWords = {word("on", 1.9, 2.0), word("friday", 2.0, 2.4567)};
    const auto far = lineOf(both, Speaker::system, voice);
    EXPECT_EQ(far.stableText, "we agreed");
    EXPECT_EQ(far.volatileText, "on friday");
    EXPECT_EQ(far.text, "we agreed on friday");
    EXPECT_EQ(far.edgeMs, 2456);
    EXPECT_EQ(far.subSpeakerId, "S3");
    EXPECT_FALSE(far.subSpeakerPending);
    EXPECT_EQ(voice->asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1200, 2456}}));

    // The microphone never carries a voice and is never pending.
    const auto mic = lineOf(both, Speaker::mic, voice);
    EXPECT_FALSE(mic.subSpeakerId);
    EXPECT_FALSE(mic.subSpeakerPending);
    EXPECT_EQ(voice->asked.size(), 1u);

    TembraCore::InterimHypothesis stableOnly;
    stableOnly.stable = {word("done", 3.0, 3.5)};
    const auto settled = lineOf(stableOnly, Speaker::system, nullptr);
    EXPECT_EQ(settled.text, "done");
    EXPECT_TRUE(settled.volatileText.empty());
    EXPECT_EQ(settled.edgeMs, 3500);
    EXPECT_FALSE(settled.subSpeakerPending);

    // No words: nothing asked, an empty pending line at edge 0.
    const auto empty = lineOf({}, Speaker::system, voice);
    EXPECT_TRUE(empty.text.empty());
    EXPECT_EQ(empty.edgeMs, 0);
    EXPECT_TRUE(empty.subSpeakerPending);
    EXPECT_EQ(voice->asked.size(), 1u);
}

}  // namespace TembraApp::feed_interim_bridge_test
