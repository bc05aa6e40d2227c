#pragma once

// One log capture for every test of the library: a test class defined twice under one name with
// different members is one class to the linker, which then builds one with the other's constructor.

#include <memory>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

// Sends every later log line to a file of its own and reads them back.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<RollingFileLogSink>(folder_.path(), "tembra")) {
        TembraLogger::installFileSink(sink_);
    }

    std::string text() const {
        Async::blockOn([] { return TembraLogger::flush(); });
        return readFile(sink_->currentFileURL());
    }

  private:
    TemporaryFolder folder_;
    std::shared_ptr<RollingFileLogSink> sink_;
};

}  // namespace TembraCore::Testing
