#pragma once

// Drawn layers for indicators that loop: a small tree of layers (shapes, gradients) with keyed
// animations sampled on a clock at paint time. Nothing changes implicitly: a property set on a
// layer shows at once, and only an explicitly added animation moves anything. A running animation
// costs no view evaluation, only a repaint of the layer's own frame.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UI/Animation.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Path.h"

class QPainter;

namespace UI {

enum class LayerProperty { opacity, scale, positionX, rotation, path };

// One property moving from `from` to `to` (numbers) or `fromPath` to `toPath` (paths).
struct LayerPropertyAnimation {
    LayerProperty property = LayerProperty::opacity;
    double from = 0;
    double to = 0;
    Path fromPath;
    Path toPath;
    TimingCurve curve;  // linear unless set
};

// A basic animation (one part) or a group (several parts sharing the duration).
struct LayerAnimation {
    std::vector<LayerPropertyAnimation> parts;
    double duration = 0;  // seconds, of one pass
    bool autoreverses = false;
    double repeatCount = 1;  // passes; infinity repeats forever
    double beginTime = 0;    // clock seconds; set when the animation is added

    static constexpr double endless = std::numeric_limits<double>::infinity();
    // Whether the animation still runs at `now`.
    bool isRunning(double now) const;
    // The progress (0...1, after the curve of `part`) at `now`, or none once finished.
    std::optional<double> progress(const LayerPropertyAnimation& part, double now) const;
};

// Element-wise interpolation of two paths of the same shape; paths that differ in their elements
// jump to `to`.
Path interpolatePath(const Path& from, const Path& to, double t);

class Layer {
  public:
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry: the size of the layer and the position of its centre in the superlayer's space.
    Size boundsSize;
    Point position;
    Rect frame() const {
        return {position.x - boundsSize.width / 2, position.y - boundsSize.height / 2,
                boundsSize.width, boundsSize.height};
    }
    void setFrame(const Rect& frame) {
        boundsSize = frame.size();
        position = {frame.midX(), frame.midY()};
    }

    double opacity = 1;
    double scale = 1;     // about the centre, in x and y alike
    double rotation = 0;  // radians about the centre, after the scale

    // Shape drawing, in the layer's own space (origin at its top-left corner).
    std::optional<Path> path;
    std::optional<Color> fillColor;
    std::optional<Color> strokeColor;
    double lineWidth = 1;
    bool roundCap = false;

    // A linear gradient over the bounds; points are unit coordinates. Colours evenly spaced.
    std::vector<Color> gradientColors;
    Point gradientStart{0, 0.5};
    Point gradientEnd{1, 0.5};

    // Sublayers and the drawn content are clipped to the bounds rounded by `cornerRadius`.
    bool masksToBounds = false;
    double cornerRadius = 0;

    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }

    // Keyed animations: adding under a key replaces the one there.
    void addAnimation(const std::string& key, LayerAnimation animation, double now);
    void removeAnimation(const std::string& key);
    void removeAllAnimations() { animations_.clear(); }
    const LayerAnimation* animation(const std::string& key) const;
    std::size_t animationCount() const { return animations_.size(); }

    // The values shown at `now`: the model values with the running animations applied.
    struct Presentation {
        Point position;
        Size boundsSize;
        double opacity = 1;
        double scale = 1;
        double rotation = 0;
        std::optional<Path> path;
    };
    Presentation presentation(double now) const;

    // Whether this layer or a sublayer has an animation still running at `now`.
    bool isAnimating(double now) const;
    // Paints the layer and its sublayers, the superlayer's space placed at `origin`.
    void paint(QPainter& painter, Point origin, double now) const;

  private:
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    std::vector<std::pair<std::string, LayerAnimation>> animations_;
};

// A layer-backed drawn view: it owns a backing layer (or none, before `setWantsLayer`), learns its
// bounds from layout, and reads time from the host's clock. Subclasses are the indicators.
class LayerView {
  public:
    virtual ~LayerView() = default;

    // The backing layer, or null while the view has none.
    Layer* backingLayer() const { return layer_.get(); }
    void setWantsLayer(bool wants);
    Size boundsSize() const { return bounds_; }
    // Sets the bounds; runs `layout()` when they change.
    void setBoundsSize(Size size);
    virtual void layout() {}

    double now() const { return time_ ? time_() : 0; }
    void setTimeSource(std::function<double()> time) { time_ = std::move(time); }

    bool isAnimating() const { return layer_ && layer_->isAnimating(now()); }
    void paint(QPainter& painter, Point origin) const;

  private:
    std::shared_ptr<Layer> layer_;
    Size bounds_;
    std::function<double()> time_;
};

}  // namespace UI
