#include <gtest/gtest.h>

#include "TembraCore/MeetingFlow/MeetingEditor.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace meeting_editor_test {

template <class T>
std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Resolves local ids against the real calendar table.
class TableResolver final : public MeetingEventResolving {
  public:
    explicit TableResolver(CalendarEventRepository& events) : events_(events) {}
    Async::Task<ResolvedMeetingEvent> resolveEventId(std::string eventId) override {
        const auto row = events_.event(eventId);
        if (!row)
            throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
        ResolvedMeetingEvent event;
        event.id = row->id;
        event.title = row->title.value_or("");
        event.sourceSub = row->sourceSub;
        event.sourceEventId = row->sourceEventId;
        event.startsAtMs = row->startsAtMs;
        event.organizerEmail = row->organizerEmail;
        co_return event;
    }
    Async::Task<ResolvedMeetingEvent> resolveQuickRecord(std::optional<std::string>) override {
        throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
    }

  private:
    CalendarEventRepository& events_;
};

class CountingRecorder final : public MeetingParticipationRecording {
  public:
    std::vector<std::string> recorded;
    Async::Task<void> recordParticipation(ResolvedMeetingEvent event, TranscriptionId id) override {
        recorded.push_back(event.id + "/" + id.rawValue);
        co_return;
    }
};

class RecordingDeletionNotifier final : public MeetingDeletionNotifying {
  public:
    mutable std::vector<std::string> posts;
    void meetingDeleted(const TranscriptionId& id, std::int64_t pending) const override {
        posts.push_back("deleted " + id.rawValue + " " + std::to_string(pending));
    }
    void meetingRestored(const TranscriptionId& id, std::int64_t pending) const override {
        posts.push_back("restored " + id.rawValue + " " + std::to_string(pending));
    }
};

class MeetingEditorTest : public ::testing::Test {
  protected:
    Testing::RecordingStore store;
    CalendarEventRepository events{store.database.pool, Testing::testIdentity(), store.policy,
                                   false, store.database.telemetry()};
    std::shared_ptr<CountingRecorder> recorder = std::make_shared<CountingRecorder>();
    std::shared_ptr<RecordingDeletionNotifier> notifier =
        std::make_shared<RecordingDeletionNotifier>();
    std::int64_t now = 1'700'000'000'000;
    MeetingEditor editor{borrowed(store.transcriptions),
                         borrowed(store.actionItems),
                         borrowed(events),
                         std::make_shared<TableResolver>(events),
                         recorder,
                         notifier,
                         [this] { return now; }};
    Testing::LogCapture logs;

    std::string quickRecording(const std::optional<std::string>& title) {
        const CalendarEvent virtualEvent = events.createVirtualEvent(title, 1'000);
        return store.recording([&](Transcription& t) {
            t.eventSnapshotTitle = title;
            t.calendarEventId = virtualEvent.id;
            t.startedAtMs = 5'000;
        });
    }
    std::string realEvent() {
        CalendarEvent event("", std::string("Quarterly planning"));
        event.sourceSub = "sub-1";
        event.sourceEventId = "remote-1";
        event.startsAtMs = 9'000;
        return events.insert(event).id;
    }
    template <class Make>
    void run(Make make) {
        Async::blockOn(std::move(make));
    }
    MeetingEditError::Kind failure(std::function<Async::Task<void>()> make) {
        try {
            Async::blockOn(std::move(make));
        } catch (const MeetingEditError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no MeetingEditError";
        return MeetingEditError::Kind::emptyTitle;
    }
    std::int64_t virtualEvents() {
        return store.count("SELECT COUNT(*) FROM calendar_events WHERE is_virtual = 1");
    }
};

TEST_F(MeetingEditorTest, RenameTrimsAndRefusesBlankOrTrashed) {
    const std::string id = quickRecording("Quick recording");
    run([&] { return editor.rename(id, "  Budget sync \n"); });
    EXPECT_EQ(store.transcriptions.fetch(id)->eventSnapshotTitle, "Budget sync");
    EXPECT_EQ(failure([&] { return editor.rename(id, "  \n"); }),
              MeetingEditError::Kind::emptyTitle);
    store.transcriptions.softDelete(id);
    EXPECT_EQ(failure([&] { return editor.rename(id, "New"); }),
              MeetingEditError::Kind::transcriptionNotFound);
}

TEST_F(MeetingEditorTest, AttachLinksTheRecordingAndRemovesItsOrphanedVirtualEvent) {
    const std::string quick = quickRecording("Quick recording");
    const std::string userTitled = quickRecording("My notes");
    const std::string event = realEvent();
    ASSERT_EQ(virtualEvents(), 2);

    run([&] { return editor.attach(quick, CalendarEventRef::local(event)); });
    const Transcription linked = *store.transcriptions.fetch(quick);
    EXPECT_EQ(linked.sourceEventId, "remote-1");
    EXPECT_EQ(linked.calendarEventId, event);
    EXPECT_EQ(linked.eventSnapshotStartMs, 9'000);
    EXPECT_EQ(linked.eventSnapshotTitle, "Quarterly planning");
    EXPECT_EQ(virtualEvents(), 1);
    EXPECT_EQ(recorder->recorded, std::vector<std::string>{event + "/" + quick});
    EXPECT_NE(logs.text().find("removed orphaned virtual event row: event-prefix="),
              std::string::npos);

    run([&] { return editor.attach(userTitled, CalendarEventRef::local(event)); });
    EXPECT_EQ(store.transcriptions.fetch(userTitled)->eventSnapshotTitle, "My notes");

    EXPECT_EQ(failure([&] { return editor.attach(quick, CalendarEventRef::local(event)); }),
              MeetingEditError::Kind::alreadyLinked);
    const std::string other = quickRecording(std::nullopt);
    const std::string otherVirtual = *store.transcriptions.fetch(other)->calendarEventId;
    EXPECT_EQ(failure([&] { return editor.attach(other, CalendarEventRef::local(otherVirtual)); }),
              MeetingEditError::Kind::notARealEvent);
    EXPECT_EQ(failure([&] { return editor.attach(other, CalendarEventRef::local("nowhere")); }),
              MeetingEditError::Kind::eventNotFound);
}

TEST_F(MeetingEditorTest, DeleteWithAndWithoutItems) {
    for (bool keepItems : {false, true}) {
        SCOPED_TRACE(keepItems ? "keep items" : "with items");
        const std::string id = quickRecording("Quick recording");
        store.segment(id, "hello");
        store.actionItem(id);
        const std::int64_t virtualBefore = virtualEvents();
        notifier->posts.clear();
        run([&] { return editor.deleteRecording(id, keepItems); });
        EXPECT_FALSE(store.transcriptions.fetch(id).has_value());
        EXPECT_EQ(virtualEvents(), virtualBefore - 1);
        const std::int64_t pending = store.actionItems.pendingCount();
        EXPECT_EQ(notifier->posts,
                  std::vector<std::string>{"deleted " + id + " " + std::to_string(pending)});
        const std::string expected = "deleted recording: transcription-prefix=" + id.substr(0, 8) +
                                     " keepItems=" + (keepItems ? "true" : "false") +
                                     " segments=1 summaries=0 items=" + (keepItems ? "0" : "1");
        EXPECT_NE(logs.text().find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(store.actionItems.pendingCount(), 1);
}

TEST_F(MeetingEditorTest, DeletingWithoutALiveRecordingAnnouncesNothing) {
    const std::string id = quickRecording("Quick recording");
    run([&] { return editor.deleteRecording(id, false); });
    notifier->posts.clear();
    EXPECT_EQ(failure([&] { return editor.deleteRecording(id, false); }),
              MeetingEditError::Kind::transcriptionNotFound);
    EXPECT_EQ(failure([&] { return editor.deleteRecording("never-existed", false); }),
              MeetingEditError::Kind::transcriptionNotFound);
    EXPECT_TRUE(notifier->posts.empty());
    const std::string text = logs.text();
    EXPECT_EQ(text.find("deleted recording"), text.rfind("deleted recording"));
}

TEST_F(MeetingEditorTest, RestoreRelinksAMissingVirtualEventOnly) {
    // Deleted with its virtual event: restore makes a replacement at the recording's start.
    const std::string relinked = quickRecording("Quick recording");
    run([&] { return editor.deleteRecording(relinked, false); });
    run([&] { return editor.restoreRecording(relinked); });
    const Transcription back = *store.transcriptions.fetch(relinked);
    ASSERT_TRUE(back.calendarEventId.has_value());
    const auto replacement = events.event(*back.calendarEventId);
    ASSERT_TRUE(replacement.has_value());
    EXPECT_TRUE(replacement->isVirtual);
    EXPECT_EQ(replacement->startsAtMs, 5'000);
    EXPECT_NE(logs.text().find("relinked=true"), std::string::npos);

    // Trashed while its event row stays: nothing is created.
    const std::string kept = quickRecording("Quick recording");
    const std::string keptEvent = *store.transcriptions.fetch(kept)->calendarEventId;
    store.transcriptions.softDelete(kept);
    const std::int64_t before = virtualEvents();
    run([&] { return editor.restoreRecording(kept); });
    EXPECT_EQ(virtualEvents(), before);
    EXPECT_EQ(store.transcriptions.fetch(kept)->calendarEventId, keptEvent);
    EXPECT_NE(logs.text().find("relinked=false"), std::string::npos);

    // Not in the trash: nothing changes, nothing is posted.
    notifier->posts.clear();
    const std::int64_t beforeLive = virtualEvents();
    run([&] { return editor.restoreRecording(kept); });
    EXPECT_TRUE(notifier->posts.empty());
    EXPECT_EQ(virtualEvents(), beforeLive);
    EXPECT_EQ(failure([&] { return editor.restoreRecording("never-existed"); }),
              MeetingEditError::Kind::transcriptionNotFound);
}

TEST(MeetingDefaultTitleTest, Defaults) {
    EXPECT_TRUE(MeetingDefaultTitle::isDefault(std::nullopt));
    EXPECT_TRUE(MeetingDefaultTitle::isDefault(std::string("")));
    EXPECT_TRUE(MeetingDefaultTitle::isDefault(std::string("  Quick recording \n")));
    EXPECT_TRUE(MeetingDefaultTitle::isDefault(std::string("Imported transcript")));
    EXPECT_FALSE(MeetingDefaultTitle::isDefault(std::string("quick recording")));
    EXPECT_FALSE(MeetingDefaultTitle::isDefault(std::string("Untitled meeting")));
}

}  // namespace meeting_editor_test
}  // namespace TembraCore
