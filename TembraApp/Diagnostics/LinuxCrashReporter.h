#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "TembraCore/Diagnostics/CrashReporting.h"
#include "TembraCore/Diagnostics/DiagnosticPayloadStore.h"

namespace TembraApp {

// The platform side of crash reporting on Linux: at launch it collects the files that
// FatalSignalHandler left behind in earlier runs, reports each crash to `core` and keeps its call
// stacks in the payload store under the kind "crash"; then it arms the handler for this run.
class LinuxCrashReporter : public TembraCore::CrashReporting {
  public:
    // `pendingDirectory` is where the handler leaves its files (the application passes its log
    // folder); `buildSHA` and `appVersion` describe the running build for the handler.
    LinuxCrashReporter(std::unique_ptr<TembraCore::CrashReporting> core,
                       TembraCore::DiagnosticPayloadStore payloadStore, std::string buildSHA,
                       std::string appVersion, std::filesystem::path pendingDirectory);

    // Collects the crashes of earlier runs, installs the signal handler, then installs `core`.
    void install() override;
    void report(const TembraCore::CrashDiagnostic& diagnostic) override {
        core_->report(diagnostic);
    }

    // Reports, stores and removes every pending-crash file of the folder.
    void collectPendingCrashes();

  private:
    void collect(const std::filesystem::path& pendingFile);

    std::unique_ptr<TembraCore::CrashReporting> core_;
    TembraCore::DiagnosticPayloadStore payloadStore_;
    std::string buildSHA_;
    std::string appVersion_;
    std::filesystem::path pendingDirectory_;
};

}  // namespace TembraApp
