#pragma once

// Work done out of a total, in units the owner chooses (samples for a transcription run). The
// engine, its transcription tasks and the caller share one object across threads, so every read
// and write takes the object's lock. A child counts for a number of its parent's units in
// proportion to its own fraction, and for all of them once it is finished.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Murmora {

class Progress {
  public:
    explicit Progress(std::int64_t totalUnitCount = 0) : total_(totalUnitCount) {}

    std::int64_t totalUnitCount() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    void setTotalUnitCount(std::int64_t count) {
        std::lock_guard lock(mutex_);
        total_ = count;
    }

    // The units completed here, with the pending units of every finished child.
    std::int64_t completedUnitCount() const {
        std::lock_guard lock(mutex_);
        return completedLocked();
    }
    void setCompletedUnitCount(std::int64_t count) {
        std::lock_guard lock(mutex_);
        completed_ = count;
    }

    // Locks run from parent to child only, so a child must not be an ancestor of this object.
    void addChild(std::shared_ptr<Progress> child, std::int64_t pendingUnitCount) {
        std::lock_guard lock(mutex_);
        children_.push_back({std::move(child), pendingUnitCount});
    }

    // 0 while the total is not positive; never above 1.
    double fractionCompleted() const {
        std::lock_guard lock(mutex_);
        if (total_ <= 0)
            return 0;
        double completed = static_cast<double>(completed_);
        for (const auto& child : children_) {
            completed +=
                child.progress->fractionCompleted() * static_cast<double>(child.pendingUnitCount);
        }
        const double fraction = completed / static_cast<double>(total_);
        return fraction > 1 ? 1 : fraction;
    }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return total_ > 0 && completedLocked() >= total_;
    }

  private:
    struct Child {
        std::shared_ptr<Progress> progress;
        std::int64_t pendingUnitCount = 0;
    };

    std::int64_t completedLocked() const {
        std::int64_t completed = completed_;
        for (const auto& child : children_) {
            if (child.progress->isFinished())
                completed += child.pendingUnitCount;
        }
        return completed;
    }

    mutable std::mutex mutex_;
    std::int64_t total_ = 0;
    std::int64_t completed_ = 0;
    std::vector<Child> children_;
};

}  // namespace Murmora
