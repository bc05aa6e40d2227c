#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Platform/Async/Task.h"
#include "Platform/Async/UniqueFunction.h"

namespace TembraCore {

struct DatabaseSuspensionState {
    bool isSceneBackground = false;
    // Pieces of background work currently asserted; never below 0.
    std::int64_t assertionDepth = 0;
    bool isRecordingLive = false;

    bool operator==(const DatabaseSuspensionState&) const = default;
};

// Decides whether the connection pools should stop touching their files: exactly while the scene
// is in the background with no asserted work and no live recording. Every change re-evaluates the
// rule and calls `post` (true to suspend, false to resume) only when the answer flips, before the
// changing call returns. Belongs to the main actor and takes no lock.
class DatabaseSuspensionCoordinator {
  public:
    using Post = std::function<void(bool suspend)>;

    explicit DatabaseSuspensionCoordinator(Post post);

    void sceneDidEnterBackground();
    void sceneDidBecomeActive();
    void beginWorkAssertion();
    void endWorkAssertion();
    void resetWorkAssertions();
    void recordingDidBecomeLive();
    void recordingDidEnd();

    const DatabaseSuspensionState& state() const { return state_; }
    // Whether the suspension is in force: the last value handed to `post`.
    bool applied() const { return applied_; }

  private:
    void reevaluate();

    DatabaseSuspensionState state_;
    bool applied_ = false;
    Post post_;
};

// The process-wide coordinator, created on first use; its `post` sends the access layer's suspend
// and resume notifications to every pool that observes them. Call on the main actor.
namespace DatabaseSuspension {

DatabaseSuspensionCoordinator& shared();

void sceneDidEnterBackground();
void sceneDidBecomeActive();
void beginWorkAssertion();
void endWorkAssertion();
void resetWorkAssertions();
void recordingDidBecomeLive();
void recordingDidEnd();
DatabaseSuspensionState state();

}  // namespace DatabaseSuspension

// Kinds of work that may need to outlive the foreground.
enum class BackgroundWorkReason { syncPush, calendarConnect, oauthRedirect, recordingFinalize };

inline constexpr std::array<BackgroundWorkReason, 4> allBackgroundWorkReasons = {
    BackgroundWorkReason::syncPush, BackgroundWorkReason::calendarConnect,
    BackgroundWorkReason::oauthRedirect, BackgroundWorkReason::recordingFinalize};

// The raw text is the case name.
std::string_view rawValue(BackgroundWorkReason reason);
std::optional<BackgroundWorkReason> backgroundWorkReasonFromRawValue(std::string_view text);

// How the recording flow reports a live recording; both reports arrive on the main actor.
class RecordingLivenessReporting {
  public:
    virtual ~RecordingLivenessReporting() = default;
    virtual void recordingDidBecomeLive() = 0;
    virtual void recordingDidEnd() = 0;
};

// Whether the application's scene is in the background; read on the main actor.
class SceneActivityReading {
  public:
    virtual ~SceneActivityReading() = default;
    virtual bool isSceneBackground() const = 0;
};

// Reports to the process-wide coordinator.
struct DatabaseRecordingLivenessReporter final : RecordingLivenessReporting {
    void recordingDidBecomeLive() override;
    void recordingDidEnd() override;
};

// Answers from the process-wide coordinator.
struct DatabaseSceneActivityReader final : SceneActivityReading {
    bool isSceneBackground() const override;
};

// Runs a piece of work that may need to outlive the foreground. The work is a callable returning
// an Async::Task<T>; it runs on the main actor, and its result or error is the caller's.
class BackgroundWorkAsserting {
  public:
    virtual ~BackgroundWorkAsserting() = default;

    template <class Work>
    auto perform(BackgroundWorkReason reason, Work work) -> std::invoke_result_t<Work&> {
        using T = typename std::invoke_result_t<Work&>::value_type;
        // The erased body is built in a named local: GCC 12 can destroy a temporary with captures
        // twice when it is created inside the co_await expression.
        if constexpr (std::is_void_v<T>) {
            Async::UniqueFunction<Async::Task<void>()> body =
                [work = std::move(work)]() mutable -> Async::Task<void> { co_await work(); };
            co_await performErased(reason, std::move(body));
        } else {
            std::optional<T> result;
            Async::UniqueFunction<Async::Task<void>()> body =
                [&result, work = std::move(work)]() mutable -> Async::Task<void> {
                T value = co_await work();
                result.emplace(std::move(value));
            };
            co_await performErased(reason, std::move(body));
            co_return std::move(*result);
        }
    }

  protected:
    // One implementation for every result type: `work` runs the caller's work and keeps its
    // result; its error is to be rethrown.
    virtual Async::Task<void> performErased(BackgroundWorkReason reason,
                                            Async::UniqueFunction<Async::Task<void>()> work) = 0;
};

// Takes no operating-system assertion and ignores the reason: the desktop application is never
// suspended for being in the background. Runs the work on the main actor.
struct UnassertedBackgroundWork final : BackgroundWorkAsserting {
  protected:
    Async::Task<void> performErased(BackgroundWorkReason reason,
                                    Async::UniqueFunction<Async::Task<void>()> work) override;
};

}  // namespace TembraCore
