#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

// Answers one question before the first screen is chosen: can the system create, write and delete
// a file in its data root?
namespace DataRootProbe {

struct Unwritable {
    // The failure's one-line diagnostic text.
    std::string label;
    bool operator==(const Unwritable&) const = default;
};
struct Writable {
    bool operator==(const Writable&) const = default;
};
using Outcome = std::variant<Unwritable, Writable>;

// Creates the data root (owner-only, with its parents), writes an empty probe file named
// ".tembra-write-probe-<UUID>" in it and deletes it again. Never throws: the first failure is the
// outcome, and a probe file that cannot be deleted stays behind (the next probe uses a new name).
Outcome probe(const std::filesystem::path& dataRoot);

// What sign-in shows when it cannot set up its services: a storage problem when the probe failed
// or any start-up relocation did, otherwise an unavailable provider.
TembraError startupError(bool dataRootProbeFailed, std::int64_t failedRelocationLegs);

}  // namespace DataRootProbe

}  // namespace TembraCore
