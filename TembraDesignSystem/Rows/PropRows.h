#pragma once

// Read-only property lists: a key on the leading side and its value hugging the trailing edge,
// and a stack of such rows with a hairline between neighbours.

#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct PropRow final : UI::CompositeView {
    PropRow(UI::View key, UI::View value) : key(std::move(key)), value(std::move(value)) {}
    UI::View key;    // a text
    UI::View value;  // usually a text; takes the row's font and ink unless it sets its own
    UI::View body(UI::Context& context) const override;
};

struct PropRows final : UI::CompositeView {
    explicit PropRows(std::vector<UI::View> rows) : rows(std::move(rows)) {}
    std::vector<UI::View> rows;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
