#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// The two texts of one model call, whichever backend carries it.
struct AssembledPrompt {
    std::string system;
    std::string user;

    bool operator==(const AssembledPrompt&) const = default;
};

// The summariser's prompts: their wording, line breaks and order are its behaviour.
namespace SummaryPromptBuilder {

// The system text (role sentence, task sentence, reply template) and the user text (attendees,
// the recording date except for overviews, then the chunk text), both through the e-mail guard.
// Never fails.
AssembledPrompt build(const SummaryRequest& request);

// The task sentence for a chunk role in a register.
std::string_view instruction(SummaryChunk::Role role, SummaryPromptRegister promptRegister);

// The display name trimmed; else the first non-empty piece of the address split at "@"; else
// empty.
std::string attendeeLabel(const std::optional<std::string>& displayName,
                          const std::optional<std::string>& email);

}  // namespace SummaryPromptBuilder

}  // namespace TembraCore
