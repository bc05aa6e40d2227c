#pragma once

// The circular initials plate that stands for a person, and a row of them overlapping. The
// initials and the plate are the caller's: the views never derive them from a name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct Avatar final : UI::CompositeView {
    enum class Size { sm, md, lg, xl };

    Avatar(std::string initials, Size size, std::optional<Palette::AvatarPlate> plate)
        : initials(std::move(initials)), size(size), plate(plate) {}

    std::string initials;  // shown verbatim
    Size size;
    std::optional<Palette::AvatarPlate> plate;  // none: the sunken surface and secondary ink

    static double diameter(Size size);
    static double fontSize(Size size);
    UI::View body(UI::Context& context) const override;
};

struct AvatarStack final : UI::CompositeView {
    struct Entry {
        std::string initials;
        std::int64_t tintIndex = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    AvatarStack(std::vector<Entry> avatars, Avatar::Size size, std::optional<TokenColor> ring)
        : avatars(std::move(avatars)), size(size), ring(ring) {}

    std::vector<Entry> avatars;
    Avatar::Size size;
    std::optional<TokenColor> ring;  // none: the palette's surface

    // Each avatar overlaps the one before it by this much, whatever the size.
    static constexpr double overlap = 7;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
