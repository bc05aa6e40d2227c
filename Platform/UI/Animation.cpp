#include "Platform/UI/Animation.h"

#include <cmath>

namespace UI {

namespace {

double bezier(double a, double b, double t) {
    // Cubic Bezier through 0, a, b, 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

thread_local Transaction activeTransaction;

}  // namespace

double TimingCurve::value(double x) const {
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    // Newton steps on x(t), falling back to bisection where the slope vanishes.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(p1x, p2x, t) - x;
        if (std::abs(error) < 1e-7) {
            return bezier(p1y, p2y, t);
        }
        const double slope = bezierSlope(p1x, p2x, t);
        if (std::abs(slope) < 1e-6) {
            break;
        }
        t -= error / slope;
    }
    double lo = 0;
    double hi = 1;
    t = x;
    for (int i = 0; i < 40; ++i) {
        const double current = bezier(p1x, p2x, t);
        if (std::abs(current - x) < 1e-7) {
            break;
        }
        (current < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(p1y, p2y, t);
}

const Transaction& Transaction::current() {
    return activeTransaction;
}

void withTransaction(const Transaction& transaction, const std::function<void()>& body) {
    const Transaction previous = activeTransaction;
    activeTransaction = transaction;
    try {
        body();
    } catch (...) {
        activeTransaction = previous;
        throw;
    }
    activeTransaction = previous;
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    Transaction transaction;
    transaction.animation = animation;
    withTransaction(transaction, body);
}

}  // namespace UI
