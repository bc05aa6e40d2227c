#include "TembraDesignSystem/Components/PulseLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

using UI::Layer;
using UI::LayerAnimation;
using UI::LayerProperty;
using UI::LayerPropertyAnimation;

// An arc about `centre` from angle 0 to `sweep` radians (growing angles turn clockwise on screen),
// as cubic segments of at most a quarter turn.
UI::Path pulseArcPath(UI::Point centre, double radius, double sweep) {
    UI::Path path;
    const auto at = [&](double angle) {
        return UI::Point{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    };
    path.moveTo(at(0));
    const int segments =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    for (int i = 0; i < segments; ++i) {
        const double a0 = step * i;
        const double a1 = a0 + step;
        const UI::Point p0 = at(a0);
        const UI::Point p1 = at(a1);
        path.cubicTo({p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)},
                     {p1.x + k * std::sin(a1), p1.y - k * std::cos(a1)}, p1);
    }
    return path;
}

UI::Path pulseEllipse(const UI::Rect& rect) {
    UI::Path path;
    path.addEllipse(rect);
    return path;
}

LayerAnimation basicPulseAnimation(LayerProperty property, double from, double to, double period,
                                   PulseLayer::Curve curve, bool autoreverses) {
    LayerAnimation animation;
    animation.parts.push_back({property, from, to, {}, {}, timingCurve(curve)});
    animation.duration = period;
    animation.autoreverses = autoreverses;
    animation.repeatCount = LayerAnimation::endless;
    return animation;
}

}  // namespace

UI::TimingCurve timingCurve(PulseLayer::Curve curve) {
    switch (curve) {
        case PulseLayer::Curve::easeOut:
            return {0, 0, 0.58, 1};
        case PulseLayer::Curve::easeInOut:
            return {0.42, 0, 0.58, 1};
        case PulseLayer::Curve::linear:
            break;
    }
    return {0, 0, 1, 1};
}

UI::View PulseLayer::body(UI::Context&) const {
    const PulseLayer configuration = *this;
    return UI::LayerHost([] { return std::make_shared<PulseLayerView>(); },
                         [configuration](UI::LayerView& view, bool) {
                             static_cast<PulseLayerView&>(view).apply(configuration);
                         });
}

PulseLayerView::PulseLayerView() {
    setWantsLayer(true);
}

void PulseLayerView::apply(const PulseLayer& configuration) {
    Applied next{configuration.content,   configuration.motion,       configuration.rest,
                 configuration.animating, configuration.reduceMotion, boundsSize()};
    if (applied_ && *applied_ == next) {
        return;
    }
    const bool rebuild = !applied_ || applied_->content.index() != next.content.index();
    applied_ = std::move(next);
    if (rebuild) {
        rebuildLayers();
    }
    render();
}

void PulseLayerView::layout() {
    if (!applied_ || applied_->size == boundsSize()) {
        return;
    }
    applied_->size = boundsSize();
    render();
}

void PulseLayerView::rebuildLayers() {
    for (auto* layer : {&shape_, &band_, &track_}) {
        if (*layer) {
            (*layer)->removeFromSuperlayer();
        }
        layer->reset();
    }
    Layer* backing = backingLayer();
    if (backing == nullptr) {
        return;
    }
    if (std::holds_alternative<PulseLayer::Arc>(applied_->content)) {
        track_ = std::make_shared<Layer>();
        backing->addSublayer(track_);
        shape_ = std::make_shared<Layer>();
        shape_->roundCap = true;
        backing->addSublayer(shape_);
        return;
    }
    if (std::holds_alternative<PulseLayer::Band>(applied_->content)) {
        band_ = std::make_shared<Layer>();
        band_->gradientStart = {0, 0.5};
        band_->gradientEnd = {1, 0.5};
        backing->addSublayer(band_);
        return;
    }
    shape_ = std::make_shared<Layer>();
    backing->addSublayer(shape_);
}

void PulseLayerView::render() {
    Layer* backing = backingLayer();
    if (!applied_ || (!shape_ && !band_) || backing == nullptr) {
        return;
    }
    Layer& moving = shape_ ? *shape_ : *band_;
    const UI::Rect bounds{0, 0, boundsSize().width, boundsSize().height};
    moving.removeAnimation(animationKey);
    moving.scale = 1;
    moving.rotation = 0;
    moving.setFrame(bounds);
    drawContent();

    const double x = moving.position.x;
    const double width = bounds.width;
    if (!applied_->animating || applied_->reduceMotion) {
        moving.opacity = applied_->rest.opacity;
        moving.position.x = x + width * applied_->rest.offset;
        moving.scale = applied_->rest.scale;
        moving.rotation = applied_->rest.rotation;
        return;
    }
    // The layer's own values are the motion's first frame; the animation restarts from there.
    LayerAnimation animation;
    if (const auto* pulse = std::get_if<PulseLayer::Opacity>(&applied_->motion)) {
        moving.opacity = pulse->start;
        animation = basicPulseAnimation(LayerProperty::opacity, pulse->start, pulse->end,
                                        pulse->period, pulse->curve, true);
    } else if (const auto* bloom = std::get_if<PulseLayer::Bloom>(&applied_->motion)) {
        moving.opacity = bloom->opacityFrom;
        const UI::TimingCurve curve = timingCurve(bloom->curve);
        animation.parts.push_back({LayerProperty::scale, 1, bloom->scale, {}, {}, curve});
        animation.parts.push_back(
            {LayerProperty::opacity, bloom->opacityFrom, bloom->opacityTo, {}, {}, curve});
        animation.duration = bloom->period;
        animation.repeatCount = LayerAnimation::endless;
    } else if (const auto* sweep = std::get_if<PulseLayer::Sweep>(&applied_->motion)) {
        moving.opacity = 1;
        moving.position.x = x + width * sweep->start;
        animation = basicPulseAnimation(LayerProperty::positionX, x + width * sweep->start,
                                        x + width * sweep->end, sweep->period, sweep->curve, false);
    } else if (const auto* spin = std::get_if<PulseLayer::Spin>(&applied_->motion)) {
        moving.opacity = 1;
        moving.rotation = spin->start;
        animation = basicPulseAnimation(LayerProperty::rotation, spin->start, spin->end,
                                        spin->period, spin->curve, false);
    }
    moving.addAnimation(animationKey, std::move(animation), now());
}

void PulseLayerView::drawContent() {
    Layer& backing = *backingLayer();
    backing.masksToBounds = false;
    backing.cornerRadius = 0;
    const UI::Rect bounds{0, 0, boundsSize().width, boundsSize().height};
    std::visit(
        [&](const auto& content) {
            using C = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<C, PulseLayer::Dot>) {
                shape_->path = pulseEllipse(bounds);
                shape_->fillColor = toColor(content.color);
                shape_->strokeColor.reset();
            } else if constexpr (std::is_same_v<C, PulseLayer::Ring>) {
                shape_->path = pulseEllipse(bounds.insetBy(content.width / 2, content.width / 2));
                shape_->fillColor.reset();
                shape_->strokeColor = toColor(content.stroke);
                shape_->lineWidth = content.width;
            } else if constexpr (std::is_same_v<C, PulseLayer::Arc>) {
                const UI::Rect inset = bounds.insetBy(content.width / 2, content.width / 2);
                track_->setFrame(bounds);
                track_->path = pulseEllipse(inset);
                track_->fillColor.reset();
                track_->strokeColor = toColor(content.track);
                track_->lineWidth = content.width;
                shape_->path = pulseArcPath({inset.midX(), inset.midY()}, inset.width / 2,
                                            content.fraction * 2 * std::numbers::pi);
                shape_->fillColor.reset();
                shape_->strokeColor = toColor(content.arc);
                shape_->lineWidth = content.width;
            } else if constexpr (std::is_same_v<C, PulseLayer::Band>) {
                band_->gradientColors = {UI::Color{0, 0, 0, 0}, toColor(content.color),
                                         UI::Color{0, 0, 0, 0}};
                backing.masksToBounds = true;
                backing.cornerRadius = content.cornerRadius;
            } else {
                const UI::Rect capsule{0, 0, content.widthFraction * bounds.width, bounds.height};
                shape_->setFrame(capsule);
                UI::Path path;
                path.addRoundedRect(capsule, bounds.height / 2);
                shape_->path = path;
                shape_->fillColor = toColor(content.color);
                shape_->strokeColor.reset();
            }
        },
        applied_->content);
}

}  // namespace TembraDesignSystem
