#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Voiceprints/VoiceprintTestSupport.h"

namespace TembraCore {
namespace voiceprint_coordinator_test {

using Testing::voiceAlong;
using Testing::voiceNear;
namespace Supervision = SessionSpeakerSupervision;

// Stands in for the live diarizer: records what it was sent and answers as the session does,
// the smallest id surviving each merge and every seed planted.
struct ScriptedDiarizer {
    std::mutex lock;
    std::vector<std::vector<Supervision::Action>> sent;
    std::function<void()> onReceive;

    Supervision::Receipt apply(std::vector<Supervision::Action> actions) {
        if (onReceive)
            onReceive();
        Supervision::Receipt receipt;
        for (const auto& action : actions) {
            if (const auto* seed = std::get_if<Supervision::Seed>(&action)) {
                receipt.seeded.push_back(seed->id);
            } else {
                const auto& ids = std::get<Supervision::MergeRequest>(action).ids;
                receipt.merged.push_back(
                    {*ids.begin(), std::vector<std::string>(std::next(ids.begin()), ids.end())});
            }
        }
        std::lock_guard guard(lock);
        sent.push_back(std::move(actions));
        return receipt;
    }
};

Async::Task<Supervision::Receipt> answer(ScriptedDiarizer* diarizer,
                                         std::vector<Supervision::Action> actions) {
    co_return diarizer->apply(std::move(actions));
}

class VoiceprintRecognitionCoordinatorTest : public ::testing::Test {
  protected:
    Testing::VoiceprintStore store;
    std::shared_ptr<SpeakerAttributionRepository> attributions =
        std::make_shared<SpeakerAttributionRepository>(store.database.pool, Testing::testIdentity(),
                                                       store.policy, store.database.telemetry());
    NotificationCenter center;
    std::shared_ptr<VoiceprintRecognitionCoordinator> coordinator =
        std::make_shared<VoiceprintRecognitionCoordinator>(
            store.service, attributions,
            std::make_shared<DefaultSpeakerAttributionNotifier>(center));
    std::string recording = store.recording();
    int notices = 0;
    ScriptedDiarizer diarizer;

    VoiceprintRecognitionCoordinatorTest() {
        center.addObserver(std::string(speakerAttributionsChangedNotification), nullptr,
                           [this](const Notification&) { ++notices; });
    }

    template <class Make>
    void run(Make make) {
        Async::blockOn(make);
    }

    void begin() {
        run([&] { return coordinator->begin(recording); });
    }
    void observe(const std::string& cluster, const std::vector<float>& embedding) {
        run([&] { return coordinator->observe(cluster, embedding); });
    }
    void confirm(const std::string& cluster, const std::optional<std::string>& personId,
                 const std::optional<std::string>& transcriptionId = std::nullopt) {
        run([&] {
            return coordinator->confirm(transcriptionId.value_or(recording), cluster, personId);
        });
    }
    void supervise() {
        ScriptedDiarizer* target = &diarizer;
        VoiceprintRecognitionCoordinator::Supervisor supervisor =
            [target](std::vector<Supervision::Action> actions) {
                return answer(target, std::move(actions));
            };
        run([&] { return coordinator->setSupervisor(supervisor); });
    }
    std::optional<std::string> personOf(const std::string& cluster) {
        const auto row = attributions->attribution(recording, cluster);
        return row ? row->personId : std::nullopt;
    }
    std::map<std::string, VoiceprintRecognitionCoordinator::ConfirmedAssignment> confirmed() {
        return Async::blockOn([&] { return coordinator->confirmedAssignments(); });
    }
};

TEST_F(VoiceprintRecognitionCoordinatorTest,
       RecognisesOnlyWhileActiveAndNeverOverridesAnAttribution) {
    const auto ana = store.named("Ana");
    store.storedVoice(ana.id, voiceAlong(0));

    observe("1", voiceNear(0.1f));
    begin();
    EXPECT_EQ(personOf("1"), std::nullopt);
    observe("1", voiceNear(0.1f));
    EXPECT_EQ(personOf("1"), ana.id);
    EXPECT_EQ(notices, 1);

    // Explicitly nobody stays nobody; a settled cluster is not written again.
    attributions->assign(recording, "2", std::nullopt);
    observe("2", voiceNear(0.1f));
    attributions->assign(recording, "1", std::nullopt);
    observe("1", voiceNear(0.1f));
    EXPECT_EQ(personOf("2"), std::nullopt);
    EXPECT_EQ(personOf("1"), std::nullopt);

    // A split cluster is forgotten for the recording.
    run([&] { return coordinator->evictSplitCluster(recording, "3"); });
    observe("3", voiceNear(0.1f));
    EXPECT_FALSE(attributions->attribution(recording, "3"));

    run([&] { return coordinator->end(); });
    observe("4", voiceNear(0.1f));
    EXPECT_FALSE(attributions->attribution(recording, "4"));
    EXPECT_EQ(notices, 1);
}

TEST_F(VoiceprintRecognitionCoordinatorTest, AnAmbiguousVoiceWaitsUntilOneOfThePeopleIsDeclined) {
    const auto ana = store.named("Ana");
    const auto ben = store.named("Ben");
    store.storedVoice(ana.id, voiceNear(0.10f, 4));
    store.storedVoice(ben.id, voiceNear(0.12f, 4));
    begin();
    observe("1", voiceAlong(4));
    EXPECT_FALSE(attributions->attribution(recording, "1"));

    // A refusal for another recording changes nothing; for this one it settles its clusters.
    run([&] { return coordinator->declinePerson("other", ana.id, {"1"}); });
    observe("1", voiceAlong(4));
    EXPECT_FALSE(attributions->attribution(recording, "1"));
    run([&] { return coordinator->declinePerson(recording, ana.id, {"2"}); });
    observe("2", voiceAlong(4));
    EXPECT_FALSE(attributions->attribution(recording, "2"));
    observe("1", voiceAlong(4));
    EXPECT_EQ(personOf("1"), ben.id);

    // Confirming the declined person withdraws the refusal.
    confirm("5", ana.id);
    observe("6", voiceNear(0.10f, 4));
    EXPECT_FALSE(attributions->attribution(recording, "6"));  // ambiguous again
}

TEST_F(VoiceprintRecognitionCoordinatorTest, ConfirmationsEnrolMergeAndSeedOnce) {
    const auto ana = store.named("Ana");
    const auto anasRow = store.storedVoice(ana.id, voiceAlong(0));
    const auto seedCluster = SeededSpeakerId::make(ana.id);
    std::optional<std::string> seedPersonWhenSent;
    diarizer.onReceive = [&] { seedPersonWhenSent = personOf(seedCluster); };
    begin();
    supervise();

    Testing::LogCapture log;
    attributions->assign(recording, "1", std::nullopt);
    observe("1", voiceNear(0.1f));
    confirm("1", ana.id);
    ASSERT_EQ(diarizer.sent.size(), 1u);
    EXPECT_EQ(diarizer.sent[0],
              (std::vector<Supervision::Action>{Supervision::Seed{seedCluster, voiceAlong(0)}}));
    EXPECT_EQ(seedPersonWhenSent, ana.id);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.vectorOf(anasRow.id), VoiceprintPolicy::blend(voiceAlong(0), voiceNear(0.1f)));
    EXPECT_EQ(confirmed().at("1").enrolledProbe, voiceNear(0.1f));

    // A second cluster of Ana is merged with the first; the seed is not planted again.
    attributions->assign(recording, "2", std::nullopt);
    observe("2", voiceNear(0.2f));
    confirm("2", ana.id);
    ASSERT_EQ(diarizer.sent.size(), 2u);
    EXPECT_EQ(diarizer.sent[1],
              (std::vector<Supervision::Action>{Supervision::MergeRequest{{"1", "2"}}}));
    EXPECT_EQ(confirmed().size(), 1u);  // "2" was absorbed into "1"
    EXPECT_NE(log.text().find("speaker supervision actions=1 merged=1 absorbed=1 seeded=0"),
              std::string::npos);

    // Split clusters never merge; without an embedding there is no seed, so nothing is sent.
    confirm("split-9", ana.id);
    confirm("3", ana.id, std::string("another-recording"));
    EXPECT_EQ(diarizer.sent.size(), 2u);
    EXPECT_EQ(confirmed().count("split-9"), 1u);
    EXPECT_EQ(confirmed().count("3"), 0u);

    confirm("split-9", std::nullopt);
    EXPECT_EQ(confirmed().count("split-9"), 0u);
    EXPECT_EQ(attributions->attributions(recording).size(), 3u);  // "1", "2" and the seed
}

TEST_F(VoiceprintRecognitionCoordinatorTest, SessionEndRefreshEnrolsChangedEmbeddingsOnce) {
    const auto ana = store.named("Ana");
    const auto ben = store.named("Ben");
    begin();
    observe("1", voiceAlong(0));
    observe("2", voiceAlong(8));
    confirm("1", ana.id);
    confirm("2", ben.id);
    ASSERT_EQ(store.known->count(), 2);
    run([&] { return coordinator->evictSplitCluster(recording, "3"); });

    Testing::LogCapture log;
    const std::map<std::string, std::vector<float>> finals = {
        {"1", voiceAlong(0)}, {"2", voiceNear(0.1f, 8)}, {"3", voiceAlong(12)}};
    run([&] { return coordinator->refreshAtSessionEnd(finals); });
    run([&] { return coordinator->refreshAtSessionEnd(finals); });
    const auto text = log.text();
    EXPECT_EQ(text.find("voiceprint refreshed at session end sub=1"), std::string::npos);
    const auto refreshed = text.find("voiceprint refreshed at session end sub=2");
    ASSERT_NE(refreshed, std::string::npos);
    EXPECT_EQ(text.find("voiceprint refreshed at session end sub=2", refreshed + 1),
              std::string::npos);
    EXPECT_EQ(confirmed().at("2").enrolledProbe, voiceNear(0.1f, 8));
    EXPECT_EQ(store.known->count(), 2);

    // A failing enrolment is logged for each assignment and the rest still go on.
    store.database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE known_speakers"); });
    Testing::LogCapture failures;
    run([&] {
        return coordinator->refreshAtSessionEnd({{"1", voiceAlong(1)}, {"2", voiceAlong(9)}});
    });
    const auto failed = failures.text();
    const auto first = failed.find("voiceprint session-end refresh failed: ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(failed.find("voiceprint session-end refresh failed: ", first + 1), std::string::npos);
}

TEST_F(VoiceprintRecognitionCoordinatorTest,
       WithConsentOffAConfirmationCountsAsEnrolledButStoresNothing) {
    store.settings->setEnrollsVoiceprints(false);
    const auto ana = store.named("Ana");
    begin();
    observe("1", voiceAlong(0));
    confirm("1", ana.id);
    EXPECT_EQ(confirmed().at("1").enrolledProbe, voiceAlong(0));
    run([&] { return coordinator->refreshAtSessionEnd({{"1", voiceAlong(0)}}); });
    EXPECT_EQ(store.known->count(), 0);
}

}  // namespace voiceprint_coordinator_test
}  // namespace TembraCore
