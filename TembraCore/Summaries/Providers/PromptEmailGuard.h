#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

// The last check before a prompt leaves the device: any e-mail-shaped token the scrubbing missed
// is replaced with "[REDACTED_EMAIL]".
namespace PromptEmailGuard {

// Logs a warning naming the count and `location` when it replaced anything.
std::string strip(std::string_view text, std::string_view location);
bool isClean(std::string_view text);

}  // namespace PromptEmailGuard

}  // namespace TembraCore
