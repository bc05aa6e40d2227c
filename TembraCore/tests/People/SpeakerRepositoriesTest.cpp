#include <gtest/gtest.h>

#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace speaker_repositories_test {

class SpeakerRepositoriesTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    SpeakerAttributionRepository attributions{database.pool, Testing::testIdentity(),
                                              std::make_shared<PermissiveLoggingPolicy>(),
                                              database.telemetry()};
    KnownSpeakerRepository known{database.pool, Testing::testIdentity()};

    ~SpeakerRepositoriesTest() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }
};

TEST_F(SpeakerRepositoriesTest, AssigningAVoiceTwiceKeepsOneLiveRow) {
    TranscriptionRepository recordings(database.pool, Testing::testIdentity(),
                                       std::make_shared<PermissiveLoggingPolicy>(),
                                       database.telemetry());
    const auto recording = recordings.insert(Transcription()).id;
    const auto first = attributions.assign(recording, "voice-1", "person-1");
    EXPECT_EQ(first.version, 1);
    EXPECT_FALSE(first.id.empty());
    const auto second = attributions.assign(recording, "voice-1", "person-2");
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.version, 2);
    EXPECT_EQ(second.personId, "person-2");
    const auto cleared = attributions.assign(recording, "voice-1", std::nullopt);
    EXPECT_EQ(cleared.personId, std::nullopt);
    EXPECT_EQ(attributions.attributions(recording), std::vector<SpeakerAttribution>{cleared});
    const auto queued =
        database.rows("SELECT operation FROM sync_queue WHERE table_name = 'speaker_attributions'");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text("operation"), "update");

    // No person for a voice without a row creates one; a row in the trash is not reused.
    const auto nobody = attributions.assign(recording, "voice-2", std::nullopt);
    EXPECT_EQ(nobody.version, 1);
    attributions.softDelete(cleared.id);
    const auto fresh = attributions.assign(recording, "voice-1", "person-3");
    EXPECT_NE(fresh.id, cleared.id);
    EXPECT_EQ(fresh.version, 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM speaker_attributions"), 3);
}

TEST_F(SpeakerRepositoriesTest, KnownSpeakersAreStampedListedCountedAndDeleted) {
    auto stored = known.insert(KnownSpeaker("", "Ana", SQLite::Blob(16, 1), std::nullopt));
    EXPECT_EQ(stored.id.size(), 36u);
    EXPECT_EQ(stored.id, [&] {
        auto lower = stored.id;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    EXPECT_GT(stored.createdAtMs, 0);
    EXPECT_EQ(stored.createdAtMs, stored.updatedAtMs);

    // A stored voiceprint keeps its id and creation time; only the update time moves.
    stored.name = "Ana B";
    stored.createdAtMs -= 5000;
    stored.updatedAtMs -= 5000;
    const auto again = known.insert(stored);
    EXPECT_EQ(again.id, stored.id);
    EXPECT_EQ(again.createdAtMs, stored.createdAtMs);
    EXPECT_GE(again.updatedAtMs, stored.updatedAtMs + 5000);

    const auto second = known.insert(KnownSpeaker("", "Ben", SQLite::Blob(16, 2), "person-1"));
    EXPECT_EQ(known.all(), (std::vector<KnownSpeaker>{again, second}));
    EXPECT_EQ(known.count(), 2);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sync_queue"), 0);

    // Inside a write the caller holds: counted before removal, undone with the write.
    EXPECT_THROW(database.pool->write([](SQLite::Connection& db) {
        EXPECT_EQ(KnownSpeakerRepository::deleteAll(db), 2);
        throw std::runtime_error("job failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(known.count(), 2);
    const auto removed = database.pool->write(
        [](SQLite::Connection& db) { return KnownSpeakerRepository::deleteAll(db); });
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(database.pool->write(
                  [](SQLite::Connection& db) { return KnownSpeakerRepository::deleteAll(db); }),
              0);
    EXPECT_TRUE(known.all().empty());
}

}  // namespace speaker_repositories_test
}  // namespace TembraCore
