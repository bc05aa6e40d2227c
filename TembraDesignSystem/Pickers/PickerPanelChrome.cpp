#include "TembraDesignSystem/Pickers/PickerPanelChrome.h"

#include <optional>

#include "TembraDesignSystem/Select/SelectPanelChrome.h"

namespace TembraDesignSystem {

UI::View PickerPanelChrome::body(UI::Context&) const {
    if (dress == PickerPanelDress::embedded) {
        return content.frame(contentWidth, std::nullopt).tag("pickerPanelEmbedded");
    }
    // A trigger width of 0 never asks for more than the minimum, so the card is as wide as the
    // padded content.
    return UI::View(SelectPanelChrome(content.padding(padding).frame(panelWidth, std::nullopt),
                                      panelWidth, 0, SelectPanelWidth::matchesTrigger, std::nullopt,
                                      true))
        .tag("pickerPanel");
}

}  // namespace TembraDesignSystem
