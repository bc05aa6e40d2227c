#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"

#include "Platform/Async/Executor.h"

namespace TembraDesignSystem {

namespace live_feed_model_detail {

Async::Task<void> consume(std::weak_ptr<LiveFeedModel> weak,
                          Async::Channel<TembraCore::FeedRow> rows,
                          std::function<void(LiveFeedModel&, TembraCore::FeedRow)> append) {
    while (auto row = co_await rows.next()) {
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return;
        const auto self = weak.lock();
        if (!self)
            co_return;
        append(*self, std::move(*row));
    }
}

}  // namespace live_feed_model_detail

LiveFeedModel::LiveFeedModel(std::int64_t otherAttendeeCount,
                             std::optional<std::string> otherAttendeeName)
    : otherAttendeeCount_(otherAttendeeCount), otherAttendeeName_(std::move(otherAttendeeName)) {}

LiveFeedModel::~LiveFeedModel() {
    cancelSubscription();
}

void LiveFeedModel::subscribe(Async::Channel<TembraCore::FeedRow> stream) {
    cancelSubscription();
    rows.set({});
    std::weak_ptr<LiveFeedModel> weak = weak_from_this();
    subscription_ = Async::spawn(Async::MainActor::executor(), [weak, stream] {
        return live_feed_model_detail::consume(
            weak, stream,
            [](LiveFeedModel& model, TembraCore::FeedRow row) { model.append(std::move(row)); });
    });
}

void LiveFeedModel::apply(const TembraCore::SubSpeakerUpdate& update) {
    std::vector<TembraCore::FeedRow> updated = rows.peek();
    for (auto& row : updated) {
        if (row.sequence != update.sequence)
            continue;
        row.subSpeakerId = update.outcome.subSpeakerId;
        row.subSpeakerPending = false;
        rows.set(std::move(updated));
        return;
    }
}

void LiveFeedModel::reset() {
    cancelSubscription();
    rows.set({});
}

void LiveFeedModel::append(TembraCore::FeedRow row) {
    std::vector<TembraCore::FeedRow> updated = rows.peek();
    updated.push_back(std::move(row));
    rows.set(std::move(updated));
}

void LiveFeedModel::cancelSubscription() {
    if (subscription_)
        subscription_->cancel();
    subscription_.reset();
}

}  // namespace TembraDesignSystem
