#pragma once

// Working memory kept between predictions. The encoder's buffers run to tens of megabytes; taking
// them fresh for every window costs page faults and zeroing comparable to the arithmetic. Each
// prediction borrows one workspace, so concurrent predictions never share one.

#include <memory>
#include <mutex>
#include <vector>

namespace ML::Internal {

template <class Workspace>
class WorkspacePool {
  public:
    class Lease {
      public:
        Lease(WorkspacePool& pool, std::unique_ptr<Workspace> workspace)
            : pool_(pool), workspace_(std::move(workspace)) {}
        ~Lease() { pool_.giveBack(std::move(workspace_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Workspace& operator*() const { return *workspace_; }
        Workspace* operator->() const { return workspace_.get(); }

      private:
        WorkspacePool& pool_;
        std::unique_ptr<Workspace> workspace_;
    };

    Lease borrow() {
        std::lock_guard lock(mutex_);
        if (idle_.empty())
            return Lease(*this, std::make_unique<Workspace>());
        auto workspace = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(workspace));
    }

  private:
    void giveBack(std::unique_ptr<Workspace> workspace) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(workspace));
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Workspace>> idle_;
};

}  // namespace ML::Internal
