#pragma once

// The colour value of the design tokens: sRGB components and opacity as doubles, never clamped.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace TembraDesignSystem {

struct TokenColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    static constexpr TokenColor rgb255(std::int64_t r, std::int64_t g, std::int64_t b,
                                       double opacity = 1) {
        return {static_cast<double>(r) / 255.0, static_cast<double>(g) / 255.0,
                static_cast<double>(b) / 255.0, opacity};
    }
    // 0xRRGGBB; bits 24 to 31 are ignored.
    static constexpr TokenColor hex(std::uint32_t value, double opacity = 1) {
        return rgb255((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, opacity);
    }
    static constexpr TokenColor clear() { return {0, 0, 0, 0}; }
    static const TokenColor& white();

    // The same colour with its opacity multiplied by `factor`.
    constexpr TokenColor withOpacity(double factor) const {
        return {red, green, blue, opacity * factor};
    }
    friend bool operator==(const TokenColor&, const TokenColor&) = default;
};

}  // namespace TembraDesignSystem

template <>
struct std::hash<TembraDesignSystem::TokenColor> {
    std::size_t operator()(const TembraDesignSystem::TokenColor& c) const noexcept {
        // +0.0 turns negative zero into positive zero, so both hash alike.
        std::size_t h = 0;
        for (double v : {c.red, c.green, c.blue, c.opacity}) {
            h = h * 1000003u ^ std::hash<double>{}(v + 0.0);
        }
        return h;
    }
};
