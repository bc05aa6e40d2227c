#pragma once

// The gateway client's private reply envelopes, each with one key.

#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Gateway/GatewayRecords.h"

namespace TembraCore::gateway_envelopes {

// {"tokens": GatewayTokenPair}
std::optional<GatewayTokenPair> decodeTokens(std::string_view json);
// {"account": GatewayAccountView}
std::optional<GatewayAccountView> decodeAccount(std::string_view json);
// {"reauthToken": string}
std::optional<std::string> decodeReauthToken(std::string_view json);
// {"url": optional string}: none when the body is unreadable, else the text when present.
std::optional<std::optional<std::string>> decodeHandoff(std::string_view json);

}  // namespace TembraCore::gateway_envelopes
