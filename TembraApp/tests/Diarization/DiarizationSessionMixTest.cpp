#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "Sonarith/Audio/AudioSampleSource.h"
#include "Sonarith/Diarizer/DiarizationDER.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "TembraApp/Diarization/DiarizationSession.h"
#include "TembraApp/Diarization/DiarizerModelWarmer.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"
#include "TembraCore/tests/Voiceprints/VoiceprintTestSupport.h"

namespace diarization_session_mix_test {

using namespace TembraApp;
namespace supervision = TembraCore::SessionSpeakerSupervision;

constexpr std::int64_t sampleRate = 16000;
constexpr std::int64_t windowFrames = 589;
constexpr double frameStep = Sonarith::DiarizerManager::frameStepSeconds;
constexpr double windowSeconds = 10;
constexpr double mixSeconds = 30;
// The recording starts 3 s into the host clock (monotonic nanoseconds).
constexpr std::uint64_t hostStartNs = 3'000'000'000ull;
constexpr std::int64_t hostStartMs = 3000;

struct Turn {
    int talker;  // index into `talkerFiles`
    double start = 0;
    double end = 0;  // seconds on the recording's time line, set from the file's length
};

const std::vector<std::string> talkerFiles = {"hts1a.wav", "morig.wav", "big_dog.wav"};
const std::vector<std::string> talkerNames = {"A", "B", "C"};

// Three talkers with pauses, one turn over a window edge (A from 8.5 s to 11.5 s, so each side
// is longer than the diarizer's shortest kept segment of 1 s) and one overlap (C over the end of
// B at 5.6 s).
std::vector<Turn> plannedTurns() {
    return {{0, 0.5},  {1, 4.0},  {2, 5.6},  {0, 8.5}, {1, 13.0},
            {2, 16.5}, {0, 20.5}, {1, 24.5}, {2, 27.0}};
}

std::vector<float> talkerVector(int talker) {
    std::vector<float> v(256, 0.0f);
    v[static_cast<std::size_t>(talker) * 7] = 1.0f;
    return v;
}

// The mix and its known turns.
struct Mix {
    std::vector<float> samples;
    std::vector<Turn> turns;

    Mix() : samples(static_cast<std::size_t>(mixSeconds * sampleRate), 0.0f) {
        const std::string folder =
            std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/speech/speakers/";
        std::vector<std::vector<float>> clips;
        for (const auto& file : talkerFiles) {
            const auto source =
                Sonarith::MappedAudioSampleSource::fromFile(folder + file, sampleRate);
            std::vector<float> clip(static_cast<std::size_t>(source->sampleCount()));
            source->copySamples(clip.data(), 0, source->sampleCount());
            clips.push_back(std::move(clip));
        }
        for (Turn turn : plannedTurns()) {
            const auto& clip = clips[static_cast<std::size_t>(turn.talker)];
            const auto first = static_cast<std::size_t>(turn.start * sampleRate);
            for (std::size_t i = 0; i < clip.size() && first + i < samples.size(); ++i)
                samples[first + i] += clip[i];
            turn.end = turn.start + static_cast<double>(clip.size()) / sampleRate;
            turns.push_back(turn);
        }
    }

    std::vector<Sonarith::DERSpeakerSegment> reference() const {
        std::vector<Sonarith::DERSpeakerSegment> segments;
        for (const auto& turn : turns)
            segments.push_back(
                {talkerNames[static_cast<std::size_t>(turn.talker)], turn.start, turn.end});
        return segments;
    }

    std::vector<int> talkersAt(double seconds) const {
        std::vector<int> active;
        for (const auto& turn : turns) {
            if (turn.start <= seconds && seconds < turn.end)
                active.push_back(turn.talker);
        }
        return active;
    }
};

// Stand-ins for the two stages, scripted from the mix's known activity: the segmentation answers
// each window with the powerset class of the talkers active at each frame's centre (local slots in
// order of first appearance in the window); the embedding answers with the fixed vector of the
// talker whose frames the mask it is given covers most.
class MixStages {
  public:
    explicit MixStages(const Mix& mix) : mix_(mix) {}

    class Segmentation final : public ML::MLModel {
      public:
        explicit Segmentation(MixStages& owner) : MLModel({}, {}), owner_(owner) {}
        std::unique_ptr<ML::MLFeatureProvider> prediction(
            const ML::MLFeatureProvider&, const ML::MLPredictionOptions&) const override {
            return owner_.segment();
        }

      private:
        MixStages& owner_;
    };

    class Embedding final : public ML::MLModel {
      public:
        explicit Embedding(MixStages& owner) : MLModel({}, {}), owner_(owner) {}
        std::unique_ptr<ML::MLFeatureProvider> prediction(
            const ML::MLFeatureProvider& input, const ML::MLPredictionOptions&) const override {
            return owner_.embed(input);
        }

      private:
        MixStages& owner_;
    };

  private:
    std::unique_ptr<ML::MLFeatureProvider> segment() {
        std::lock_guard lock(mutex_);
        const double windowStart = windowSeconds * static_cast<double>(slotFrames_.size());
        std::vector<int> slotTalker;
        std::vector<std::vector<float>> frames(3, std::vector<float>(windowFrames, 0.0f));
        ML::MLMultiArray scores({1, windowFrames, 7}, ML::MLMultiArrayDataType::float32);
        std::fill_n(scores.data<float>(), windowFrames * 7, 0.0f);
        for (std::int64_t f = 0; f < windowFrames; ++f) {
            std::vector<int> slots;
            for (const int talker :
                 mix_.talkersAt(windowStart + (static_cast<double>(f) + 0.5) * frameStep)) {
                auto slot = std::find(slotTalker.begin(), slotTalker.end(), talker);
                if (slot == slotTalker.end())
                    slot = slotTalker.insert(slotTalker.end(), talker);
                slots.push_back(static_cast<int>(slot - slotTalker.begin()));
            }
            std::sort(slots.begin(), slots.end());
            static const std::vector<std::vector<int>> powerset = {{},     {0},    {1},   {2},
                                                                   {0, 1}, {0, 2}, {1, 2}};
            const auto cls = std::find(powerset.begin(), powerset.end(), slots) - powerset.begin();
            scores.data<float>()[f * 7 + cls] = 1.0f;
            for (const int slot : slots)
                frames[static_cast<std::size_t>(slot)][static_cast<std::size_t>(f)] = 1.0f;
        }
        slotFrames_.push_back(std::move(frames));
        slotTalkers_.push_back(std::move(slotTalker));
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set("segments", ML::MLFeatureValue::fromMultiArray(std::move(scores)));
        return output;
    }

    std::unique_ptr<ML::MLFeatureProvider> embed(const ML::MLFeatureProvider& input) {
        std::lock_guard lock(mutex_);
        const auto mask = input.featureValue("mask")->multiArrayValue();
        const float* values = mask->data<float>();
        const auto& frames = slotFrames_.back();
        const auto& talkers = slotTalkers_.back();
        std::size_t best = 0;
        float bestCover = -1;
        for (std::size_t slot = 0; slot < talkers.size(); ++slot) {
            float cover = 0;
            for (std::int64_t f = 0; f < windowFrames; ++f)
                cover += values[f] * frames[slot][static_cast<std::size_t>(f)];
            if (cover > bestCover) {
                best = slot;
                bestCover = cover;
            }
        }
        ML::MLMultiArray vector({1, 256}, ML::MLMultiArrayDataType::float32);
        const auto talker = talkerVector(talkers.empty() ? 0 : talkers[best]);
        std::copy(talker.begin(), talker.end(), vector.data<float>());
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set("embedding", ML::MLFeatureValue::fromMultiArray(std::move(vector)));
        return output;
    }

    const Mix& mix_;
    std::mutex mutex_;
    std::vector<std::vector<std::vector<float>>> slotFrames_;  // per window, per slot, per frame
    std::vector<std::vector<int>> slotTalkers_;  // per window, the talker of each slot
};

// Records what a session reports while it runs.
struct Reports {
    std::mutex lock;
    std::vector<std::int64_t> coverage;  // host milliseconds
    std::map<std::string, std::vector<float>> embeddings;

    DiarizationSession::EmbeddingCallback onEmbedding() {
        return [this](const std::string& id, const std::vector<float>& embedding) {
            std::lock_guard guard(lock);
            embeddings[id] = embedding;
        };
    }
    DiarizationSession::CoverageCallback onCoverage() {
        return [this](std::int64_t endMs) {
            std::lock_guard guard(lock);
            coverage.push_back(endMs);
        };
    }
};

// Yields the mix's samples [from, to) in half-second frames of the system leg.
void yieldSpan(Async::Channel<TembraCore::CapturedSamples>& channel, const Mix& mix,
               std::size_t from, std::size_t to) {
    const std::size_t step = sampleRate / 2;
    for (std::size_t first = from; first < to; first += step) {
        TembraCore::CapturedSamples frame;
        frame.samples.assign(
            mix.samples.begin() + static_cast<std::ptrdiff_t>(first),
            mix.samples.begin() + static_cast<std::ptrdiff_t>(std::min(first + step, to)));
        frame.hostTime = hostStartNs + first * 1'000'000'000ull / sampleRate;
        frame.source = TembraCore::CaptureSource::system;
        channel.yield(std::move(frame));
    }
}

// Feeds the whole mix, then ends the stream.
void feed(const std::shared_ptr<DiarizationSession>& session, const Mix& mix) {
    Async::Channel<TembraCore::CapturedSamples> channel;
    yieldSpan(channel, mix, 0, mix.samples.size());
    channel.finish();
    Async::blockOn([session, channel] { return session->consume(channel); });
}

std::vector<Sonarith::DERSpeakerSegment> hypothesis(
    const std::vector<TembraCore::DiarizedTurn>& turns) {
    std::vector<Sonarith::DERSpeakerSegment> segments;
    for (const auto& turn : turns)
        segments.push_back({turn.subSpeakerId,
                            static_cast<double>(turn.startMs - hostStartMs) / 1000.0,
                            static_cast<double>(turn.endMs - hostStartMs) / 1000.0});
    return segments;
}

struct ScriptedMixRun {
    Mix mix;
    MixStages stages{mix};
    Reports reports;
    std::shared_ptr<DiarizationSession> session;

    explicit ScriptedMixRun(bool feedAll = true) {
        auto diarizer = std::make_unique<Sonarith::DiarizerManager>();
        diarizer->speakerManager.speakerThreshold = 0.76f;
        diarizer->speakerManager.embeddingThreshold = 0.56f;
        diarizer->initialize({std::make_shared<MixStages::Segmentation>(stages),
                              std::make_shared<MixStages::Embedding>(stages), 0});
        session = std::make_shared<DiarizationSession>(std::move(diarizer), reports.onEmbedding(),
                                                       reports.onCoverage());
        if (feedAll)
            feed(session, mix);
    }
};

TEST(DiarizationSessionMix, KnownTurnsComeBackWithStableLabelsAndALowErrorRate) {
    ScriptedMixRun run;
    EXPECT_EQ(run.reports.coverage, (std::vector<std::int64_t>{13000, 23000, 33000}));

    const auto turns = Async::blockOn([&] { return run.session->currentTurns(); });
    ASSERT_FALSE(turns.empty());
    for (const auto& turn : turns) {
        EXPECT_LT(turn.startMs, turn.endMs);
        EXPECT_GE(turn.startMs, hostStartMs);
        EXPECT_LE(turn.endMs, hostStartMs + 30000);
    }
    // Scored frame by frame (10 ms) without a collar. The doubles are exact, so what is left is
    // the 16.875 ms frame grid at each of the 18 turn edges and the millisecond truncation of the
    // turns: at most 18 × 17 ms ≈ 0.3 s of 21.6 s of speech, under 1.5 %. A floor of 3 % leaves
    // room for the overlap, and a single mislabelled turn (at least 2 s) would exceed it fivefold.
    const auto score =
        Sonarith::DiarizationDER::compute(run.mix.reference(), hypothesis(turns), 0.01, 0);
    EXPECT_LT(score.der, 0.03) << "miss " << score.miss << " false alarm " << score.falseAlarm
                               << " confusion " << score.confusion;
    EXPECT_EQ(score.mapping,
              (std::map<std::string, std::string>{{"1", "A"}, {"2", "B"}, {"3", "C"}}));
    // Labels are numbered in order of first appearance and stay across windows.
    for (const auto& turn : run.mix.turns) {
        const auto middleMs =
            hostStartMs + static_cast<std::int64_t>((turn.start + turn.end) * 500);
        const auto dominant =
            Async::blockOn([&] { return run.session->resolve(middleMs - 150, middleMs + 150); });
        EXPECT_EQ(dominant, std::to_string(turn.talker + 1)) << "turn at " << turn.start;
    }

    const auto finals = Async::blockOn([&] { return run.session->finish(); });
    ASSERT_EQ(finals.size(), 3u);
    for (int talker = 0; talker < 3; ++talker)
        EXPECT_EQ(finals.at(std::to_string(talker + 1)), talkerVector(talker));
}

TEST(DiarizationSessionMix, RealStagesOnRandomWeightsGiveWellFormedOutput) {
    const auto& fixture = Sonarith::Testing::DiarizerModelsFixture::shared();
    DiarizerModelWarmer warmer(fixture.resources().parent_path());
    auto warming = Async::spawn(Async::ThreadPool::shared(), [&] { return warmer.warm(); });
    Async::MainActor::executor().runUntil([&] { return warming.isFinished(); });
    Mix mix;
    Reports reports;
    const auto session = warmer.makeSession(reports.onEmbedding(), reports.onCoverage());
    ASSERT_TRUE(session);
    feed(session, mix);

    EXPECT_EQ(reports.coverage, (std::vector<std::int64_t>{13000, 23000, 33000}));
    const auto turns = Async::blockOn([&] { return session->currentTurns(); });
    for (const auto& turn : turns) {
        EXPECT_FALSE(turn.subSpeakerId.empty());
        EXPECT_LE(turn.startMs, turn.endMs);
        EXPECT_GE(turn.startMs, hostStartMs);
        EXPECT_LE(turn.endMs, hostStartMs + 30000);
    }
    const auto finals = Async::blockOn([&] { return session->finish(); });
    for (const auto& entry : finals)
        EXPECT_EQ(entry.second.size(), 256u) << entry.first;
}

// The recognition coordinator drives the live session: a confirmation plants the person's seed
// and a second one merges two clusters, which the session applies to its speakers and turns.
TEST(DiarizationSessionMix, ConfirmationsMergeAndSeedTheLiveSpeakers) {
    // The first two windows go through while the recording runs on.
    ScriptedMixRun run(false);
    Async::Channel<TembraCore::CapturedSamples> channel;
    auto consuming = Async::spawn(Async::ThreadPool::shared(), [session = run.session, channel] {
        return session->consume(channel);
    });
    const auto twoWindows = static_cast<std::size_t>(2 * windowSeconds * sampleRate);
    yieldSpan(channel, run.mix, 0, twoWindows);
    while (Async::blockOn([&] { return run.session->coverageReach(); }).windows < 2)
        std::this_thread::yield();

    TembraCore::Testing::VoiceprintStore store;
    const auto ana = store.named("Ana");
    store.storedVoice(ana.id, talkerVector(0));
    auto attributions = std::make_shared<TembraCore::SpeakerAttributionRepository>(
        store.database.pool, TembraCore::Testing::testIdentity(), store.policy,
        store.database.telemetry());
    TembraCore::NotificationCenter center;
    auto coordinator = std::make_shared<TembraCore::VoiceprintRecognitionCoordinator>(
        store.service, attributions,
        std::make_shared<TembraCore::DefaultSpeakerAttributionNotifier>(center));
    const std::string recording = store.recording();
    auto session = run.session;
    TembraCore::VoiceprintRecognitionCoordinator::Supervisor supervisor =
        [session](std::vector<supervision::Action> actions) {
            return session->applySupervision(std::move(actions));
        };
    Async::blockOn([&] { return coordinator->begin(recording); });
    Async::blockOn([&] { return coordinator->setSupervisor(supervisor); });
    for (const auto& entry : run.reports.embeddings) {
        Async::blockOn([&] { return coordinator->observe(entry.first, entry.second); });
    }
    // Talker A's cluster is recognised from Ana's stored voice; the others are nobody known.
    EXPECT_EQ(attributions->attribution(recording, "1")->personId, ana.id);
    EXPECT_FALSE(attributions->attribution(recording, "3"));

    Async::blockOn([&] { return coordinator->confirm(recording, "1", ana.id); });
    const auto seed = TembraCore::SeededSpeakerId::make(ana.id);
    EXPECT_EQ(attributions->attribution(recording, seed)->personId, ana.id);
    // The session planted it: the same seed again finds it there.
    const auto again = Async::blockOn([&] {
        return session->applySupervision({supervision::Seed{seed, talkerVector(0)}});
    });
    EXPECT_TRUE(again.seeded.empty());

    Async::blockOn([&] { return coordinator->confirm(recording, "3", ana.id); });
    const auto turns = Async::blockOn([&] { return session->currentTurns(); });
    std::set<std::string> labels;
    for (const auto& turn : turns)
        labels.insert(turn.subSpeakerId);
    EXPECT_EQ(labels, (std::set<std::string>{"1", "2"}));
    const auto confirmed = Async::blockOn([&] { return coordinator->confirmedAssignments(); });
    EXPECT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed.count("1"), 1u);

    yieldSpan(channel, run.mix, twoWindows, run.mix.samples.size());
    channel.finish();
    consuming.get();
    EXPECT_EQ(run.reports.coverage.size(), 3u);
}

}  // namespace diarization_session_mix_test
