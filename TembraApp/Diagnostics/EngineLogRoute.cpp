#include "TembraApp/Diagnostics/EngineLogRoute.h"

#include "Sonarith/Logging/AppLogger.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TessaronCore/Logging/Logging.h"

namespace TembraApp {

void routeEngineLogging() {
    TessaronCore::Logging::updateCallback([](const std::string& line) {
        static const TembraCore::TembraLogger engine("Tessaron");
        engine.info(line);
    });
}

void routeSpeechPackageLogging() {
    using Level = Sonarith::AppLogger::Level;
    Sonarith::AppLogger::setSink([](Level level, const std::string&, const std::string& category,
                                    const std::string& message) {
        const TembraCore::TembraLogger logger("Sonarith." + category);
        switch (level) {
            case Level::debug:
                logger.debug(message);
                break;
            case Level::info:
            case Level::notice:
                logger.info(message);
                break;
            case Level::warning:
                logger.warn(message);
                break;
            case Level::error:
            case Level::fault:
                logger.error(message);
                break;
        }
    });
}

}  // namespace TembraApp
