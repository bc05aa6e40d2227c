#pragma once

// The question asked before a recording stops, and the pill shown while the transcript is being
// finished after it.

#include <functional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmRequest.h"

namespace TembraDesignSystem {

// The card: worded for the register and for whether a summary follows. Each press calls its
// action once and nothing else; closing the card is the holder's business.
struct StopConfirmModal final : UI::CompositeView {
    StopConfirmModal(bool summaryWillGenerate, CaptureRegister captureRegister,
                     std::function<void()> onKeepListening, std::function<void()> onStop)
        : summaryWillGenerate(summaryWillGenerate),
          captureRegister(captureRegister),
          onKeepListening(std::move(onKeepListening)),
          onStop(std::move(onStop)) {}

    static std::string messageKey(CaptureRegister captureRegister, bool summaryWillGenerate);

    bool summaryWillGenerate;
    CaptureRegister captureRegister;
    std::function<void()> onKeepListening;
    std::function<void()> onStop;

    UI::View body(UI::Context& context) const override;
};

// A pill centred at the bottom of whatever it covers; the view beneath keeps its own controls.
struct StoppingOverlay final : UI::CompositeView {
    static constexpr double bottomSpace = 32;  // points below the pill

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
