#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// The performance budget of one measured operation.
struct BenchmarkBudget {
    std::string operation;     // lower-case words joined by "-"
    double budgetSeconds = 0;  // seconds; a plain ratio for the two ratio rows
    std::string rationale;     // what is measured, on which corpus, and why this number

    bool operator==(const BenchmarkBudget&) const = default;
};

namespace BenchmarkBudgets {

// A measurement passes when it is at most 10 % over its budget.
inline constexpr double tolerance = 0.1;

// Every budget of the system, in a fixed order.
const std::vector<BenchmarkBudget>& all();

// The first budget whose operation is exactly `operation` (case-sensitive), if any.
std::optional<BenchmarkBudget> budget(std::string_view operation);

}  // namespace BenchmarkBudgets

// One measurement judged against its budget.
struct BenchmarkVerdict {
    std::string operation;
    double measuredSeconds = 0;
    double budgetSeconds = 0;
    double ceilingSeconds = 0;  // budgetSeconds × 1.1
    bool passed = false;        // measuredSeconds ≤ ceilingSeconds; a NaN measurement fails

    // Takes the budget's seconds and computes ceiling and outcome; the operation name is the one
    // given, not the budget's.
    static BenchmarkVerdict judge(std::string operation, double measuredSeconds,
                                  const BenchmarkBudget& budget);

    // "PASS fts-query: 12.3ms (budget 50.0ms, ceiling 55.0ms)".
    std::string summary() const;

    bool operator==(const BenchmarkVerdict&) const = default;
};

}  // namespace TembraCore
