#pragma once

// The option vocabulary of every option list: a label that is either a string-table key or a text
// shown as written, and an option value with its label, icon and quieter second line.

#include <optional>
#include <string>
#include <utility>

#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

// `key` is looked up in the design system's string table; `verbatim` is never looked up, even when
// its text happens to equal a key.
using SelectLabel = DisplayText;

template <class Value>
struct SelectOption {
    Value value;
    SelectLabel label;
    std::optional<IconName> icon;
    std::optional<SelectLabel> description;

    // Options are identified by their value.
    const Value& id() const { return value; }

    static SelectOption keyed(Value value, std::string label,
                              std::optional<IconName> icon = std::nullopt,
                              std::optional<std::string> description = std::nullopt) {
        std::optional<SelectLabel> second;
        if (description) {
            second = SelectLabel::catalog({std::move(*description), {}});
        }
        return {std::move(value), SelectLabel::catalog({std::move(label), {}}), icon,
                std::move(second)};
    }
    static SelectOption verbatim(Value value, std::string label,
                                 std::optional<IconName> icon = std::nullopt,
                                 std::optional<std::string> description = std::nullopt) {
        std::optional<SelectLabel> second;
        if (description) {
            second = SelectLabel::verbatim(std::move(*description));
        }
        return {std::move(value), SelectLabel::verbatim(std::move(label)), icon, std::move(second)};
    }

    friend bool operator==(const SelectOption&, const SelectOption&) = default;
};

}  // namespace TembraDesignSystem
