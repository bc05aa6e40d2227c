#pragma once

// Small locks for state that the engine shares between tasks and threads: transcription results
// filled by several windows, loaded model references read before every prediction.

#include <memory>
#include <mutex>
#include <utility>

namespace TessaronCore {

// A plain, non-recursive lock; it must be released by the thread that took it.
class UnfairLock {
  public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    // Runs `body` with the lock held; the lock is released whether it returns or throws.
    template <class Body>
    decltype(auto) withLock(Body&& body) {
        std::lock_guard guard(mutex_);
        return std::forward<Body>(body)();
    }

  private:
    std::mutex mutex_;
};

// A value behind its own lock. A copy carries its own copy of the value but shares the lock of the
// wrapper it was copied from. Single reads and writes are atomic; `modify` holds the lock for the
// whole mutation, so two concurrent mutations never lose one another's change.
template <class T>
class PropertyLock {
  public:
    PropertyLock() : lock_(std::make_shared<UnfairLock>()) {}
    explicit PropertyLock(T wrappedValue)
        : lock_(std::make_shared<UnfairLock>()), value_(std::move(wrappedValue)) {}

    PropertyLock(const PropertyLock& other)
        : lock_(other.lock_), value_(other.lock_->withLock([&] { return other.value_; })) {}
    PropertyLock& operator=(const PropertyLock& other) {
        if (this != &other)
            set(other.get());
        return *this;
    }

    T get() const {
        return lock_->withLock([&] { return value_; });
    }

    void set(T newValue) {
        // The old value is released inside the critical section, as the wrapper promises.
        lock_->withLock([&] { value_ = std::move(newValue); });
    }

    template <class Mutation>
    void modify(Mutation&& mutation) {
        lock_->withLock([&] { std::forward<Mutation>(mutation)(value_); });
    }

    // Runs `reader` on the value with the lock held (for encoding the value in place). The reader
    // must not touch this wrapper again.
    template <class Reader>
    decltype(auto) read(Reader&& reader) const {
        return lock_->withLock(
            [&]() -> decltype(auto) { return std::forward<Reader>(reader)(value_); });
    }

    bool sharesLockWith(const PropertyLock& other) const { return lock_ == other.lock_; }

  private:
    std::shared_ptr<UnfairLock> lock_;
    T value_{};
};

// A value in one heap block next to its lock, shared by every copy: copies see each other's writes.
template <class T>
class Protected {
  public:
    Protected() : block_(std::make_shared<Block>()) {}
    explicit Protected(T initialValue) : block_(std::make_shared<Block>(std::move(initialValue))) {}

    T get() const {
        return block_->lock.withLock([&] { return block_->value; });
    }

    void set(T newValue) {
        block_->lock.withLock([&] { block_->value = std::move(newValue); });
    }

    template <class Mutation>
    void modify(Mutation&& mutation) {
        block_->lock.withLock([&] { std::forward<Mutation>(mutation)(block_->value); });
    }

  private:
    struct Block {
        Block() = default;
        explicit Block(T initial) : value(std::move(initial)) {}
        UnfairLock lock;
        T value{};
    };
    std::shared_ptr<Block> block_;
};

}  // namespace TessaronCore
