#include "TembraDesignSystem/MeetingFlow/SummaryConsentModel.h"

#include <exception>
#include <utility>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"

namespace TembraDesignSystem {

std::shared_ptr<SummaryConsentModel> SummaryConsentModel::make(
    std::shared_ptr<SummaryConsentControlling> controls) {
    return std::shared_ptr<SummaryConsentModel>(new SummaryConsentModel(std::move(controls)));
}

SummaryConsentModel::SummaryConsentModel(std::shared_ptr<SummaryConsentControlling> controls)
    : controls_(std::move(controls)) {}

bool SummaryConsentModel::showsOptIn() const {
    const auto& current = snapshot_.get();
    return current.has_value() && !current->globalOptIn;
}

bool SummaryConsentModel::willSummarize() const {
    const auto& current = snapshot_.get();
    return current.has_value() && current->willSummarize();
}

bool SummaryConsentModel::granted() const {
    const auto& current = snapshot_.get();
    return current.has_value() && current->granted;
}

Async::Task<void> SummaryConsentModel::load(std::string transcriptionId) {
    if (!controls_ || transcriptionId.empty() || transcriptionId_.peek() == transcriptionId) {
        co_return;
    }
    transcriptionId_.set(transcriptionId);
    writeFailed_.set(false);
    // The previous meeting's consent must not stand in for this one's while the read runs.
    snapshot_.set(std::nullopt);
    const auto controls = controls_;
    const auto self = shared_from_this();
    std::optional<SummaryConsentSnapshot> read;
    try {
        read = co_await controls->snapshot(transcriptionId);
    } catch (...) {
        read.reset();
    }
    co_await Async::enterMainActor();
    // A later load has moved on: this answer belongs to a meeting no longer shown.
    if (self->transcriptionId_.peek() != transcriptionId) {
        co_return;
    }
    self->snapshot_.set(std::move(read));
}

void SummaryConsentModel::toggle() {
    const auto& current = snapshot_.peek();
    const auto& id = transcriptionId_.peek();
    if (!controls_ || !id || !current || writeInFlight_.peek()) {
        return;
    }
    const SummaryConsentSnapshot previous = *current;
    const std::string writtenId = *id;
    const bool newValue = !previous.granted;
    SummaryConsentSnapshot optimistic = previous;
    optimistic.granted = newValue;
    snapshot_.set(optimistic);
    writeFailed_.set(false);
    writeInFlight_.set(true);
    Async::spawn(Async::MainActor::executor(),
                 [weak = weak_from_this(), controls = controls_, writtenId, newValue, previous] {
                     return runWrite(weak, controls, writtenId, newValue, previous);
                 });
}

Async::Task<void> SummaryConsentModel::runWrite(std::weak_ptr<SummaryConsentModel> weak,
                                                std::shared_ptr<SummaryConsentControlling> controls,
                                                std::string writtenId, bool newValue,
                                                SummaryConsentSnapshot previous) {
    bool failed = false;
    try {
        if (newValue) {
            co_await controls->grant(writtenId);
        } else {
            co_await controls->revoke(writtenId);
        }
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    if (failed && model->transcriptionId_.peek() == writtenId) {
        model->snapshot_.set(previous);
        model->writeFailed_.set(true);
    }
    model->writeInFlight_.set(false);
}

}  // namespace TembraDesignSystem
