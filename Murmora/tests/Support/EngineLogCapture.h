#pragma once

// Captures what the engine's shared logger delivers at a level; restores the silent initial state
// when it goes out of scope.

#include <mutex>
#include <string>
#include <vector>

#include "TessaronCore/Logging/Logging.h"

namespace MurmoraTestSupport {

class EngineLogCapture {
  public:
    explicit EngineLogCapture(TessaronCore::Logging::LogLevel level) {
        TessaronCore::Logging::updateLogLevel(level);
        TessaronCore::Logging::updateCallback([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~EngineLogCapture() {
        TessaronCore::Logging::updateLogLevel(TessaronCore::Logging::LogLevel::none);
        TessaronCore::Logging::updateCallback(nullptr);
    }
    EngineLogCapture(const EngineLogCapture&) = delete;
    EngineLogCapture& operator=(const EngineLogCapture&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace MurmoraTestSupport
