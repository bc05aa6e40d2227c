#include "TembraDesignSystem/Components/LevelMeterLayer.h"

#include <algorithm>
#include <cmath>

#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

UI::Path levelCapsulePath(const UI::Rect& frame) {
    UI::Path path;
    path.addRoundedRect(frame, std::min(frame.width, frame.height) / 2);
    return path;
}

std::size_t wantedCapsules(const LevelMeterLayer::Geometry& geometry) {
    if (const auto* bars = std::get_if<LevelMeterLayer::VerticalBars>(&geometry)) {
        return std::min(bars->heights.size(), LevelMeterLayerView::maximumCapsules);
    }
    return 1;
}

}  // namespace

UI::View LevelMeterLayer::body(UI::Context&) const {
    const LevelMeterLayer configuration = *this;
    return UI::LayerHost([] { return std::make_shared<LevelMeterLayerView>(); },
                         [configuration](UI::LayerView& view, bool isNew) {
                             // The first appearance never animates.
                             static_cast<LevelMeterLayerView&>(view).apply(
                                 configuration.geometry, configuration.fill,
                                 isNew ? 0 : configuration.duration);
                         });
}

LevelMeterLayerView::LevelMeterLayerView() {
    setWantsLayer(true);
}

std::vector<UI::Rect> LevelMeterLayerView::capsuleFrames(const LevelMeterLayer::Geometry& geometry,
                                                         const UI::Rect& bounds) {
    std::vector<UI::Rect> frames;
    if (const auto* fill = std::get_if<LevelMeterLayer::HorizontalFill>(&geometry)) {
        // A negative or not-a-number fraction draws nothing.
        const double f = std::isnan(fill->fraction) ? 0 : std::clamp(fill->fraction, 0.0, 1.0);
        frames.push_back({bounds.x, bounds.y, f * bounds.width, bounds.height});
        return frames;
    }
    const auto& bars = std::get<LevelMeterLayer::VerticalBars>(geometry);
    const std::size_t count = wantedCapsules(geometry);
    for (std::size_t i = 0; i < count; ++i) {
        const double h = bars.heights[i];
        frames.push_back({bounds.x + static_cast<double>(i) * (bars.barWidth + bars.gap),
                          bounds.y + (bounds.height - h) / 2, bars.barWidth, h});
    }
    return frames;
}

void LevelMeterLayerView::apply(const LevelMeterLayer::Geometry& geometry, TokenColor fill,
                                double duration) {
    UI::Layer* backing = backingLayer();
    if (backing == nullptr) {
        return;
    }
    const bool fillChanged = !(fill == fill_);
    const bool geometryUnchanged = geometry_ && *geometry_ == geometry;
    geometry_ = geometry;
    fill_ = fill;

    const std::size_t wanted = wantedCapsules(geometry);
    const std::size_t kept = std::min(wanted, capsules_.size());
    while (capsules_.size() > wanted) {
        capsules_.back()->removeFromSuperlayer();
        capsules_.pop_back();
    }
    while (capsules_.size() < wanted) {
        auto capsule = std::make_shared<UI::Layer>();
        backing->addSublayer(capsule);
        capsules_.push_back(std::move(capsule));
    }
    const auto frames = capsuleFrames(geometry, {0, 0, boundsSize().width, boundsSize().height});
    const bool animates = duration > 0 && !geometryUnchanged;
    const double t = now();
    for (std::size_t i = 0; i < frames.size() && i < capsules_.size(); ++i) {
        UI::Layer& capsule = *capsules_[i];
        if (fillChanged || i >= kept) {
            capsule.fillColor = toColor(fill);
        }
        const UI::Path next = levelCapsulePath(frames[i]);
        // A new level continues from wherever a running move has got to.
        const std::optional<UI::Path> shown = capsule.presentation(t).path;
        capsule.path = next;
        capsule.removeAnimation(animationKey);
        if (animates && shown && *shown != next) {
            UI::LayerAnimation move;
            move.parts.push_back({UI::LayerProperty::path, 0, 0, *shown, next, {0, 0, 1, 1}});
            move.duration = duration;
            capsule.addAnimation(animationKey, std::move(move), t);
        }
    }
}

void LevelMeterLayerView::layout() {
    if (!geometry_) {
        return;
    }
    const auto frames = capsuleFrames(*geometry_, {0, 0, boundsSize().width, boundsSize().height});
    for (std::size_t i = 0; i < frames.size() && i < capsules_.size(); ++i) {
        capsules_[i]->removeAnimation(animationKey);
        capsules_[i]->path = levelCapsulePath(frames[i]);
    }
}

}  // namespace TembraDesignSystem
