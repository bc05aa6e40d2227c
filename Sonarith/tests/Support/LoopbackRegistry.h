#pragma once

// A loopback hub that the model store's registry points at for one test, with a session whose
// retry waits are recorded instead of slept and whose log lines of a category are kept.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/tests/Support/ScopedEnvironment.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/tests/Support/LoopbackHub.h"

namespace Sonarith::Testing {

class LoopbackRegistry {
  public:
    LoopbackRegistry() : hub(served.path()) {
        environment.set("REGISTRY_URL", hub.endpoint());
        for (const char* name : {"MODEL_REGISTRY_URL", "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN",
                                 "HUGGINGFACEHUB_API_TOKEN"})
            environment.clear(name);
        AppLogger::setSink([lines = lines_](AppLogger::Level, const std::string&,
                                            const std::string& category,
                                            const std::string& message) {
            std::lock_guard lock(lines->mutex);
            lines->entries.push_back(category + ": " + message);
        });
    }
    ~LoopbackRegistry() { AppLogger::setSink({}); }

    DownloadSessionConfiguration session() const {
        DownloadSessionConfiguration configuration;
        configuration.sleep = [waits = waits_](double seconds, const CancellationCheck&) {
            std::lock_guard lock(waits->mutex);
            waits->values.push_back(seconds);
        };
        return configuration;
    }

    std::vector<double> waits() const {
        std::lock_guard lock(waits_->mutex);
        return waits_->values;
    }
    std::vector<std::string> logLines() const {
        std::lock_guard lock(lines_->mutex);
        return lines_->entries;
    }
    bool logged(const std::string& line) const {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TembraCore::Testing::TemporaryFolder served;
    TembraCore::Testing::TemporaryFolder local;
    TessaronCore::Testing::LoopbackHub hub;
    ScopedEnvironment environment;

  private:
    struct Waits {
        std::mutex mutex;
        std::vector<double> values;
    };
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> entries;
    };
    std::shared_ptr<Waits> waits_ = std::make_shared<Waits>();
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

}  // namespace Sonarith::Testing
