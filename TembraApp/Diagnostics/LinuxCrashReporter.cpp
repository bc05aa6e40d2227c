#include "TembraApp/Diagnostics/LinuxCrashReporter.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "TembraApp/Diagnostics/FatalSignalHandler.h"
#include "TembraCore/Diagnostics/OperatingSystemVersion.h"
#include "TembraCore/Files/PrivateFiles.h"

namespace TembraApp {

using namespace TembraCore;

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

struct PendingCrash {
    CrashDiagnostic diagnostic;
    std::string callStackTree;
    system_clock::time_point date;
};

std::string textOrUnknown(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return "unknown";
    return found->get<std::string>();
}

std::vector<std::string> callStackPlaceholders(const nlohmann::json& callStackTree) {
    std::vector<std::string> placeholders;
    if (!callStackTree.is_object())
        return placeholders;
    const auto callStacks = callStackTree.find("callStacks");
    if (callStacks == callStackTree.end() || !callStacks->is_array())
        return placeholders;
    for (size_t index = 0; index < callStacks->size(); ++index) {
        placeholders.push_back("stack-" + std::to_string(index));
    }
    return placeholders;
}

system_clock::time_point modificationTime(const fs::path& file) {
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error)
        return system_clock::now();
    return std::chrono::time_point_cast<system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
}

// A file cut short (a second fault while it was written) still counts as a crash of unknown
// kind; its bytes are kept as they are.
PendingCrash parsePendingCrash(const std::string& content, const fs::path& file) {
    PendingCrash crash{
        .diagnostic = {.exceptionType = "unknown",
                       .callStackSymbols = {},
                       .buildSHA = "unknown",
                       .appVersion = "unknown",
                       .osVersion = operatingSystemVersionText()},
        .callStackTree = content,
        .date = modificationTime(file),
    };
    const nlohmann::json object = nlohmann::json::parse(content, nullptr, false);
    if (!object.is_object())
        return crash;

    const auto signalNumber = object.find("signal");
    if (signalNumber != object.end() && signalNumber->is_number_integer()) {
        crash.diagnostic.exceptionType = "sig-" + std::to_string(signalNumber->get<long long>());
    }
    crash.diagnostic.buildSHA = textOrUnknown(object, "buildSHA");
    crash.diagnostic.appVersion = textOrUnknown(object, "appVersion");
    const auto callStackTree = object.find("callStackTree");
    if (callStackTree != object.end()) {
        crash.diagnostic.callStackSymbols = callStackPlaceholders(*callStackTree);
        crash.callStackTree = callStackTree->dump();
    }
    const auto timeMs = object.find("timeMs");
    if (timeMs != object.end() && timeMs->is_number_unsigned()) {
        crash.date =
            system_clock::time_point(std::chrono::milliseconds(timeMs->get<std::uint64_t>()));
    }
    return crash;
}

}  // namespace

LinuxCrashReporter::LinuxCrashReporter(std::unique_ptr<CrashReporting> core,
                                       DiagnosticPayloadStore payloadStore, std::string buildSHA,
                                       std::string appVersion, fs::path pendingDirectory)
    : core_(std::move(core)),
      payloadStore_(std::move(payloadStore)),
      buildSHA_(std::move(buildSHA)),
      appVersion_(std::move(appVersion)),
      pendingDirectory_(std::move(pendingDirectory)) {}

void LinuxCrashReporter::install() {
    collectPendingCrashes();
    FatalSignalHandler::install(pendingDirectory_, buildSHA_, appVersion_);
    core_->install();
}

void LinuxCrashReporter::collectPendingCrashes() {
    std::vector<fs::path> pendingFiles;
    std::error_code error;
    fs::directory_iterator entries(pendingDirectory_, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (FatalSignalHandler::isPendingCrashFileName(entries->path().filename().string())) {
            pendingFiles.push_back(entries->path());
        }
    }
    for (const fs::path& pendingFile : pendingFiles)
        collect(pendingFile);
}

void LinuxCrashReporter::collect(const fs::path& pendingFile) {
    const std::optional<std::string> content = readWholeFile(pendingFile);
    if (!content)
        return;
    const PendingCrash crash = parsePendingCrash(*content, pendingFile);
    core_->report(crash.diagnostic);
    payloadStore_.persist("crash", crash.callStackTree, crash.diagnostic.buildSHA,
                          crash.diagnostic.appVersion, crash.date);
    std::error_code ignored;
    fs::remove(pendingFile, ignored);
}

}  // namespace TembraApp
