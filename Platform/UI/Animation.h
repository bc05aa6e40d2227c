#pragma once

// Timing curves, animations and transactions. Animated values are sampled on the host's clock, so a
// test drives them with a manual clock.

#include <functional>
#include <optional>

namespace UI {

// A cubic Bezier timing curve from (0, 0) to (1, 1) with two inner control points.
struct TimingCurve {
    double p1x = 0;
    double p1y = 0;
    double p2x = 1;
    double p2y = 1;

    // Progress (y) at time fraction x in 0...1.
    double value(double x) const;
    friend bool operator==(const TimingCurve&, const TimingCurve&) = default;
};

struct Animation {
    TimingCurve curve;
    double duration = 0;  // seconds
    friend bool operator==(const Animation&, const Animation&) = default;
};

// How a view enters and leaves: the opacity and scale (about its centre) it comes from and goes
// to. Identity is (1, 1).
struct ViewTransition {
    double opacity = 0;
    double scale = 1;

    static ViewTransition fade() { return {0, 1}; }
    static ViewTransition fadeAndScale(double scale) { return {0, scale}; }
    friend bool operator==(const ViewTransition&, const ViewTransition&) = default;
};

// How the state changes made inside it are shown.
struct Transaction {
    bool disablesAnimations = false;
    std::optional<Animation> animation;

    // The transaction in force on this thread (the innermost `withTransaction`).
    static const Transaction& current();
};

// Runs `body` with `transaction` in force; changes made inside carry it to the next evaluation.
void withTransaction(const Transaction& transaction, const std::function<void()>& body);
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);

}  // namespace UI
