#include "TembraCore/Database/DatabaseSuspension.h"

#include <string>

#include "Platform/Async/Actor.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

namespace {

std::string_view flag(bool value) {
    return value ? "true" : "false";
}

bool callsForSuspension(const DatabaseSuspensionState& state) {
    return state.isSceneBackground && state.assertionDepth == 0 && !state.isRecordingLive;
}

}  // namespace

DatabaseSuspensionCoordinator::DatabaseSuspensionCoordinator(Post post) : post_(std::move(post)) {}

void DatabaseSuspensionCoordinator::sceneDidEnterBackground() {
    state_.isSceneBackground = true;
    reevaluate();
}

void DatabaseSuspensionCoordinator::sceneDidBecomeActive() {
    state_.isSceneBackground = false;
    reevaluate();
}

void DatabaseSuspensionCoordinator::beginWorkAssertion() {
    state_.assertionDepth += 1;
    reevaluate();
}

void DatabaseSuspensionCoordinator::endWorkAssertion() {
    if (state_.assertionDepth > 0) {
        state_.assertionDepth -= 1;
    }
    reevaluate();
}

void DatabaseSuspensionCoordinator::resetWorkAssertions() {
    state_.assertionDepth = 0;
    reevaluate();
}

void DatabaseSuspensionCoordinator::recordingDidBecomeLive() {
    state_.isRecordingLive = true;
    reevaluate();
}

void DatabaseSuspensionCoordinator::recordingDidEnd() {
    state_.isRecordingLive = false;
    reevaluate();
}

void DatabaseSuspensionCoordinator::reevaluate() {
    const bool suspend = callsForSuspension(state_);
    if (suspend == applied_) {
        return;
    }
    applied_ = suspend;
    post_(suspend);
    static const TembraLogger log("data");
    log.debug(std::string("database ") + (suspend ? "suspended" : "resumed") +
              " background=" + std::string(flag(state_.isSceneBackground)) +
              " assertions=" + std::to_string(state_.assertionDepth) +
              " recording=" + std::string(flag(state_.isRecordingLive)));
}

namespace DatabaseSuspension {

DatabaseSuspensionCoordinator& shared() {
    static DatabaseSuspensionCoordinator coordinator([](bool suspend) {
        if (suspend) {
            SQLite::postSuspendNotification();
        } else {
            SQLite::postResumeNotification();
        }
    });
    return coordinator;
}

void sceneDidEnterBackground() {
    shared().sceneDidEnterBackground();
}

void sceneDidBecomeActive() {
    shared().sceneDidBecomeActive();
}

void beginWorkAssertion() {
    shared().beginWorkAssertion();
}

void endWorkAssertion() {
    shared().endWorkAssertion();
}

void resetWorkAssertions() {
    shared().resetWorkAssertions();
}

void recordingDidBecomeLive() {
    shared().recordingDidBecomeLive();
}

void recordingDidEnd() {
    shared().recordingDidEnd();
}

DatabaseSuspensionState state() {
    return shared().state();
}

}  // namespace DatabaseSuspension

std::string_view rawValue(BackgroundWorkReason reason) {
    switch (reason) {
        case BackgroundWorkReason::syncPush:
            return "syncPush";
        case BackgroundWorkReason::calendarConnect:
            return "calendarConnect";
        case BackgroundWorkReason::oauthRedirect:
            return "oauthRedirect";
        case BackgroundWorkReason::recordingFinalize:
            return "recordingFinalize";
    }
    return "syncPush";
}

std::optional<BackgroundWorkReason> backgroundWorkReasonFromRawValue(std::string_view text) {
    for (auto reason : allBackgroundWorkReasons) {
        if (rawValue(reason) == text) {
            return reason;
        }
    }
    return std::nullopt;
}

void DatabaseRecordingLivenessReporter::recordingDidBecomeLive() {
    DatabaseSuspension::recordingDidBecomeLive();
}

void DatabaseRecordingLivenessReporter::recordingDidEnd() {
    DatabaseSuspension::recordingDidEnd();
}

bool DatabaseSceneActivityReader::isSceneBackground() const {
    return DatabaseSuspension::state().isSceneBackground;
}

Async::Task<void> UnassertedBackgroundWork::performErased(
    BackgroundWorkReason, Async::UniqueFunction<Async::Task<void>()> work) {
    co_await Async::enterMainActor();
    co_await work();
}

}  // namespace TembraCore
