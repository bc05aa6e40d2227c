#pragma once

#include <string>

namespace TembraCore {

// The running kernel as people read it, "<system> <release> <version>" (as `uname -srv` prints
// it), or "unknown" when the system does not say.
std::string operatingSystemVersionText();

}  // namespace TembraCore
