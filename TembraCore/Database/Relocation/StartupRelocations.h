#pragma once

#include <cstdint>
#include <filesystem>

namespace TembraCore {

// What the start-up sequence keeps for choosing its error screen (DataRootProbe::startupError).
struct StartupRelocationsOutcome {
    bool dataRootProbeFailed = false;
    std::int64_t failedRelocationLegs = 0;

    bool operator==(const StartupRelocationsOutcome&) const = default;
};

// Runs before the database manager exists: probes the data root (logging a failure), then the
// app-group relocation from the legacy root, the account re-key and the alias merge, in that
// order, counting the relocations that failed.
StartupRelocationsOutcome runStartupRelocations(const std::filesystem::path& legacyDataRoot,
                                                const std::filesystem::path& dataRoot);

}  // namespace TembraCore
