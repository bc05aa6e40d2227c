#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Summaries/CaptureOccurrence.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"

namespace TembraCore {

// One piece of prompt text and what the model call is to do with it.
struct SummaryChunk {
    enum class Role {
        singlePass,  // the whole transcript in one call
        map,         // one chunk of a transcript too long for one call
        reduce,      // the rendered partial summaries of all map calls
        overview,    // a short overview of a calendar event's description
    };

    Role role = Role::singlePass;
    // Transcript text after personal-data scrubbing, or the partial summaries of a reduce call.
    std::string scrubbedText;

    bool operator==(const SummaryChunk&) const = default;
};

// A person the prompt may name and an action item may be assigned to.
struct ResolvedAttendee {
    std::optional<std::string> personId;
    std::string label;  // may be empty
    bool isSelf = false;

    bool operator==(const ResolvedAttendee&) const = default;
};

// The register the prompt speaks in.
enum class SummaryPromptRegister { meeting, lecture };

inline constexpr std::array<SummaryPromptRegister, 2> allSummaryPromptRegisters = {
    SummaryPromptRegister::meeting, SummaryPromptRegister::lecture};

// "meeting", "lecture".
std::string_view rawValue(SummaryPromptRegister value);
// Exact, case-sensitive match.
std::optional<SummaryPromptRegister> summaryPromptRegisterFromRawValue(std::string_view text);

// One model call.
struct SummaryRequest {
    SummaryChunk chunk;
    std::vector<ResolvedAttendee> attendees;
    std::string model;
    std::int64_t maxOutputTokens = 0;
    SummaryPromptRegister register_ = SummaryPromptRegister::meeting;
    std::optional<CaptureOccurrence> occurrence;

    bool operator==(const SummaryRequest&) const = default;
};

// The answer of one model call.
struct SummaryResult {
    SummaryBody body;
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<double> costUsd;  // US dollars, when the provider reports a cost

    bool operator==(const SummaryResult&) const = default;
};

}  // namespace TembraCore
