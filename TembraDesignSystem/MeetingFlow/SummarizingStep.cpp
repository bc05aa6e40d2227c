#include "TembraDesignSystem/MeetingFlow/SummarizingStep.h"

namespace TembraDesignSystem {

const std::vector<SummarizingStep>& SummarizingStep::meetingDefaults() {
    static const std::vector<SummarizingStep> steps = {
        {"saved", "summarizing.step.saved", State::done},
        {"redacted", "summarizing.step.redacted", State::done},
        {"summarizing", "summarizing.step.summarizing", State::active},
        {"extracting", "summarizing.step.extracting", State::waiting},
    };
    return steps;
}

}  // namespace TembraDesignSystem
