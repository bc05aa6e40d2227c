#pragma once

// The encoded form of a repository record: {"id": <identifier>, "type": <kind's raw text>}.
// Decoding needs both keys and one of the three kinds.

#include <nlohmann/json.hpp>

#include "TessaronCore/Hub/HubApiWrapper.h"

namespace TessaronCore {

inline void to_json(nlohmann::json& json, const HubApiWrapper::Repo& repo) {
    json = nlohmann::json{{"id", repo.id}, {"type", HubApiWrapper::rawValue(repo.type)}};
}

inline void from_json(const nlohmann::json& json, HubApiWrapper::Repo& repo) {
    const auto type = HubApiWrapper::repoTypeFromRawValue(json.at("type").get<std::string>());
    if (!type)
        throw nlohmann::json::other_error::create(
            501, "unknown repository type \"" + json.at("type").get<std::string>() + "\"", &json);
    repo.id = json.at("id").get<std::string>();
    repo.type = *type;
}

}  // namespace TessaronCore
