#include "TembraApp/Diagnostics/EngineLogRoute.h"

#include "TembraCore/Logging/TembraLogger.h"
#include "TessaronCore/Logging/Logging.h"

namespace TembraApp {

void routeEngineLogging() {
    TessaronCore::Logging::updateCallback([](const std::string& line) {
        static const TembraCore::TembraLogger engine("Tessaron");
        engine.info(line);
    });
}

}  // namespace TembraApp
