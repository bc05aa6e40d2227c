#pragma once

// One small drawn shape held in a still pose or running one endless motion (an opacity pulse, a
// bloom, a sweep or a spin) on layers. The motion is sampled on the host's clock at paint time, so
// it costs the view tree nothing per frame; an applied configuration equal to the last one never
// restarts it.

#include <memory>
#include <optional>
#include <variant>

#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct PulseLayer final : UI::CompositeView {
    enum class Curve { linear, easeOut, easeInOut };

    struct Dot {
        TokenColor color;
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    struct Ring {
        TokenColor stroke;
        double width;  // points
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    struct Arc {
        TokenColor track;
        TokenColor arc;
        double width;     // points
        double fraction;  // of a turn
        friend bool operator==(const Arc&, const Arc&) = default;
    };
    struct Band {
        TokenColor color;
        double cornerRadius;  // points
        friend bool operator==(const Band&, const Band&) = default;
    };
    struct Capsule {
        TokenColor color;
        double widthFraction;  // of the bounds width, not clamped
        friend bool operator==(const Capsule&, const Capsule&) = default;
    };
    using Content = std::variant<Dot, Ring, Arc, Band, Capsule>;

    struct Opacity {
        double start, end;
        double period;  // seconds
        Curve curve;
        friend bool operator==(const Opacity&, const Opacity&) = default;
    };
    struct Bloom {
        double scale;
        double opacityFrom, opacityTo;
        double period;  // seconds
        Curve curve;
        friend bool operator==(const Bloom&, const Bloom&) = default;
    };
    struct Sweep {
        double start, end;  // fractions of the bounds width
        double period;      // seconds
        Curve curve;
        friend bool operator==(const Sweep&, const Sweep&) = default;
    };
    struct Spin {
        double start, end;  // radians
        double period;      // seconds
        Curve curve;
        friend bool operator==(const Spin&, const Spin&) = default;
    };
    using Motion = std::variant<Opacity, Bloom, Sweep, Spin>;

    struct Rest {
        double opacity = 1;
        double scale = 1;
        double offset = 0;    // fraction of the bounds width added to the horizontal position
        double rotation = 0;  // radians
        friend bool operator==(const Rest&, const Rest&) = default;
    };

    PulseLayer(Content content, Motion motion, Rest rest, bool animating, bool reduceMotion)
        : content(content),
          motion(motion),
          rest(rest),
          animating(animating),
          reduceMotion(reduceMotion) {}

    Content content;
    Motion motion;
    Rest rest;
    bool animating;
    bool reduceMotion;  // the theme's flag: the rest pose shows whatever `animating` says

    UI::View body(UI::Context& context) const override;
};

// The standard cubic of each curve name.
UI::TimingCurve timingCurve(PulseLayer::Curve curve);

class PulseLayerView final : public UI::LayerView {
  public:
    static constexpr const char* animationKey = "tembra.pulse";

    // The snapshot last drawn.
    struct Applied {
        PulseLayer::Content content;
        PulseLayer::Motion motion;
        PulseLayer::Rest rest;
        bool animating;
        bool reduceMotion;
        UI::Size size;
        friend bool operator==(const Applied&, const Applied&) = default;
    };

    PulseLayerView();

    // The only way a configuration reaches the view.
    void apply(const PulseLayer& configuration);
    void layout() override;

    const std::optional<Applied>& applied() const { return applied_; }
    UI::Layer* shape() const { return shape_.get(); }
    UI::Layer* band() const { return band_.get(); }
    UI::Layer* track() const { return track_.get(); }

  private:
    void rebuildLayers();
    void render();
    void drawContent();

    std::optional<Applied> applied_;
    std::shared_ptr<UI::Layer> shape_;
    std::shared_ptr<UI::Layer> band_;
    std::shared_ptr<UI::Layer> track_;
};

}  // namespace TembraDesignSystem
