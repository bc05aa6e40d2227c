#include "TembraCore/Install/RelocationHandoff.h"

#include <algorithm>
#include <limits>

namespace TembraCore {

namespace {

// An optional single sign, then one or more ASCII digits and nothing else, within 32 bits.
std::optional<std::int32_t> parseDecimalInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The element right after the first occurrence of the flag, when there is one.
const std::string* valueAfter(const std::vector<std::string>& arguments, std::string_view flag) {
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end() || std::next(found) == arguments.end()) {
        return nullptr;
    }
    return &*std::next(found);
}

}  // namespace

std::vector<std::string> RelocationHandoff::arguments() const {
    std::vector<std::string> result{std::string(relocatedFromPidFlag), std::to_string(fromPid)};
    if (ejectVolume) {
        result.emplace_back(ejectVolumeFlag);
        result.push_back(ejectVolume->string());
    }
    return result;
}

std::optional<RelocationHandoff> RelocationHandoff::fromArguments(
    const std::vector<std::string>& arguments) {
    const std::string* pidText = valueAfter(arguments, relocatedFromPidFlag);
    if (!pidText) {
        return std::nullopt;
    }
    const auto pid = parseDecimalInt32(*pidText);
    if (!pid) {
        return std::nullopt;
    }
    RelocationHandoff handoff{*pid, std::nullopt};
    if (const std::string* volume = valueAfter(arguments, ejectVolumeFlag)) {
        handoff.ejectVolume = std::filesystem::path(*volume);
    }
    return handoff;
}

}  // namespace TembraCore
