#pragma once

// A 128-bit identifier (random, version 4), used to key per-window state.

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace TessaronCore {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // Upper-case canonical text, 8-4-4-4-12 hexadecimal digits.
    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;
};

}  // namespace TessaronCore
