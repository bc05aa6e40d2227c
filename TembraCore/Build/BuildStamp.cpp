#include "TembraCore/Build/BuildStamp.h"

#include <optional>

namespace TembraCore {

namespace {

std::optional<std::string> textValue(const InfoDictionary* infoDictionary, std::string_view key) {
    if (infoDictionary == nullptr)
        return std::nullopt;
    const auto found = infoDictionary->find(key);
    if (found == infoDictionary->end())
        return std::nullopt;
    const auto* text = std::get_if<std::string>(&found->second);
    if (text == nullptr)
        return std::nullopt;
    return *text;
}

std::string orUnknown(std::string_view text) {
    return text.empty() ? std::string("unknown") : std::string(text);
}

}  // namespace

BuildStamp BuildStamp::fromBuildValues(std::string_view sha, std::string_view dirty,
                                       std::string_view builtAt, std::string_view coreVersion) {
    return BuildStamp{
        .shortSHA = orUnknown(sha),
        .isDirty = dirty == "true",
        .builtAt = orUnknown(builtAt),
        .coreVersion = std::string(coreVersion),
    };
}

BuildStamp BuildStamp::fromInfoDictionary(const InfoDictionary* infoDictionary,
                                          std::string_view coreVersion) {
    return BuildStamp{
        .shortSHA = textValue(infoDictionary, InfoPlistKey::sha).value_or("unknown"),
        .isDirty = textValue(infoDictionary, InfoPlistKey::dirty) == "true",
        .builtAt = textValue(infoDictionary, InfoPlistKey::builtAt).value_or("unknown"),
        .coreVersion = std::string(coreVersion),
    };
}

std::string BuildStamp::displayText() const {
    static constexpr std::string_view separator = " \u00B7 ";
    std::string text = shortSHA;
    text += separator;
    text += builtAt;
    text += separator;
    text += "core ";
    text += coreVersion;
    if (isDirty) {
        text += separator;
        text += "dirty";
    }
    return text;
}

}  // namespace TembraCore
