#include "TembraApp/Diagnostics/EngineLogRoute.h"

#include <gtest/gtest.h>

#include "Platform/Async/Async.h"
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
