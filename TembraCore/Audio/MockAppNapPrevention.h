#pragma once

#include <mutex>

#include "TembraCore/Audio/AppNapPrevention.h"

namespace TembraCore {

// Scripted nap prevention: records the calls, holds the activity at most once.
class MockAppNapPrevention final : public AppNapPrevention {
  public:
    Async::Task<void> begin() override;
    Async::Task<void> end() override;
    Async::Task<bool> isActive() override;

    int beginCount() const;
    int endCount() const;
    // At most 1: whether the activity was ever held.
    int maxDepth() const;

  private:
    mutable std::mutex lock_;
    bool isActive_ = false;
    int beginCount_ = 0;
    int endCount_ = 0;
    int maxDepth_ = 0;
    int depth_ = 0;
};

}  // namespace TembraCore
