#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

#include <algorithm>
#include <utility>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Executor.h"

namespace TembraDesignSystem {

InterimLine::InterimLine(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
                         bool subSpeakerPending, std::string stableText, std::string volatileText,
                         std::int64_t edgeMs)
    : speaker(speaker),
      subSpeakerId(std::move(subSpeakerId)),
      stableText(std::move(stableText)),
      volatileText(std::move(volatileText)),
      edgeMs(edgeMs) {
    this->subSpeakerPending =
        subSpeakerPending && speaker == TembraCore::Speaker::system && !this->subSpeakerId;
    text = this->stableText;
    if (!this->volatileText.empty())
        text += (text.empty() ? "" : " ") + this->volatileText;
}

InterimLine InterimLine::settled(TembraCore::Speaker speaker,
                                 std::optional<std::string> subSpeakerId, bool subSpeakerPending,
                                 std::string text, std::int64_t edgeMs) {
    return InterimLine(speaker, std::move(subSpeakerId), subSpeakerPending, std::move(text), "",
                       edgeMs);
}

// The wait before a bleed retraction, on the main actor.
struct MicRetraction {
    static Async::Task<void> run(std::weak_ptr<LiveInterimModel> weak, Async::Clock& clock,
                                 Async::Clock::Instant deadline) {
        try {
            co_await Async::sleepUntil(clock, deadline);
        } catch (const Async::CancellationError&) {
            co_return;
        }
        const bool cancelled = co_await Async::isCancelled();
        const auto model = weak.lock();
        if (cancelled || !model || !model->interim.peek().contains(TembraCore::Speaker::mic))
            co_return;
        model->pendingMicRetract_.reset();
        model->performMicRetraction();
    }
};

LiveInterimModel::LiveInterimModel(std::function<std::int64_t()> now, Async::Clock& sleepClock)
    : now_(std::move(now)), sleepClock_(sleepClock) {}

LiveInterimModel::~LiveInterimModel() {
    cancelPendingRetraction();
}

const std::shared_ptr<LiveInterimModel>& LiveInterimModel::fallback() {
    static const std::shared_ptr<LiveInterimModel> shared = std::make_shared<LiveInterimModel>([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Async::ContinuousClock::shared().now())
            .count();
    });
    return shared;
}

std::vector<InterimLine> LiveInterimModel::lines() const {
    std::vector<InterimLine> present;
    for (const TembraCore::Speaker speaker : TembraCore::allSpeakers) {
        const auto found = interim.get().find(speaker);
        if (found != interim.get().end())
            present.push_back(found->second);
    }
    // Stable, so on equal edges the microphone, listed first, stays first.
    std::stable_sort(present.begin(), present.end(),
                     [](const auto& a, const auto& b) { return a.edgeMs < b.edgeMs; });
    return present;
}

void LiveInterimModel::show(InterimLine line) {
    const TembraCore::Speaker speaker = line.speaker;
    if (line.text.empty()) {
        clear(speaker);
        return;
    }
    interim.modify([&](auto& all) { all[speaker] = std::move(line); });
    const std::int64_t shownAt = now_();
    shownAtMs.modify([&](auto& all) { all[speaker] = shownAt; });
    if (speaker == TembraCore::Speaker::mic)
        cancelPendingRetraction();
}

void LiveInterimModel::finalize(TembraCore::Speaker speaker, std::int64_t endOffsetMs) {
    const auto found = interim.peek().find(speaker);
    if (found == interim.peek().end() || endOffsetMs < found->second.edgeMs)
        return;
    clear(speaker);
}

void LiveInterimModel::clear(TembraCore::Speaker speaker) {
    if (interim.peek().contains(speaker))
        interim.modify([&](auto& all) { all.erase(speaker); });
    forgetShown(speaker);
}

void LiveInterimModel::forgetShown(TembraCore::Speaker speaker) {
    if (shownAtMs.peek().contains(speaker))
        shownAtMs.modify([&](auto& all) { all.erase(speaker); });
    if (speaker == TembraCore::Speaker::mic)
        cancelPendingRetraction();
}

void LiveInterimModel::reset() {
    interim.set({});
    shownAtMs.set({});
    cancelPendingRetraction();
    retractingMic.set(false);
}

void LiveInterimModel::replaceLines(const std::vector<InterimLine>& lines) {
    std::map<TembraCore::Speaker, InterimLine> byChannel;
    for (const auto& line : lines)
        byChannel[line.speaker] = line;
    const std::int64_t shownAt = now_();
    std::map<TembraCore::Speaker, std::int64_t> shown;
    for (const auto& entry : byChannel)
        shown[entry.first] = shownAt;
    interim.set(std::move(byChannel));
    shownAtMs.set(std::move(shown));
}

void LiveInterimModel::retractMic() {
    if (!interim.peek().contains(TembraCore::Speaker::mic) || pendingMicRetract_ ||
        retractingMic.peek()) {
        return;
    }
    const std::int64_t t = now_();
    const auto recorded = shownAtMs.peek().find(TembraCore::Speaker::mic);
    const std::int64_t shown = recorded != shownAtMs.peek().end() ? recorded->second : now_();
    const std::int64_t remaining = micRetractGraceMs - (t - shown);
    if (remaining <= 0) {
        performMicRetraction();
        return;
    }
    std::weak_ptr<LiveInterimModel> weak = weak_from_this();
    Async::Clock* clock = &sleepClock_;
    const Async::Clock::Instant deadline = sleepClock_.now() + std::chrono::milliseconds(remaining);
    pendingMicRetract_ = Async::spawn(Async::MainActor::executor(), [weak, clock, deadline] {
        return MicRetraction::run(weak, *clock, deadline);
    });
}

void LiveInterimModel::performMicRetraction() {
    retractingMic.set(true);
    clear(TembraCore::Speaker::mic);
    std::weak_ptr<LiveInterimModel> weak = weak_from_this();
    Async::MainActor::executor().post([weak] {
        if (const auto model = weak.lock())
            model->retractingMic.set(false);
    });
}

void LiveInterimModel::cancelPendingRetraction() {
    if (pendingMicRetract_)
        pendingMicRetract_->cancel();
    pendingMicRetract_.reset();
}

}  // namespace TembraDesignSystem
