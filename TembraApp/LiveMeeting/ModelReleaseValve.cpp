#include "TembraApp/LiveMeeting/ModelReleaseValve.h"

#include <algorithm>

namespace TembraApp {

namespace model_release_valve_detail {

Async::Task<void> poll(std::weak_ptr<ModelReleaseValve> weak, Async::Clock* clock) {
    while (true) {
        const bool cancelledBefore = co_await Async::isCancelled();
        if (cancelledBefore)
            co_return;
        try {
            co_await Async::sleep(*clock, TembraCore::ModelReleasePolicy::pollInterval);
        } catch (...) {
        }
        co_await Async::enterMainActor();
        const bool cancelledAfter = co_await Async::isCancelled();
        if (cancelledAfter)
            co_return;
        if (const auto valve = weak.lock())
            valve->evaluate(TembraCore::ModelReleaseTrigger::idleTimer);
    }
}

}  // namespace model_release_valve_detail

ModelReleaseValve::Dependencies ModelReleaseValve::watching(
    std::vector<WarmModelHolder> holders, std::function<bool()> isAutoRecordCountdownLive,
    std::function<std::int64_t()> nowMs) {
    using TembraCore::MeetingFlowState;
    const auto all = std::make_shared<const std::vector<WarmModelHolder>>(std::move(holders));
    Dependencies deps;
    deps.flowState = [all] {
        for (const WarmModelHolder& holder : *all) {
            const MeetingFlowState state = holder.flowState();
            if (!TembraCore::ModelReleasePolicy::isQuiescent(state, false, false))
                return state;
        }
        return all->empty() ? MeetingFlowState::idle() : all->front().flowState();
    };
    deps.isAutoRecordCountdownLive = std::move(isAutoRecordCountdownLive);
    deps.isWarmupInFlight = [all] {
        return std::any_of(all->begin(), all->end(),
                           [](const WarmModelHolder& holder) { return holder.isWarmupInFlight(); });
    };
    deps.isModelResident = [all] {
        return std::any_of(all->begin(), all->end(),
                           [](const WarmModelHolder& holder) { return holder.isModelResident(); });
    };
    deps.release = [all](TembraCore::ModelReleaseTrigger trigger) {
        for (const WarmModelHolder& holder : *all) {
            if (holder.isModelResident())
                holder.release(trigger);
        }
    };
    deps.nowMs = std::move(nowMs);
    return deps;
}

ModelReleaseValve::ModelReleaseValve(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    if (!dependencies_.clock)
        dependencies_.clock = &Async::ContinuousClock::shared();
    if (!dependencies_.startPressureSource) {
        dependencies_.startPressureSource = [](std::function<void()> handler) {
            return std::unique_ptr<MemoryPressureSource>(
                MemoryPressureWatcher::start(std::move(handler)));
        };
    }
}

ModelReleaseValve::~ModelReleaseValve() {
    if (pollTask_)
        pollTask_->cancel();
}

void ModelReleaseValve::start() {
    stop();
    std::weak_ptr<ModelReleaseValve> weak = weak_from_this();
    pollTask_ = Async::spawn(Async::MainActor::executor(), [weak, clock = dependencies_.clock] {
        return model_release_valve_detail::poll(weak, clock);
    });
    pressureSource_ = dependencies_.startPressureSource([weak] {
        if (const auto valve = weak.lock())
            valve->evaluate(TembraCore::ModelReleaseTrigger::memoryPressure);
    });
}

void ModelReleaseValve::stop() {
    if (pollTask_)
        pollTask_->cancel();
    pollTask_.reset();
    if (pressureSource_)
        pressureSource_->cancel();
    pressureSource_.reset();
    idleTracker_.reset();
}

void ModelReleaseValve::evaluate(TembraCore::ModelReleaseTrigger trigger) {
    using namespace TembraCore;
    const MeetingFlowState state = dependencies_.flowState();
    const bool countdown = dependencies_.isAutoRecordCountdownLive();
    const bool warming = dependencies_.isWarmupInFlight();
    const std::int64_t now = dependencies_.nowMs();
    const bool quiet = ModelReleasePolicy::isQuiescent(state, countdown, warming);
    const std::int64_t idleMs = idleTracker_.observe(quiet, now);
    const ModelReleasePolicy::Input input{
        trigger, state, countdown, warming, dependencies_.isModelResident(), idleMs};
    if (!input.isModelResident)
        return;
    if (ModelReleasePolicy::shouldRelease(input)) {
        dependencies_.release(trigger);
        idleTracker_.reset();
        return;
    }
    if (!quiet && trigger == ModelReleaseTrigger::memoryPressure)
        log_.info("model release deferred — memory pressure arrived while state=" +
                  state.logLabel());
}

}  // namespace TembraApp
