#include "TembraCore/Database/DatabaseSuspension.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore {
namespace {

using Testing::TemporaryFolder;
using Coordinator = DatabaseSuspensionCoordinator;
using Operation = void (Coordinator::*)();

struct Step {
    Operation operation;
    std::vector<bool> posts;  // what this step posts
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

TEST(DatabaseSuspensionCoordinator, PostsOnlyWhenTheAnswerFlips) {
    const Scenario scenarios[] = {
        {"background twice",
         {{&Coordinator::sceneDidEnterBackground, {true}},
          {&Coordinator::sceneDidEnterBackground, {}},
          {&Coordinator::sceneDidBecomeActive, {false}},
          {&Coordinator::sceneDidBecomeActive, {}}}},
        {"recording keeps the pools running",
         {{&Coordinator::recordingDidBecomeLive, {}},
          {&Coordinator::sceneDidEnterBackground, {}},
          {&Coordinator::recordingDidEnd, {true}},
          {&Coordinator::recordingDidBecomeLive, {false}}}},
        {"end without a begin stays at zero",
         {{&Coordinator::endWorkAssertion, {}},
          {&Coordinator::sceneDidEnterBackground, {true}},
          {&Coordinator::endWorkAssertion, {}},
          {&Coordinator::beginWorkAssertion, {false}},
          {&Coordinator::endWorkAssertion, {true}}}},
        {"nested assertions",
         {{&Coordinator::sceneDidEnterBackground, {true}},
          {&Coordinator::beginWorkAssertion, {false}},
          {&Coordinator::beginWorkAssertion, {}},
          {&Coordinator::endWorkAssertion, {}},
          {&Coordinator::endWorkAssertion, {true}}}},
        {"reset drops every assertion",
         {{&Coordinator::beginWorkAssertion, {}},
          {&Coordinator::beginWorkAssertion, {}},
          {&Coordinator::sceneDidEnterBackground, {}},
          {&Coordinator::resetWorkAssertions, {true}},
          {&Coordinator::endWorkAssertion, {}}}},
        {"active while resumed", {{&Coordinator::sceneDidBecomeActive, {}}}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        std::vector<bool> posted;
        Coordinator coordinator([&](bool suspend) { posted.push_back(suspend); });
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            posted.clear();
            (coordinator.*scenario.steps[i].operation)();
            EXPECT_EQ(posted, scenario.steps[i].posts) << "step " << i;
            EXPECT_EQ(coordinator.applied(), coordinator.state().isSceneBackground &&
                                                 coordinator.state().assertionDepth == 0 &&
                                                 !coordinator.state().isRecordingLive);
            EXPECT_GE(coordinator.state().assertionDepth, 0);
        }
    }
}

TEST(DatabaseSuspensionCoordinator, StartsResumedWithNothingAsserted) {
    Coordinator coordinator([](bool) { FAIL() << "nothing to post"; });
    EXPECT_EQ(coordinator.state(), DatabaseSuspensionState{});
    EXPECT_FALSE(coordinator.applied());
}

std::vector<std::string> logLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream stream(Testing::readFile(file));
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line.substr(line.find(' ') + 1));  // without the timestamp
    }
    return lines;
}

// The file sink is process-wide, so the log lines are checked in one test.
TEST(DatabaseSuspensionCoordinator, LogsEachFlipUnderData) {
    TemporaryFolder folder;
    // Lines other tests of this process left queued belong to their own sink, not this one.
    Async::blockOn([] { return TembraLogger::flush(); });
    TembraLogger::installFileSink(std::make_shared<RollingFileLogSink>(folder.path(), "tembra"));
    Coordinator coordinator([](bool) {});
    coordinator.beginWorkAssertion();
    coordinator.sceneDidEnterBackground();
    coordinator.endWorkAssertion();
    coordinator.endWorkAssertion();
    coordinator.recordingDidBecomeLive();
    Async::blockOn([] { return TembraLogger::flush(); });
    EXPECT_EQ(logLines(folder.path() / "tembra.log"),
              (std::vector<std::string>{
                  "[debug] [data] database suspended background=true assertions=0 recording=false",
                  "[debug] [data] database resumed background=true assertions=0 recording=true"}));
}

// The process-wide coordinator drives every pool through the access layer's notifications.
TEST(DatabaseSuspension, SuspendsAndResumesPoolsThatObserveIt) {
    TemporaryFolder folder;
    auto pool = SQLite::Pool::open(folder.path() / "global.sqlite", {.label = "global"});
    pool->write([](SQLite::Connection& db) { db.execute("CREATE TABLE t (x INTEGER)"); });
    const auto readCount = [&] {
        return pool->read([](SQLite::Connection& db) {
            return db.fetchInteger("SELECT count(*) FROM t").value_or(-1);
        });
    };
    DatabaseSceneActivityReader scene;
    DatabaseRecordingLivenessReporter liveness;

    DatabaseSuspension::sceneDidEnterBackground();
    EXPECT_TRUE(scene.isSceneBackground());
    EXPECT_TRUE(pool->isSuspended());
    try {
        readCount();
        ADD_FAILURE() << "a suspended pool refuses reads";
    } catch (const std::exception& error) {
        EXPECT_EQ(TembraDatabaseError::from(error),
                  TembraDatabaseError(TembraDatabaseError::Kind::databaseSuspended));
    }

    liveness.recordingDidBecomeLive();
    EXPECT_FALSE(pool->isSuspended());
    EXPECT_EQ(readCount(), 0);
    liveness.recordingDidEnd();
    EXPECT_TRUE(pool->isSuspended());

    DatabaseSuspension::sceneDidBecomeActive();
    EXPECT_FALSE(scene.isSceneBackground());
    EXPECT_FALSE(pool->isSuspended());
    EXPECT_EQ(readCount(), 0);
    EXPECT_EQ(DatabaseSuspension::state(), DatabaseSuspensionState{});
}

TEST(BackgroundWorkReason, RawTextsAreTheCaseNames) {
    const char* names[] = {"syncPush", "calendarConnect", "oauthRedirect", "recordingFinalize"};
    ASSERT_EQ(allBackgroundWorkReasons.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allBackgroundWorkReasons[i]), names[i]);
        EXPECT_EQ(backgroundWorkReasonFromRawValue(names[i]), allBackgroundWorkReasons[i]);
    }
    EXPECT_EQ(backgroundWorkReasonFromRawValue("SyncPush"), std::nullopt);
}

// Spawns `make` on the shared pool and drives the main actor until it has finished.
template <class Make>
auto runDrivingMainActor(Make make) {
    auto handle = Async::spawn(Async::ThreadPool::shared(), std::move(make));
    Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    return handle;
}

TEST(UnassertedBackgroundWork, RunsTheWorkOnTheMainActorAndHandsBackItsOutcome) {
    auto work = std::make_shared<UnassertedBackgroundWork>();
    BackgroundWorkAsserting& asserting = *work;

    auto value = runDrivingMainActor([&]() -> Async::Task<std::string> {
        co_return co_await asserting.perform(
            BackgroundWorkReason::syncPush, []() -> Async::Task<std::string> {
                co_return Async::MainActor::isCurrent() ? "main" : "elsewhere";
            });
    });
    EXPECT_EQ(value.get(), "main");

    auto failure = runDrivingMainActor([&]() -> Async::Task<int> {
        co_return co_await asserting.perform(BackgroundWorkReason::recordingFinalize,
                                             []() -> Async::Task<int> {
                                                 throw std::runtime_error("finalize failed");
                                                 co_return 0;
                                             });
    });
    EXPECT_THROW(failure.get(), std::runtime_error);

    bool ran = false;
    auto nothing = runDrivingMainActor([&]() -> Async::Task<void> {
        co_await asserting.perform(BackgroundWorkReason::oauthRedirect, [&]() -> Async::Task<void> {
            ran = Async::MainActor::isCurrent();
            co_return;
        });
    });
    nothing.get();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace TembraCore
