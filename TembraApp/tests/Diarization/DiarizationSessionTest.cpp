#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <future>
#include <mutex>

#include "Platform/Async/Spawn.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "TembraApp/Diarization/DiarizationSession.h"
#include "TembraApp/Diarization/DiarizerModelWarmer.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace diarization_session_test {

using namespace TembraApp;
namespace fs = std::filesystem;
namespace supervision = TembraCore::SessionSpeakerSupervision;

constexpr std::int64_t frames = 589;

// The segmentation double answers each window with the next scripted frame classes; the
// embedding double gives each local speaker's fixed talker vector in call order.
class ScriptedStage final : public ML::MLModel {
  public:
    ScriptedStage(std::string name, std::vector<std::int64_t> shape)
        : MLModel({}, {}), name_(std::move(name)), shape_(std::move(shape)) {}
    void push(std::vector<float> values) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(values));
    }
    std::unique_ptr<ML::MLFeatureProvider> prediction(
        const ML::MLFeatureProvider&, const ML::MLPredictionOptions&) const override {
        std::lock_guard lock(mutex_);
        if (script_.empty())
            throw std::runtime_error("no scripted output left");
        ML::MLMultiArray array(shape_, ML::MLMultiArrayDataType::float32);
        std::copy(script_.front().begin(), script_.front().end(), array.data<float>());
        script_.pop_front();
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set(name_, ML::MLFeatureValue::fromMultiArray(std::move(array)));
        return output;
    }

  private:
    std::string name_;
    std::vector<std::int64_t> shape_;
    mutable std::mutex mutex_;
    mutable std::deque<std::vector<float>> script_;
};

std::vector<float> classes(std::initializer_list<std::tuple<int, int, int>> spans) {
    std::vector<float> scores(frames * 7, 0.0f);
    std::vector<int> perFrame(frames, 0);
    for (const auto& [from, to, cls] : spans)
        std::fill(perFrame.begin() + from, perFrame.begin() + to, cls);
    for (std::size_t f = 0; f < perFrame.size(); ++f)
        scores[f * 7 + static_cast<std::size_t>(perFrame[f])] = 1.0f;
    return scores;
}

std::vector<float> talker(int index) {
    std::vector<float> v(256, 0.0f);
    v[static_cast<std::size_t>(index)] = 1.0f;
    return v;
}

struct ScriptedSession {
    std::shared_ptr<ScriptedStage> segmentation =
        std::make_shared<ScriptedStage>("segments", std::vector<std::int64_t>{1, frames, 7});
    std::shared_ptr<ScriptedStage> embedding =
        std::make_shared<ScriptedStage>("embedding", std::vector<std::int64_t>{1, 256});
    std::vector<std::int64_t> coverage;
    std::map<std::string, int> embeddingReports;
    std::shared_ptr<DiarizationSession> session;
    std::promise<void> firstCoverage;

    ScriptedSession() {
        auto diarizer = std::make_unique<Sonarith::DiarizerManager>();
        diarizer->speakerManager.speakerThreshold = 0.76f;
        diarizer->speakerManager.embeddingThreshold = 0.56f;
        diarizer->initialize({segmentation, embedding, 0});
        session = std::make_shared<DiarizationSession>(
            std::move(diarizer),
            [this](const std::string& id, const std::vector<float>&) { ++embeddingReports[id]; },
            [this](std::int64_t endMs) {
                coverage.push_back(endMs);
                if (coverage.size() == 1)
                    firstCoverage.set_value();
            });
    }

    // `seconds` of audio in one-second chunks from host time `startNs`, then the end of stream.
    void feed(int seconds, std::uint64_t startNs) {
        Async::Channel<TembraCore::CapturedSamples> channel;
        for (int s = 0; s < seconds; ++s) {
            TembraCore::CapturedSamples chunk;
            chunk.samples.assign(16000, 0.1f);
            chunk.hostTime = startNs + static_cast<std::uint64_t>(s) * 1000000000ull;
            chunk.source = TembraCore::CaptureSource::system;
            channel.yield(std::move(chunk));
        }
        channel.finish();
        auto target = session;
        Async::blockOn([target, channel] { return target->consume(channel); });
    }
};

TEST(DiarizationSession, WindowsOfTenSecondsGiveStableLabelsTurnsAndCoverage) {
    ScriptedSession run;
    // Window 1: A then B; window 2: B on local 0, A on local 1; the last 5 s: A alone.
    run.segmentation->push(classes({{0, 200, 1}, {250, 450, 2}}));
    run.embedding->push(talker(0));
    run.embedding->push(talker(1));
    run.segmentation->push(classes({{0, 150, 1}, {200, 500, 2}}));
    run.embedding->push(talker(1));
    run.embedding->push(talker(0));
    run.segmentation->push(classes({{0, 200, 1}}));
    run.embedding->push(talker(0));
    run.feed(25, 7'000'000'000ull);  // the recording starts 7 s into the host clock

    EXPECT_EQ(run.coverage, (std::vector<std::int64_t>{17000, 27000, 32000}));
    const auto turns = Async::blockOn([&] { return run.session->currentTurns(); });
    ASSERT_EQ(turns.size(), 5u);
    const std::vector<std::string> labels{"1", "2", "2", "1", "1"};
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i].subSpeakerId, labels[i]) << i;
    EXPECT_EQ(turns[0].startMs, 7000);
    EXPECT_EQ(turns[2].startMs, 17000);
    EXPECT_EQ(turns[4].startMs, 27000);
    const auto reach = Async::blockOn([&] { return run.session->coverageReach(); });
    EXPECT_EQ(reach, (TembraCore::SubSpeakerCoverageReach{3, 5}));
    const auto dominant = Async::blockOn([&] { return run.session->resolve(17100, 18000); });
    EXPECT_EQ(dominant, "2");

    const auto finalEmbeddings = Async::blockOn([&] { return run.session->finish(); });
    EXPECT_EQ(finalEmbeddings.size(), 2u);
    EXPECT_GE(run.embeddingReports["1"], 1);
    // Supervision after the end is refused.
    const auto late = Async::blockOn([&] {
        return run.session->applySupervision({supervision::MergeRequest{{"1", "2"}}});
    });
    EXPECT_EQ(late, supervision::Receipt::empty());
}

TEST(DiarizationSession, SupervisionSeedsAndMergesThenRelabelsTurns) {
    ScriptedSession run;
    run.segmentation->push(classes({{0, 200, 1}, {250, 450, 2}}));
    run.embedding->push(talker(0));
    run.embedding->push(talker(1));
    Async::Channel<TembraCore::CapturedSamples> channel;
    TembraCore::CapturedSamples chunk;
    chunk.samples.assign(160000, 0.1f);
    channel.yield(std::move(chunk));
    auto session = run.session;
    auto consuming = Async::spawn(Async::ThreadPool::shared(),
                                  [session, channel] { return session->consume(channel); });
    run.firstCoverage.get_future().wait();

    const auto receipt = Async::blockOn([&] {
        return session->applySupervision({supervision::Seed{"person-7", talker(9)},
                                          supervision::Seed{"bad", talker(3)},
                                          supervision::Seed{"short", std::vector<float>(255, 1.0f)},
                                          supervision::MergeRequest{{"2", "1", "unknown"}},
                                          supervision::MergeRequest{{"1", "missing"}}});
    });
    ASSERT_EQ(receipt.seeded, (std::vector<std::string>{"person-7", "bad"}));
    ASSERT_EQ(receipt.merged.size(), 1u);
    EXPECT_EQ(receipt.merged[0].survivor, "1");
    EXPECT_EQ(receipt.merged[0].absorbed, std::vector<std::string>{"2"});
    const auto turns = Async::blockOn([&] { return session->currentTurns(); });
    for (const auto& turn : turns)
        EXPECT_EQ(turn.subSpeakerId, "1");
    // A seeded, permanent voice survives a merge with an earlier, ordinary speaker.
    const auto permanent = Async::blockOn([&] {
        return session->applySupervision({supervision::MergeRequest{{"1", "person-7"}}});
    });
    ASSERT_EQ(permanent.merged.size(), 1u);
    EXPECT_EQ(permanent.merged[0].survivor, "person-7");
    channel.finish();
    consuming.get();
}

TEST(DiarizerModelWarmer, LoadsOnceGivesFreshSessionsAndNothingWithoutABundleFile) {
    const auto& fixture = Sonarith::Testing::DiarizerModelsFixture::shared();
    TembraCore::Testing::TemporaryFolder incomplete;
    fs::copy(fixture.resources(), incomplete.path() / "DiarizerModels",
             fs::copy_options::recursive);
    fs::remove(incomplete.path() / "DiarizerModels" /
               TembraCore::DiarizerModelFacts::requiredFiles().back());
    DiarizerModelWarmer missing(incomplete.path());
    // warm() runs on the main actor, which this thread drives.
    auto cold = Async::spawn(Async::ThreadPool::shared(), [&] { return missing.warm(); });
    Async::MainActor::executor().runUntil([&] { return cold.isFinished(); });
    EXPECT_FALSE(missing.isWarm());
    EXPECT_EQ(missing.loadAttempts(), 0);
    EXPECT_EQ(missing.makeSession({}, {}), nullptr);

    DiarizerModelWarmer warmer(fixture.resources().parent_path());
    EXPECT_EQ(warmer.makeSession({}, {}), nullptr);
    auto first = Async::spawn(Async::ThreadPool::shared(), [&] { return warmer.warm(); });
    auto second = Async::spawn(Async::ThreadPool::shared(), [&] { return warmer.warm(); });
    Async::MainActor::executor().runUntil(
        [&] { return first.isFinished() && second.isFinished(); });
    EXPECT_TRUE(warmer.isWarm());
    EXPECT_EQ(warmer.loadAttempts(), 1);

    const auto a = warmer.makeSession({}, {});
    const auto b = warmer.makeSession({}, {});
    ASSERT_TRUE(a && b);
    const auto seeded = Async::blockOn([&] {
        return a->applySupervision({supervision::Seed{"7", talker(1)}});
    });
    EXPECT_EQ(seeded.seeded, std::vector<std::string>{"7"});
    const auto otherReceipt = Async::blockOn([&] {
        return b->applySupervision({supervision::MergeRequest{{"7", "8"}}});
    });
    EXPECT_TRUE(otherReceipt.merged.empty());
}

}  // namespace diarization_session_test
