#pragma once

// An audio level drawn as capsules on layers: a row of vertical bars of the caller's heights, or
// one horizontal bar filled to a fraction of the width. A new level moves the changed capsules'
// paths from where they are on screen, sampled on the host's clock; no view is evaluated per frame.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct LevelMeterLayer final : UI::CompositeView {
    struct VerticalBars {
        std::vector<double> heights;  // points, one bar each, not clamped
        double barWidth;              // points
        double gap;                   // points
        friend bool operator==(const VerticalBars&, const VerticalBars&) = default;
    };
    struct HorizontalFill {
        double fraction;  // of the width, clamped to 0...1 when drawn
        friend bool operator==(const HorizontalFill&, const HorizontalFill&) = default;
    };
    using Geometry = std::variant<VerticalBars, HorizontalFill>;

    LevelMeterLayer(Geometry geometry, TokenColor fill, double duration)
        : geometry(std::move(geometry)), fill(fill), duration(duration) {}

    Geometry geometry;
    TokenColor fill;
    double duration;  // seconds of the path animation; 0 or less: none

    UI::View body(UI::Context& context) const override;
};

class LevelMeterLayerView final : public UI::LayerView {
  public:
    static constexpr const char* animationKey = "tembra.level";
    // More bars than this are not drawn: the row is cut at the end.
    static constexpr std::size_t maximumCapsules = 256;

    LevelMeterLayerView();

    void apply(const LevelMeterLayer::Geometry& geometry, TokenColor fill, double duration);
    void layout() override;

    const std::optional<LevelMeterLayer::Geometry>& geometry() const { return geometry_; }
    const TokenColor& fill() const { return fill_; }
    const std::vector<std::shared_ptr<UI::Layer>>& capsules() const { return capsules_; }

    // The capsule frames of a geometry within `bounds`.
    static std::vector<UI::Rect> capsuleFrames(const LevelMeterLayer::Geometry& geometry,
                                               const UI::Rect& bounds);

  private:
    std::optional<LevelMeterLayer::Geometry> geometry_;
    TokenColor fill_ = TokenColor::clear();
    std::vector<std::shared_ptr<UI::Layer>> capsules_;  // left to right
};

}  // namespace TembraDesignSystem
