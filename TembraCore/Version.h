#pragma once

#include <string_view>

namespace TembraCore {

// The core library's version; the build stamp and crash reports carry it.
inline constexpr std::string_view version = "0.0.1";

}  // namespace TembraCore
