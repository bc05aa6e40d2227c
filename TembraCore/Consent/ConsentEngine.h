#pragma once

#include <cstdint>
#include <string>

#include "TembraCore/Consent/ConsentModel.h"

namespace TembraCore {

// Decides whether a meeting may be recorded: a pure function of the meeting, the policy snapshot
// and the configuration (no storage, clock or logging).
struct ConsentEngine {
    ConsentEngineConfig config;

    ConsentResolution resolve(const MeetingConsentContext& context,
                              const ConsentPolicySnapshot& snapshot) const;

    // "Not recorded — a never-record rule applies." when either count is below 1, otherwise
    // "k of n attendee(s) have a never-record rule.".
    static std::string neverRuleMessage(std::int64_t neverCount, std::int64_t attendeeCount);
};

// The sentences the engine gives (the dash is U+2014).
namespace ConsentMessages {
inline constexpr std::string_view askToRecord = "Record this meeting?";
inline constexpr std::string_view neverRuleApplies = "Not recorded — a never-record rule applies.";
inline constexpr std::string_view recordingOff = "Recording is off (never record audio is on).";
inline constexpr std::string_view onlyOneOnOnes = "Not recorded — your rule only records 1:1s.";
inline constexpr std::string_view askGroupMeeting =
    "Record this group meeting? Your rule only auto-records 1:1s.";
}  // namespace ConsentMessages

}  // namespace TembraCore
