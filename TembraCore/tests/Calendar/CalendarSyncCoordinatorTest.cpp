#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"
#include "TembraCore/Calendar/CalendarSyncCoordinator.h"
#include "TembraCore/Calendar/GoogleCalendarClient.h"
#include "TembraCore/Calendar/ReconsentFlagService.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Calendar/CalendarSourcesTestSupport.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace calendar_sync_coordinator_test {

using namespace TembraCore;
using CalendarSourcesTesting::ScriptedPasses;

const std::string source = "google-sub-52";

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

}  // namespace calendar_sync_coordinator_test

TEST(CalendarSyncCoordinator, TicksEveryIntervalOnVirtualTimeAndStartingTwiceLeavesOneLoop) {
    using namespace calendar_sync_coordinator_test;
    // Shared with the sleep: the loop ends on a pool thread after `stop()` returns, and its sleep
    // still touches the clock then.
    auto clock = std::make_shared<Async::ManualClock>();
    auto interval = std::make_shared<std::atomic<double>>(60);
    // A sleep that ends with its loop, so a replaced loop leaves no timer behind.
    auto coordinator = std::make_shared<CalendarSyncCoordinator>(
        [interval] { return interval->load(); },
        [clock](double seconds) {
            return Async::sleep(*clock, std::chrono::duration_cast<Async::Clock::Duration>(
                                            std::chrono::duration<double>(seconds)));
        },
        []() -> Async::Task<bool> { co_return true; }, nullptr);
    auto passes = std::make_shared<ScriptedPasses>();
    Async::blockOn([&] { return coordinator->registerManager(source, passes); });

    coordinator->start();
    coordinator->start();
    clock->waitForPendingTimers(1);
    interval->store(300);
    clock->advance(std::chrono::seconds(59));
    EXPECT_EQ(passes->passes, 0);
    clock->advance(std::chrono::seconds(1));
    clock->waitForPendingTimers(1);  // the next sleep: the cycle has ended
    clock->advance(std::chrono::seconds(299));
    EXPECT_EQ(passes->passes, 1);
    clock->advance(std::chrono::seconds(1));
    clock->waitForPendingTimers(1);
    EXPECT_EQ(passes->passes, 2);
    coordinator->stop();
}

TEST(CalendarSyncCoordinator, SkipsUnregisteredSuspendedAndInFlightSources) {
    using namespace calendar_sync_coordinator_test;
    Testing::LogCapture logs;
    auto available = std::make_shared<std::atomic<bool>>(false);
    auto coordinator = CalendarSourcesTesting::makeCoordinator(nullptr, available);
    auto passes = std::make_shared<ScriptedPasses>();
    Async::blockOn([&] { return coordinator->tick("nobody"); });
    EXPECT_EQ(logs.text().find("calendar sync"), std::string::npos);

    Async::blockOn([&] { return coordinator->registerManager(source, passes); });
    Async::blockOn([&] { return coordinator->tick(source); });
    EXPECT_EQ(passes->passes, 0);
    EXPECT_NE(logs.text().find("calendar sync pass skipped (database suspended)"),
              std::string::npos);

    available->store(true);
    passes->held = true;
    auto first =
        Async::spawn(Async::ThreadPool::shared(), [&] { return coordinator->tick(source); });
    passes->gate.waitForPendingTimers(1);
    EXPECT_TRUE(Async::blockOn([&] { return coordinator->isInFlight(source); }));
    Async::blockOn([&] { return coordinator->tick(source); });
    passes->release();
    first.get();
    EXPECT_EQ(passes->passes, 1);
    EXPECT_FALSE(Async::blockOn([&] { return coordinator->isInFlight(source); }));
    EXPECT_EQ(occurrences(logs.text(), "calendar sync tick skipped (already in flight)"), 1u);
}

TEST(CalendarSyncCoordinator, DiagnosesFailedPassesByStageAndReason) {
    using namespace calendar_sync_coordinator_test;
    using Kind = CalendarClientError::Kind;
    const struct {
        std::exception_ptr error;
        std::string line;
    } cases[] = {
        {std::make_exception_ptr(CalendarSyncPassError(
             CalendarSyncStage::fetch,
             std::make_exception_ptr(CalendarClientError(Kind::transientExhausted)))),
         "calendar sync pass failed [stage=fetch reason=transientExhausted]; will retry next tick"},
        {std::make_exception_ptr(CalendarSyncPassError(
             CalendarSyncStage::apply,
             std::make_exception_ptr(TembraDatabaseError::unknown("disk I/O")))),
         "calendar sync pass failed [stage=apply reason=database:"},
        {std::make_exception_ptr(std::runtime_error("boom")),
         "calendar sync pass failed [stage=unattributed reason=unknown]; will retry next tick"},
    };
    for (const auto& c : cases) {
        Testing::LogCapture logs;
        auto coordinator = CalendarSourcesTesting::makeCoordinator(nullptr);
        auto passes = std::make_shared<ScriptedPasses>();
        passes->fail(c.error);
        Async::blockOn([&] { return coordinator->registerAndSync(source, passes); });
        EXPECT_NE(logs.text().find(c.line), std::string::npos) << c.line;
    }
}

TEST(CalendarSyncCoordinator, AScope403FromGoogleFlagsReconsentAndTheNextGoodPassClearsIt) {
    using namespace calendar_sync_coordinator_test;
    constexpr std::int64_t nowMs = 1'498'867'200'000;
    Testing::GoogleCalendarClientRig rig{std::make_shared<Testing::HttplibTestClient>(), nowMs};
    rig.google.loadICalendar(
        "primary",
        std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/example_rrule.ics",
        nowMs - 86'400'000, nowMs + 86'400'000);
    CalendarSourcesTesting::AccountFiles files;
    const std::string sub = Testing::GoogleCalendarClientRig::sourceSub;
    files.accounts->upsert(ConnectedAccount::make(sub, "ada@example.com", std::nullopt));
    const SourceRepositories cache =
        Async::blockOn([&] { return files.sources->repositories(sub); });
    auto client = std::make_shared<GoogleCalendarClient>(rig.configuration());
    auto wall = rig.clock;
    auto manager = std::make_shared<CalendarSyncManager>(
        sub, client, cache.events, cache.syncState, files.mirror, files.notifier,
        [wall] { return wall->now(); }, nullptr);
    auto reconsent = std::make_shared<ReconsentFlagService>(files.accounts, files.notifier,
                                                            [] { return std::int64_t{77}; });
    auto coordinator = CalendarSourcesTesting::makeCoordinator(reconsent);

    rig.google.script({403,
                       {},
                       Testing::FakeGoogleCalendar::errorBody(403, "insufficientPermissions",
                                                              "PERMISSION_DENIED")});
    Async::blockOn([&] { return coordinator->registerAndSync(sub, manager); });
    EXPECT_EQ(files.accounts->account(sub)->needsReconsent, 77);
    EXPECT_NE(rig.log.text().find("calendar sync pass failed [stage=fetch reason=authDead] — "
                                  "source flagged needs_reconsent"),
              std::string::npos);
    const std::vector<CalendarSourcesTesting::Notice> flagged{
        {"tembra.connectedAccountsChanged", sub}};
    EXPECT_EQ(files.notifier->notices(), flagged);

    Async::blockOn([&] { return coordinator->tick(sub); });
    EXPECT_EQ(files.accounts->account(sub)->needsReconsent, std::nullopt);
}
