#include "Platform/UI/Layer.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/UI/Painting.h"

namespace UI {

namespace {

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

Point mix(Point a, Point b, double t) {
    return {mix(a.x, b.x, t), mix(a.y, b.y, t)};
}

}  // namespace

bool LayerAnimation::isRunning(double now) const {
    if (duration <= 0) {
        return false;
    }
    if (std::isinf(repeatCount)) {
        return true;
    }
    const double cycle = duration * (autoreverses ? 2 : 1);
    return now - beginTime < cycle * repeatCount;
}

std::optional<double> LayerAnimation::progress(const LayerPropertyAnimation& part,
                                               double now) const {
    if (!isRunning(now)) {
        return std::nullopt;
    }
    const double elapsed = std::max(0.0, now - beginTime);
    const double cycle = duration * (autoreverses ? 2 : 1);
    double local = std::fmod(elapsed, cycle);
    if (autoreverses && local > duration) {
        local = cycle - local;
    }
    return part.curve.value(local / duration);
}

Path interpolatePath(const Path& from, const Path& to, double t) {
    const auto& a = from.elements();
    const auto& b = to.elements();
    if (a.size() != b.size()) {
        return to;
    }
    Path out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind) {
            return to;
        }
        switch (a[i].kind) {
            case PathElement::Kind::move:
                out.moveTo(mix(a[i].point, b[i].point, t));
                break;
            case PathElement::Kind::line:
                out.lineTo(mix(a[i].point, b[i].point, t));
                break;
            case PathElement::Kind::cubic:
                out.cubicTo(mix(a[i].control1, b[i].control1, t),
                            mix(a[i].control2, b[i].control2, t), mix(a[i].point, b[i].point, t));
                break;
            case PathElement::Kind::close:
                out.closeSubpath();
                break;
        }
    }
    return out;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer() {
    if (superlayer_ == nullptr) {
        return;
    }
    auto& siblings = superlayer_->sublayers_;
    superlayer_ = nullptr;
    std::erase_if(siblings, [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
}

void Layer::addAnimation(const std::string& key, LayerAnimation animation, double now) {
    animation.beginTime = now;
    removeAnimation(key);
    animations_.emplace_back(key, std::move(animation));
}

void Layer::removeAnimation(const std::string& key) {
    std::erase_if(animations_, [&key](const auto& entry) { return entry.first == key; });
}

const LayerAnimation* Layer::animation(const std::string& key) const {
    for (const auto& [name, animation] : animations_) {
        if (name == key) {
            return &animation;
        }
    }
    return nullptr;
}

Layer::Presentation Layer::presentation(double now) const {
    Presentation shown{position, boundsSize, opacity, scale, rotation, path};
    for (const auto& entry : animations_) {
        const LayerAnimation& animation = entry.second;
        for (const auto& part : animation.parts) {
            const auto t = animation.progress(part, now);
            if (!t) {
                continue;
            }
            switch (part.property) {
                case LayerProperty::opacity:
                    shown.opacity = mix(part.from, part.to, *t);
                    break;
                case LayerProperty::scale:
                    shown.scale = mix(part.from, part.to, *t);
                    break;
                case LayerProperty::positionX:
                    shown.position.x = mix(part.from, part.to, *t);
                    break;
                case LayerProperty::rotation:
                    shown.rotation = mix(part.from, part.to, *t);
                    break;
                case LayerProperty::path:
                    shown.path = interpolatePath(part.fromPath, part.toPath, *t);
                    break;
            }
        }
    }
    return shown;
}

bool Layer::isAnimating(double now) const {
    for (const auto& entry : animations_) {
        if (entry.second.isRunning(now)) {
            return true;
        }
    }
    return std::any_of(sublayers_.begin(), sublayers_.end(),
                       [now](const auto& l) { return l->isAnimating(now); });
}

void Layer::paint(QPainter& painter, Point origin, double now) const {
    const Presentation shown = presentation(now);
    painter.save();
    painter.translate(origin.x + shown.position.x, origin.y + shown.position.y);
    painter.rotate(shown.rotation * 180 / std::numbers::pi);
    painter.scale(shown.scale, shown.scale);
    painter.translate(-shown.boundsSize.width / 2, -shown.boundsSize.height / 2);
    painter.setOpacity(painter.opacity() * std::clamp(shown.opacity, 0.0, 1.0));
    const Rect bounds{0, 0, shown.boundsSize.width, shown.boundsSize.height};
    if (masksToBounds) {
        Path clip;
        clip.addRoundedRect(bounds, cornerRadius);
        painter.setClipPath(toQPainterPath(clip), Qt::IntersectClip);
    }
    if (gradientColors.size() >= 2) {
        QLinearGradient gradient(gradientStart.x * bounds.width, gradientStart.y * bounds.height,
                                 gradientEnd.x * bounds.width, gradientEnd.y * bounds.height);
        const double step = 1.0 / static_cast<double>(gradientColors.size() - 1);
        for (std::size_t i = 0; i < gradientColors.size(); ++i) {
            gradient.setColorAt(static_cast<double>(i) * step, toQColor(gradientColors[i]));
        }
        painter.fillRect(QRectF(0, 0, bounds.width, bounds.height), gradient);
    }
    if (shown.path) {
        const QPainterPath drawn = toQPainterPath(*shown.path);
        if (fillColor) {
            painter.fillPath(drawn, toQColor(*fillColor));
        }
        if (strokeColor && lineWidth > 0) {
            QPen pen(toQColor(*strokeColor));
            pen.setWidthF(lineWidth);
            pen.setCapStyle(roundCap ? Qt::RoundCap : Qt::FlatCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(drawn);
        }
    }
    for (const auto& sublayer : sublayers_) {
        sublayer->paint(painter, {0, 0}, now);
    }
    painter.restore();
}

void LayerView::setWantsLayer(bool wants) {
    if (!wants) {
        layer_.reset();
        return;
    }
    if (!layer_) {
        layer_ = std::make_shared<Layer>();
        layer_->setFrame({0, 0, bounds_.width, bounds_.height});
    }
}

void LayerView::setBoundsSize(Size size) {
    if (size == bounds_) {
        return;
    }
    bounds_ = size;
    if (layer_) {
        layer_->setFrame({0, 0, size.width, size.height});
    }
    layout();
}

void LayerView::paint(QPainter& painter, Point origin) const {
    if (layer_) {
        layer_->paint(painter, origin, now());
    }
}

}  // namespace UI
