#pragma once

#include <optional>
#include <string>

namespace TembraCore::DescriptionHash {

// The lower-case hexadecimal SHA-256 of the description's sanitised text (links left out), so two
// descriptions that differ only in markup share one cached overview.
std::string hash(const std::optional<std::string>& description);

}  // namespace TembraCore::DescriptionHash
