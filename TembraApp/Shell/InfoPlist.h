#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TembraApp {

// The application's information-property-list values. On Linux they are fixed when the application
// is built (TembraBuildInfo.h). Absent when the key is unknown, the value is empty, or it still
// holds the "REPLACE_ME" placeholder.
std::optional<std::string> infoPlistString(std::string_view key);

}  // namespace TembraApp
