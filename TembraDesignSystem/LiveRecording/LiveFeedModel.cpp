#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Platform/Async/Executor.h"

namespace TembraDesignSystem {

// The task that reads one recording's row stream into the model, on the main actor.
struct LiveFeedReading {
    static Async::Task<void> run(std::weak_ptr<LiveFeedModel> weak,
                                 Async::Channel<TembraCore::FeedRow> stream) {
        while (auto row = co_await stream.next()) {
            // A later subscription cancelled this one: its remaining rows belong to no recording
            // the model shows.
            const bool cancelled = co_await Async::isCancelled();
            if (cancelled)
                break;
            const auto model = weak.lock();
            if (!model)
                co_return;
            model->receive(std::move(*row));
        }
        if (const auto model = weak.lock())
            model->isAwaitingNextSegment.set(false);
    }
};

LiveFeedModel::LiveFeedModel(std::optional<std::int64_t> otherAttendeeCount,
                             std::optional<std::string> otherAttendeeName)
    : otherAttendeeCount_(otherAttendeeCount), otherAttendeeName_(std::move(otherAttendeeName)) {}

LiveFeedModel::~LiveFeedModel() {
    cancelSubscription();
}

void LiveFeedModel::subscribe(Async::Channel<TembraCore::FeedRow> stream) {
    cancelSubscription();
    rows.set({});
    earlyUpdates.set({});
    rebuild();
    std::weak_ptr<LiveFeedModel> weak = weak_from_this();
    subscription_ = Async::spawn(Async::MainActor::executor(),
                                 [weak, stream] { return LiveFeedReading::run(weak, stream); });
}

void LiveFeedModel::receive(TembraCore::FeedRow row) {
    const auto held = earlyUpdates.peek().find(row.sequence);
    if (held != earlyUpdates.peek().end()) {
        row = row.withSubSpeaker(held->second.subSpeakerId);
        earlyUpdates.modify([&](auto& updates) { updates.erase(row.sequence); });
    }
    append(std::move(row));
    isAwaitingNextSegment.set(false);
}

void LiveFeedModel::applySubSpeakerUpdate(std::int64_t sequence,
                                          const TembraCore::SubSpeakerUpdate::Outcome& outcome) {
    const auto& current = rows.peek();
    const auto found = std::find_if(current.begin(), current.end(),
                                    [&](const auto& row) { return row.sequence == sequence; });
    if (found == current.end()) {
        earlyUpdates.modify([&](auto& updates) { updates[sequence] = outcome; });
        return;
    }
    if (found->subSpeakerId)
        return;
    const auto index = static_cast<std::size_t>(found - current.begin());
    rows.modify([&](auto& all) { all[index] = all[index].withSubSpeaker(outcome.subSpeakerId); });
    rebuild();
}

void LiveFeedModel::reassign(const std::vector<std::int64_t>& sequences,
                             const std::optional<std::string>& subSpeakerId) {
    std::vector<TembraCore::FeedRow> updated = rows.peek();
    for (auto& row : updated) {
        if (std::find(sequences.begin(), sequences.end(), row.sequence) == sequences.end())
            continue;
        row.subSpeakerId = subSpeakerId;
        row.subSpeakerPending = false;
    }
    rows.set(std::move(updated));
    rebuild();
}

void LiveFeedModel::stop() {
    cancelSubscription();
    earlyUpdates.set({});
    isAwaitingNextSegment.set(false);
}

void LiveFeedModel::replaceRows(std::vector<TembraCore::FeedRow> newRows,
                                bool awaitingNextSegment) {
    rows.set(std::move(newRows));
    rebuild();
    isAwaitingNextSegment.set(awaitingNextSegment);
}

void LiveFeedModel::append(TembraCore::FeedRow row) {
    const std::size_t keptClosed = fold_.closed.size();
    fold_.append(row);
    rows.modify([&](auto& all) { all.push_back(std::move(row)); });
    // `turns` equals the fold's turns, and closed turns never change: only the tail from the
    // previously open turn on can differ. Publishing just that keeps a long meeting's append
    // independent of its length.
    std::vector<FeedTurn> tail(fold_.closed.begin() + static_cast<std::ptrdiff_t>(keptClosed),
                               fold_.closed.end());
    if (auto open = fold_.openTurn())
        tail.push_back(std::move(*open));
    const auto& current = turns.peek();
    const auto keptEnd = current.begin() + static_cast<std::ptrdiff_t>(keptClosed);
    if (std::equal(keptEnd, current.end(), tail.begin(), tail.end()))
        return;
    turns.modify([&](auto& list) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(keptClosed), list.end());
        list.insert(list.end(), std::make_move_iterator(tail.begin()),
                    std::make_move_iterator(tail.end()));
    });
}

void LiveFeedModel::rebuild() {
    fold_ = FeedGrouping::Fold(FeedGrouping::liveAnonymousGapMs);
    for (const auto& row : rows.peek())
        fold_.append(row);
    turns.set(fold_.turns());
}

void LiveFeedModel::cancelSubscription() {
    if (subscription_)
        subscription_->cancel();
    subscription_.reset();
}

}  // namespace TembraDesignSystem
