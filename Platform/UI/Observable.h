#pragma once

// Observation: a model property read during a view body subscribes the evaluating host; a write
// that really changes the value re-evaluates the hosts that read it. Equal writes notify nobody.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace UI {

// What a host registers with the properties it reads.
struct InvalidationTarget {
    std::function<void()> invalidate;
};

class ObservationRegistrar {
  public:
    // Subscribes the host that is evaluating a body on this thread, if any.
    void access() const;
    void notifyChanged();
    std::size_t changeCount() const { return changes_; }

  private:
    mutable std::vector<std::weak_ptr<InvalidationTarget>> observers_;
    std::size_t changes_ = 0;
};

template <class T>
class Published {
  public:
    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}

    const T& get() const {
        registrar_.access();
        return value_;
    }
    // Reads without subscribing (for handlers and models).
    const T& peek() const { return value_; }
    // Stores and notifies only when the value differs; returns whether it did.
    bool set(T value) {
        if (value == value_) {
            return false;
        }
        value_ = std::move(value);
        registrar_.notifyChanged();
        return true;
    }
    std::size_t changeCount() const { return registrar_.changeCount(); }

  private:
    T value_{};
    ObservationRegistrar registrar_;
};

// The evaluation scope that `ObservationRegistrar::access` subscribes; set by the host.
class ObservationScope {
  public:
    explicit ObservationScope(std::shared_ptr<InvalidationTarget> target);
    ~ObservationScope();
    ObservationScope(const ObservationScope&) = delete;
    ObservationScope& operator=(const ObservationScope&) = delete;
    static const std::shared_ptr<InvalidationTarget>* current();

  private:
    const std::shared_ptr<InvalidationTarget>* previous_;
    std::shared_ptr<InvalidationTarget> target_;
};

}  // namespace UI
