#pragma once

// Collects the speech package's log lines of the categories a test names while it lives.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Sonarith/Logging/AppLogger.h"

namespace sonarith_test_support {

class LogCapture {
  public:
    struct Line {
        Sonarith::AppLogger::Level level;
        std::string category;
        std::string message;
    };

    explicit LogCapture(std::set<std::string> categories) : categories_(std::move(categories)) {
        Sonarith::AppLogger::setSink([this](Sonarith::AppLogger::Level level, const std::string&,
                                            const std::string& category,
                                            const std::string& message) {
            if (!categories_.contains(category))
                return;
            std::lock_guard lock(mutex_);
            lines_.push_back({level, category, message});
        });
    }
    ~LogCapture() { Sonarith::AppLogger::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(Sonarith::AppLogger::Level level, const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.level == level && line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    std::set<std::string> categories_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace sonarith_test_support
