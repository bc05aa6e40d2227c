#pragma once

// Observation: a model property read during a view body subscribes the evaluating host; a write
// that really changes the value re-evaluates the hosts that read it. Equal writes notify nobody.
// A property of a type without equality is written with `assign`, which always notifies.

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
    // Stores the value and notifies only when it differs from the stored one; returns whether it
    // notified. An equal value still replaces the stored one, for types whose equality looks at
    // part of them (an event target compared by id keeps the newest seed).
    bool set(T value) {
        const bool changed = !(value == value_);
        value_ = std::move(value);
        if (changed) {
            registrar_.notifyChanged();
        }
        return changed;
    }
    // Stores and notifies on every write: for types without value equality.
    void assign(T value) {
        value_ = std::move(value);
        registrar_.notifyChanged();
    }
    // Changes the value in place and notifies once, without comparing.
    template <class Change>
    void modify(Change&& change) {
        std::forward<Change>(change)(value_);
        registrar_.notifyChanged();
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
