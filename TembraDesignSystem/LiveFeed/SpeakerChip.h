#pragma once

// The avatar and name at the head of a turn. Given an action it becomes the button that starts
// naming the voice, with a hover wash, a hint (feed only) and a tooltip.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

struct SpeakerChip final : UI::CompositeView {
    enum class Variant { feed, transcript };

    SpeakerChip(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
                std::optional<std::int64_t> subSpeakerOrdinal,
                std::optional<std::string> resolvedName,
                std::optional<std::string> assignedPersonId, bool subSpeakerPending,
                Variant variant, std::function<void()> onTap)
        : speaker(speaker),
          subSpeakerId(std::move(subSpeakerId)),
          subSpeakerOrdinal(subSpeakerOrdinal),
          resolvedName(std::move(resolvedName)),
          assignedPersonId(std::move(assignedPersonId)),
          subSpeakerPending(subSpeakerPending),
          variant(variant),
          onTap(std::move(onTap)) {}

    TembraCore::Speaker speaker;
    std::optional<std::string> subSpeakerId;  // carried for the caller, never drawn
    std::optional<std::int64_t> subSpeakerOrdinal;
    std::optional<std::string> resolvedName;
    std::optional<std::string> assignedPersonId;
    bool subSpeakerPending;
    Variant variant;
    std::function<void()> onTap;  // empty: the chip is a plain label

    UI::View body(UI::Context& context) const override;

  private:
    UI::View label(const class Theme& theme, bool hovering) const;
};

}  // namespace TembraDesignSystem
