#include "TembraApp/Diagnostics/EngineLogRoute.h"

#include <gtest/gtest.h>

#include "Platform/Async/Async.h"
#include "Sonarith/Logging/AppLogger.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Logging/Logging.h"

using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;
using TessaronCore::Logging;

TEST(EngineLogRoute, EngineLinesReachTheRollingFileRedacted) {
    TemporaryFolder logs;
    TembraCore::TembraLogger::installFileSink(
        std::make_shared<TembraCore::RollingFileLogSink>(logs.path(), "tembra"));
    TembraApp::routeEngineLogging();
    Logging::updateLogLevel(Logging::LogLevel::info);
    Logging::info("Loading tokenizer for", "jane.doe@example.com");
    Logging::debug("below the engine's level");
    Logging::updateLogLevel(Logging::LogLevel::none);
    Logging::updateCallback(nullptr);
    Async::blockOn([] { return TembraCore::TembraLogger::flush(); });

    const std::string log = readFile(logs.path() / "tembra.log");
    EXPECT_NE(log.find("[info] [Tessaron] Loading tokenizer for <email>"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("jane.doe"), std::string::npos);
    EXPECT_EQ(log.find("below the engine's level"), std::string::npos);
}

TEST(EngineLogRoute, SpeechPackageLinesReachTheRollingFileRedactedAtTheirLevel) {
    TemporaryFolder logs;
    TembraCore::TembraLogger::installFileSink(
        std::make_shared<TembraCore::RollingFileLogSink>(logs.path(), "tembra"));
    TembraApp::routeSpeechPackageLogging();
    const Sonarith::AppLogger logger("ModelStore");
    logger.notice("listing models for jane.doe@example.com");
    logger.fault("cannot load the segmentation model");
    Sonarith::AppLogger::setSink(nullptr);
    logger.info("after the route is gone");
    Async::blockOn([] { return TembraCore::TembraLogger::flush(); });

    const std::string log = readFile(logs.path() / "tembra.log");
    EXPECT_NE(log.find("[info] [Sonarith.ModelStore] listing models for <email>"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[error] [Sonarith.ModelStore] cannot load the segmentation model"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("jane.doe"), std::string::npos);
    EXPECT_EQ(log.find("after the route is gone"), std::string::npos);
}
