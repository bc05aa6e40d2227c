#include "TembraCore/Diagnostics/ExitDispositionMarker.h"

#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore {

ExitDispositionMarker::ExitDispositionMarker(const std::filesystem::path& directory)
    : markerURL_(directory / "exit-disposition") {}

ExitDispositionMarker::PreviousExit ExitDispositionMarker::beginRun() const {
    const std::optional<std::string> content = readWholeFile(markerURL_);
    const PreviousExit verdict = !content              ? PreviousExit::firstLaunch
                                 : *content == "clean" ? PreviousExit::clean
                                                       : PreviousExit::notClean;
    write("running");
    return verdict;
}

void ExitDispositionMarker::markClean() const {
    write("clean");
}

// An unwritable log folder must not stop the application; the next launch then simply finds no
// marker or a stale one.
void ExitDispositionMarker::write(std::string_view word) const {
    try {
        createPrivateDirectories(markerURL_.parent_path());
    } catch (const std::exception&) {
    }
    try {
        writeFileAtomically(markerURL_, word);
    } catch (const std::exception&) {
    }
}

std::string_view logText(ExitDispositionMarker::PreviousExit previousExit) {
    switch (previousExit) {
        case ExitDispositionMarker::PreviousExit::firstLaunch:
            return "unknown (first launch)";
        case ExitDispositionMarker::PreviousExit::clean:
            return "clean";
        case ExitDispositionMarker::PreviousExit::notClean:
            return "NOT clean (no stop marker)";
    }
    return "NOT clean (no stop marker)";
}

}  // namespace TembraCore
