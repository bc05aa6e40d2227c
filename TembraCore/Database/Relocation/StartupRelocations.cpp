#include "TembraCore/Database/Relocation/StartupRelocations.h"

#include <variant>

#include "TembraCore/Database/DataRootProbe.h"
#include "TembraCore/Database/Relocation/AccountAliasRelocation.h"
#include "TembraCore/Database/Relocation/AccountRekeyRelocation.h"
#include "TembraCore/Database/Relocation/AppGroupRelocation.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

StartupRelocationsOutcome runStartupRelocations(const std::filesystem::path& legacyDataRoot,
                                                const std::filesystem::path& dataRoot) {
    StartupRelocationsOutcome outcome;
    const auto probe = DataRootProbe::probe(dataRoot);
    if (const auto* unwritable = std::get_if<DataRootProbe::Unwritable>(&probe)) {
        outcome.dataRootProbeFailed = true;
        TembraLogger("db").error("data root probe failed: " + unwritable->label);
    }
    const bool legs[] = {AppGroupRelocation::run(legacyDataRoot, dataRoot),
                         AccountRekeyRelocation::run(dataRoot),
                         AccountAliasRelocation::run(dataRoot)};
    for (const bool succeeded : legs) {
        if (!succeeded)
            ++outcome.failedRelocationLegs;
    }
    return outcome;
}

}  // namespace TembraCore
