#pragma once

// One row of the summarising progress list. The default list is fixed: the rows say what the
// pipeline does, not how far a particular run has got.

#include <string>
#include <vector>

namespace TembraDesignSystem {

struct SummarizingStep {
    enum class State { done, active, waiting };

    std::string id;  // identity of the row in its list
    std::string labelKey;
    State state = State::waiting;

    // The meeting register's default list, built once and shared.
    static const std::vector<SummarizingStep>& meetingDefaults();

    friend bool operator==(const SummarizingStep&, const SummarizingStep&) = default;
};

}  // namespace TembraDesignSystem
