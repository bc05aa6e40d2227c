#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraDesignSystem/LiveFeed/LiveTranscriptReader.h"
#include "TembraDesignSystem/LiveFeed/PreviewSpeakerAssignmentReader.h"
#include "TembraDesignSystem/Transcript/PreviewTranscriptReader.h"

namespace TembraDesignSystem::live_transcript_reader_test {

using TembraCore::TembraDatabaseError;
using TembraCore::TranscriptSegment;
namespace Testing = TembraCore::Testing;

// Records what the reader tells the voiceprint side.
struct RecordingEnroller final : TembraCore::VoiceprintEnrolling {
    std::vector<std::string> calls;

    Async::Task<void> confirm(std::string, std::string cluster,
                              std::optional<std::string> personId) override {
        calls.push_back("confirm " + cluster + " " + personId.value_or("none"));
        co_return;
    }
    Async::Task<void> evictSplitCluster(std::string, std::string cluster) override {
        calls.push_back("evict " + cluster);
        co_return;
    }
    Async::Task<void> declinePerson(std::string, std::string personId,
                                    std::vector<std::string> clusters) override {
        calls.push_back("decline " + personId + " " + std::to_string(clusters.size()));
        co_return;
    }
};

// A migrated account file whose rows are written through the repositories the reader reads.
struct Account {
    Testing::AccountDatabase database;
    std::shared_ptr<TembraCore::AuthorizationPolicy> policy =
        std::make_shared<TembraCore::PermissiveLoggingPolicy>();
    template <class Repository>
    std::shared_ptr<Repository> repository() {
        return std::make_shared<Repository>(database.pool, Testing::testIdentity(), policy,
                                            database.telemetry());
    }
    std::shared_ptr<TembraCore::TranscriptionRepository> transcriptions =
        repository<TembraCore::TranscriptionRepository>();
    std::shared_ptr<TembraCore::TranscriptSegmentRepository> segments =
        repository<TembraCore::TranscriptSegmentRepository>();
    std::shared_ptr<TembraCore::PersonRepository> persons =
        repository<TembraCore::PersonRepository>();
    std::shared_ptr<TembraCore::SpeakerAttributionRepository> attributions =
        repository<TembraCore::SpeakerAttributionRepository>();
    std::shared_ptr<TembraCore::PersonParticipationRepository> participations =
        repository<TembraCore::PersonParticipationRepository>();
    TembraCore::NotificationCenter center;
    std::vector<std::string> changed;
    std::shared_ptr<RecordingEnroller> enroller = std::make_shared<RecordingEnroller>();
    std::vector<std::string> reattributed;
    std::shared_ptr<LiveTranscriptReader> reader;

    Account() {
        center.addObserver(
            std::string(TembraCore::speakerAttributionsChangedNotification), nullptr,
            [this](const TembraCore::Notification& note) {
                changed.push_back(std::get<std::string>(note.userInfo.at(
                    std::string(TembraCore::SpeakerAttributionNotificationKey::transcriptionId))));
            });
        LiveTranscriptReader::Services services;
        services.transcriptions = transcriptions;
        services.segments = segments;
        services.persons = persons;
        services.attributions = attributions;
        services.enroller = enroller;
        services.reattributeSummary = [this](std::string transcriptionId) -> Async::Task<void> {
            reattributed.push_back(transcriptionId);
            co_return;
        };
        services.attributionNotifier =
            std::make_shared<TembraCore::DefaultSpeakerAttributionNotifier>(center);
        services.tierForModelId = [](const std::string& id) -> std::optional<std::string> {
            if (id == "whisper-base")
                return "fast";
            return std::nullopt;
        };
        reader = std::make_shared<LiveTranscriptReader>(std::move(services));
    }

    std::string recording(const std::function<void(TembraCore::Transcription&)>& shape = {}) {
        TembraCore::Transcription value;
        value.state = "completed";
        if (shape)
            shape(value);
        return transcriptions->insert(value).id;
    }
    std::string segment(const std::string& transcriptionId, std::optional<std::int64_t> sequence,
                        std::optional<std::string> text, std::optional<std::int64_t> startMs,
                        std::optional<std::int64_t> endMs, std::string speaker = "system",
                        std::optional<std::string> subSpeakerId = std::nullopt) {
        TranscriptSegment value;
        value.transcriptionId = transcriptionId;
        value.sequence = sequence;
        value.text = std::move(text);
        value.startMs = startMs;
        value.endMs = endMs;
        value.speaker = std::move(speaker);
        value.subSpeakerId = std::move(subSpeakerId);
        return segments->insert(value).id;
    }
    std::string person(const std::string& name, const std::string& email) {
        auto value = TembraCore::Person::make(email, 1);
        value.displayName = name;
        return persons->insert(value).id;
    }
    void attends(const std::string& personId, const std::string& transcriptionId, bool self) {
        auto value = TembraCore::PersonParticipation::make(personId);
        value.transcriptionId = transcriptionId;
        value.isSelf = self;
        participations->insert(value);
    }
};

template <class Make>
auto run(Make make) {
    return Async::blockOn(std::move(make));
}

std::string tenWords(const std::string& last) {
    return "one two three four five six seven eight nine " + last;
}

TEST(LiveTranscriptReader, MetadataOfAStoredRecording) {
    Account account;
    EXPECT_THROW(run([&] { return account.reader->metadata("missing"); }), TembraDatabaseError);
    try {
        run([&] { return account.reader->metadata("missing"); });
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::notFound);
    }

    const auto id = account.recording([](TembraCore::Transcription& t) {
        t.eventSnapshotTitle = "Design review";
        t.durationSeconds = 1800;
        t.modelId = "whisper-base";
        t.captureMode = "dualStream";
        t.classSessionId = "class-1";
        t.origin = "imported";
        t.importSource = "vtt";
    });
    const auto me = account.person("Me", "me@example.com");
    const auto ana = account.person("Ana Lima", "ana@example.com");
    account.attends(me, id, true);
    account.attends(ana, id, false);
    const auto metadata = run([&] { return account.reader->metadata(id); });
    EXPECT_EQ(metadata.title, "Design review");
    EXPECT_EQ(metadata.durationSeconds, 1800);
    EXPECT_EQ(metadata.modelTier, "fast");
    EXPECT_EQ(metadata.captureMode, TembraCore::CaptureMode::dualStream);
    EXPECT_EQ(metadata.otherAttendeeCount, 1);
    EXPECT_EQ(metadata.otherAttendeeName, "Ana Lima");
    EXPECT_TRUE(metadata.isClassSessionLinked);
    EXPECT_EQ(metadata.origin, TembraCore::TranscriptionOrigin::imported);
    EXPECT_EQ(metadata.importSource, TembraCore::ImportSource::vtt);

    const auto bare = account.recording([](TembraCore::Transcription& t) {
        t.modelId = "unknown-model";
        t.captureMode = "sideways";
        t.origin = "elsewhere";
    });
    const auto plain = run([&] { return account.reader->metadata(bare); });
    EXPECT_EQ(plain.title, "");
    EXPECT_FALSE(plain.modelTier);
    EXPECT_FALSE(plain.captureMode);
    EXPECT_FALSE(plain.otherAttendeeCount);
    EXPECT_EQ(plain.origin, TembraCore::TranscriptionOrigin::recorded);
    EXPECT_FALSE(plain.importSource);

    // The attendee shortlist: not the user, and only known people.
    const auto shortlist = run([&] { return account.reader->attendees(id); });
    ASSERT_EQ(shortlist.size(), 1u);
    EXPECT_EQ(shortlist[0].personId, ana);
    EXPECT_FALSE(shortlist[0].isSelf);
    EXPECT_TRUE(run([&] { return account.reader->attendees("missing"); }).empty());
}

TEST(LiveTranscriptReader, TurnsFoldTheStoredSegments) {
    Account account;
    const auto id = account.recording();
    account.segment(id, 1, tenWords("and"), 0, 4000, "system", "A");
    account.segment(id, 2, tenWords("done."), 5200, 8000, "system", "A");  // 1.2 s: joins
    account.segment(id, 3, "   ", 8000, 30000, "system", "B");  // blank: skipped, end unmoved
    account.segment(id, 4, tenWords("so"), 9000, 12000, "system", "A");
    account.segment(id, 5, tenWords("again."), 13600, 15000, "system", "A");  // 1.6 s: new line
    account.segment(id, 6, "No time here.", std::nullopt, std::nullopt, "mic");
    account.segment(id, std::nullopt, "Still me, untimed.", std::nullopt, std::nullopt, "mic");
    account.segment(id, 8, "Back to C.", 20000, 21000, "system", "C");

    const auto turns = run([&] { return account.reader->turns(id); });
    ASSERT_EQ(turns.size(), 4u);
    // The segment without a sequence sorts first and opens a turn whose id is the count of turns
    // before it; without a start its lines are untimed at offset 0.
    EXPECT_EQ(turns[0].id, 0);
    EXPECT_EQ(turns[0].speaker, TembraCore::Speaker::mic);
    ASSERT_EQ(turns[0].lines.size(), 1u);
    EXPECT_FALSE(turns[0].lines[0].isTimed);
    EXPECT_EQ(turns[0].lines[0].startOffsetMs, 0);

    const auto& far = turns[1];
    EXPECT_EQ(far.id, 1);
    EXPECT_EQ(far.subSpeakerOrdinal, 1);
    ASSERT_EQ(far.lines.size(), 3u);
    EXPECT_EQ(far.lines[0].text, tenWords("and") + " " + tenWords("done."));
    EXPECT_EQ(far.lines[1].text, tenWords("so"));
    EXPECT_EQ(far.lines[1].startOffsetMs, 9000);
    EXPECT_EQ(far.lines[2].text, tenWords("again."));
    EXPECT_TRUE(far.lines[2].isTimed);
    EXPECT_EQ(far.text, tenWords("and") + " " + tenWords("done.") + " " + tenWords("so") + " " +
                            tenWords("again."));

    EXPECT_EQ(turns[2].id, 6);
    EXPECT_FALSE(turns[2].subSpeakerOrdinal);
    // Ordinals count the skipped blank segment's voice too.
    EXPECT_EQ(turns[3].subSpeakerOrdinal, 3);
}

TEST(LiveTranscriptReader, FoldSkipsBlankSegmentsWithoutMovingThePreviousEnd) {
    auto segment = [](std::int64_t sequence, std::string text, std::int64_t start,
                      std::int64_t end) {
        TranscriptSegment value("t", std::move(text));
        value.sequence = sequence;
        value.speaker = "system";
        value.startMs = start;
        value.endMs = end;
        return value;
    };
    // The blank segment ends 100 ms before the next start, but the gap is measured from the
    // first segment's end: 1,600 ms, so no join.
    const auto turns = LiveTranscriptReader::foldTurns(
        {segment(1, "we were talking about", 0, 1000), segment(2, " \n", 1000, 2500),
         segment(3, "the plan.", 2600, 3000)});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].lines.size(), 2u);
    EXPECT_TRUE(LiveTranscriptReader::foldTurns({}).empty());
}

TEST(LiveTranscriptReader, CountsHitsAndPeople) {
    Account account;
    const auto first = account.recording();
    const auto second = account.recording();
    account.segment(first, 1, "The roadmap slipped.", 0, 1000, "system", "A");
    account.segment(first, 2, "The roadmap is back.", 1000, 2000, "mic");
    account.segment(second, 1, "No roadmap talk here, just roadmap.", 0, 1000);
    const auto hits = run([&] { return account.reader->contentHits("roadmap"); });
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits.at(first).transcriptionId, first);
    EXPECT_FALSE(hits.at(first).matchRanges.empty());
    const auto counts = run([&] { return account.reader->voiceCounts({first, second}); });
    EXPECT_EQ(counts.at(first), 2);

    for (int i = 0; i < 25; ++i)
        account.person("Person " + std::to_string(i), "p" + std::to_string(i) + "@example.com");
    EXPECT_EQ(run([&] { return account.reader->searchPeople(""); }).size(), 20u);
    EXPECT_EQ(run([&] { return account.reader->searchPeople("person 7"); }).size(), 1u);

    const auto created = run([&] {
        return account.reader->createPerson(std::string("Bo"), std::string("P7@Example.com"));
    });
    EXPECT_EQ(created, run([&] { return account.reader->searchPeople("person 7"); })[0].id);
    EXPECT_THROW(run([&] { return account.reader->createPerson(std::nullopt, std::nullopt); }),
                 TembraDatabaseError);
}

TEST(LiveTranscriptReader, AssignAndSplit) {
    Account account;
    const auto id = account.recording();
    const auto ana = account.person("Ana Lima", "ana@example.com");
    account.segment(id, 1, "First block.", 0, 1000, "system", "A");
    account.segment(id, 2, "Second block.", 1000, 2000, "system", "A");
    account.segment(id, 3, "Third block.", 2000, 3000, "system", "A");

    run([&] { return account.reader->assign(id, "A", ana); });
    EXPECT_EQ(run([&] { return account.reader->assignedLabels(id); }).at("A"), "Ana Lima");
    EXPECT_EQ(run([&] { return account.reader->assignedEmails(id); }).at("A"), "ana@example.com");
    EXPECT_EQ(run([&] { return account.reader->assignedPersonIds(id); }).at("A"), ana);
    // No person clears the name but keeps the row, and posts nothing.
    run([&] { return account.reader->assign(id, "A", std::nullopt); });
    EXPECT_TRUE(run([&] { return account.reader->assignedLabels(id); }).empty());
    EXPECT_TRUE(account.attributions->attribution(id, "A").has_value());
    EXPECT_TRUE(account.changed.empty());

    // A sequence that matches no segment, or none at all, changes nothing.
    EXPECT_THROW(run([&] {
                     return account.reader->splitBlock(id, {2, 9}, ana);
                 }),
                 TembraDatabaseError);
    EXPECT_THROW(run([&] { return account.reader->splitBlock(id, {}, ana); }), TembraDatabaseError);
    for (const auto& segment : account.segments->segments(id))
        EXPECT_EQ(segment.subSpeakerId, "A");
    EXPECT_TRUE(account.changed.empty());

    const auto newId = run([&] { return account.reader->splitBlock(id, {2, 3}, ana); });
    EXPECT_TRUE(newId.starts_with("split-"));
    const auto segments = account.segments->segments(id);
    EXPECT_EQ(segments[0].subSpeakerId, "A");
    EXPECT_EQ(segments[1].subSpeakerId, newId);
    EXPECT_EQ(segments[2].subSpeakerId, newId);
    EXPECT_EQ(run([&] { return account.reader->assignedPersonIds(id); }).at(newId), ana);
    EXPECT_EQ(account.changed, (std::vector<std::string>{id}));

    run([&] { return account.reader->declinePerson(id, ana, {newId}); });
    // Every write reaches the voiceprints and the summary: the split evicts the old voice and
    // enrols the new one.
    EXPECT_EQ(account.enroller->calls,
              (std::vector<std::string>{"confirm A " + ana, "confirm A none", "evict A",
                                        "confirm " + newId + " " + ana, "decline " + ana + " 1"}));
    EXPECT_EQ(account.reattributed, (std::vector<std::string>{id, id, id}));
}

TEST(PreviewSpeakerAssignmentReader, FiltersLikeTheLiveReaderAndWritesNothing) {
    PreviewSpeakerAssignmentReader preview;
    preview.fixtureAttendees = {{std::string("p-me"), "Me", true},
                                {std::nullopt, "Guest", false},
                                {std::string("p-ana"), "Ana", false}};
    auto ana = TembraCore::Person::make("ana@example.com", 1);
    ana.displayName = "Ana Lima";
    auto bo = TembraCore::Person::make("bo@example.com", 1);
    bo.displayName = "Bo";
    preview.fixturePersons = {ana, bo};
    const auto shortlist = run([&] { return preview.attendees("any"); });
    ASSERT_EQ(shortlist.size(), 1u);
    EXPECT_EQ(shortlist[0].personId, "p-ana");
    EXPECT_EQ(run([&] { return preview.searchPeople("  LIMA \n"); }).size(), 1u);
    EXPECT_EQ(run([&] { return preview.searchPeople("bo@"); }).size(), 1u);
    EXPECT_EQ(run([&] { return preview.searchPeople(" "); }).size(), 2u);
    EXPECT_EQ(run([&] { return preview.createPerson(std::nullopt, std::nullopt); }),
              "preview-person");
    EXPECT_EQ(run([&] { return preview.splitBlock("t", {1}, std::nullopt); }), "preview-split");

    PreviewTranscriptReader transcripts(PreviewTranscriptReader::sampleTurns(),
                                        PreviewTranscriptReader::sampleMetadata());
    EXPECT_TRUE(run([&] { return transcripts.searchPeople("a"); }).empty());
    EXPECT_TRUE(run([&] { return transcripts.assignedLabels("t"); }).empty());
    EXPECT_EQ(run([&] { return transcripts.splitBlock("t", {1}, std::nullopt); }), "preview-split");
}

}  // namespace TembraDesignSystem::live_transcript_reader_test
