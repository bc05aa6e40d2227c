#pragma once

// The 18-point face beside a collapsible section: a down chevron that turns upside down while the
// section is expanded, a hover wash and a hairline frame. The caller owns the expanded state and
// the tap.

#include <optional>

#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct TembraDisclosureChevron final : UI::CompositeView {
    explicit TembraDisclosureChevron(bool isExpanded) : isExpanded(isExpanded) {}

    bool isExpanded;

    static constexpr double boxSize = 18;
    static constexpr double glyphSize = 10;
    // Seconds the turn takes, unless motion is reduced.
    static constexpr double turnDuration = 0.18;
    UI::View body(UI::Context& context) const override;
};

// The chevron glyph as a layer, so its turn animates about the centre.
class ChevronGlyphView final : public UI::LayerView {
  public:
    ChevronGlyphView();
    // Turns to 180 degrees when expanded, over the turn duration unless `animated` is false.
    void apply(bool expanded, UI::Color ink, bool animated);
    void layout() override;
    double rotation() const;

  private:
    std::shared_ptr<UI::Layer> glyph_;
    std::optional<bool> expanded_;
};

}  // namespace TembraDesignSystem
