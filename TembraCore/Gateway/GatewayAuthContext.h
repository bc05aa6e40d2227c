#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Build/BuildChannel.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/Gateway/GatewaySession.h"
#include "TembraCore/Gateway/GatewaySessionCoordinator.h"

namespace TembraCore {

// Everything the authentication service needs for the gateway-backed account operations. Its
// presence means a gateway is configured; copies share the services.
struct GatewayAuthContext {
    std::shared_ptr<GatewayClient> client;
    GatewaySessionStore store;
    std::shared_ptr<GatewaySessionCoordinator> sessions;
    std::function<GatewayRegionSignal()> regionSignal;  // callable from any task
    std::optional<BuildChannel> signupChannel;
    std::optional<std::string> adMeasurementDisclosure;
};

}  // namespace TembraCore
