#include "TembraCore/Accounts/DeleteAllUserDataJob.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/tests/Accounts/AccountDataTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace delete_all_job_test {

using Testing::AccountDataStore;
using Testing::RecordingAccountNotifier;

// The job over a store, with its mirror and voiceprint repositories and a recording notifier
// that keeps the log as it stood when the notification went out.
struct DeleteAllRig {
    AccountDataStore store;
    Testing::LogCapture log;
    std::shared_ptr<CalendarEventRepository> mirror = std::make_shared<CalendarEventRepository>(
        store.database.pool, store.identity, std::make_shared<PermissiveLoggingPolicy>(), false,
        RepositoryTelemetry());
    std::shared_ptr<KnownSpeakerRepository> voiceprints =
        std::make_shared<KnownSpeakerRepository>(store.database.pool, store.identity);
    std::shared_ptr<RecordingAccountNotifier> notifier =
        std::make_shared<RecordingAccountNotifier>([this] { return log.text(); });

    DeleteAllUserDataJob job() { return {store.tables(), mirror, voiceprints, notifier}; }

    // 4 live notes (and one already deleted), 2 live action items, 10 mirrored events and 3
    // voiceprints.
    void seedAccount() {
        auto& r = store.repositories;
        for (int index = 0; index < 4; ++index)
            store.seed(r.notes, Note::make("nb-1", "Note", "Body"), "note-" + std::to_string(index),
                       2'000 + index);
        store.seed(r.notes, Note::make("nb-1", "Old", "Body"), "note-gone", 1'500, 1'600);
        for (int index = 0; index < 2; ++index) {
            ActionItem item;
            item.description = "Send the slides";
            store.seed(r.actionItems, item, "item-" + std::to_string(index), 3'000 + index);
        }
        for (int index = 0; index < 10; ++index)
            mirror->insert(CalendarEvent("", "Standup " + std::to_string(index)));
        for (int index = 0; index < 3; ++index)
            voiceprints->insert(KnownSpeaker("", "Speaker", SQLite::Blob{1, 2, 3}, std::nullopt));
    }

    std::map<std::string, std::int64_t> zeroCounts() {
        std::map<std::string, std::int64_t> counts;
        for (const auto& table : store.tables())
            counts[table.tableName] = 0;
        return counts;
    }
};

TEST(DeleteAllUserDataJobTest, EmptyAccountReportsZerosAndStillPostsOnce) {
    DeleteAllRig rig;
    const auto result = rig.job().run();

    EXPECT_EQ(result.tables, rig.zeroCounts());
    EXPECT_EQ(result.tables.size(), 21u);
    EXPECT_EQ(result.calendarMirror, 0);
    EXPECT_EQ(result.knownSpeakers, 0);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(rig.notifier->posts, std::vector<std::string>{"tembra.allUserDataDeleted"});
    EXPECT_NE(rig.log.text().find(
                  "[info] [account] delete-all complete: 0 user-owned rows, 0 mirror rows, 0 "
                  "voiceprints"),
              std::string::npos);
}

TEST(DeleteAllUserDataJobTest, CountsWhatEachStepDeletedAndKeepsEarlierTombstones) {
    DeleteAllRig rig;
    rig.seedAccount();
    const auto result = rig.job().run();

    auto expected = rig.zeroCounts();
    expected["notes"] = 4;
    expected["action_items"] = 2;
    EXPECT_EQ(result, (DeleteAllUserDataJob::Result{expected, 10, 3, {}}));
    EXPECT_EQ(rig.store.database.count("SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(rig.store.database.count("SELECT deleted_at FROM notes WHERE id = 'note-gone'"),
              1'600);
    EXPECT_EQ(rig.store.database.count("SELECT COUNT(*) FROM calendar_events"), 0);
    EXPECT_EQ(rig.store.database.count("SELECT COUNT(*) FROM known_speakers"), 0);
    EXPECT_NE(rig.log.text().find(
                  "delete-all complete: 6 user-owned rows, 10 mirror rows, 3 voiceprints"),
              std::string::npos);

    const auto again = rig.job().run();
    EXPECT_EQ(again, (DeleteAllUserDataJob::Result{rig.zeroCounts(), 0, 0, {}}));
    EXPECT_EQ(rig.notifier->posts.size(), 2u) << "every run posts once";
}

TEST(DeleteAllUserDataJobTest, FailedStepsAreNamedCountedAsReallyDeletedAndTheRestStillRuns) {
    DeleteAllRig rig;
    rig.seedAccount();
    ActionItem item;
    item.description = "Third";
    rig.store.seed(rig.store.repositories.actionItems, item, "item-2", 3'002);
    Summary summary;
    summary.status = "completed";
    rig.store.seed(rig.store.repositories.summaries, summary, "summary-1", 100);
    rig.store.failUpdatesOf("summaries", "summary-1");  // fails before any row
    rig.store.failUpdatesOf("action_items", "item-0");  // the last of three, newest first
    rig.store.failDeletesFrom("calendar_events");

    const auto result = rig.job().run();

    EXPECT_EQ(result.tables.at("summaries"), 0);
    EXPECT_EQ(result.tables.at("action_items"), 2) << "two rows were soft-deleted before it failed";
    EXPECT_EQ(result.tables.at("notes"), 4) << "later tables still run";
    EXPECT_EQ(result.calendarMirror, 0);
    EXPECT_EQ(result.knownSpeakers, 3) << "the voiceprint purge runs after a failed mirror purge";
    EXPECT_EQ(result.failedSteps,
              (std::vector<std::string>{"summaries", "action_items", "calendar_events"}));
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(rig.store.database.count("SELECT COUNT(*) FROM calendar_events"), 10);
    EXPECT_EQ(
        rig.store.database.count("SELECT COUNT(*) FROM action_items WHERE deleted_at IS NULL"), 1);

    const auto text = rig.log.text();
    for (const auto* line :
         {"[error] [account] delete-all: table summaries failed; continuing",
          "[error] [account] delete-all: table action_items failed; continuing",
          "[error] [account] delete-all: calendar mirror purge failed; continuing",
          "delete-all complete: 6 user-owned rows, 0 mirror rows, 3 voiceprints"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    ASSERT_EQ(rig.notifier->posts.size(), 1u);
    EXPECT_NE(rig.notifier->logAtPost[0].find("delete-all complete:"), std::string::npos)
        << "the notification follows the summary line";
}

TEST(DeleteAllUserDataJobTest, ResultsCompareByEveryField) {
    using Result = DeleteAllUserDataJob::Result;
    const Result base{{{"notes", 4}}, 10, 3, {}};
    EXPECT_EQ(base, (Result{{{"notes", 4}}, 10, 3, {}}));
    EXPECT_NE(base, (Result{{{"notes", 5}}, 10, 3, {}}));
    EXPECT_NE(base, (Result{{{"notes", 4}}, 10, 3, {"notes"}}));
}

}  // namespace delete_all_job_test
}  // namespace TembraCore
