#include "TembraDesignSystem/Icons/TembraIcon.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace TembraDesignSystem {

namespace {

std::shared_ptr<const UI::Path> sharedPath(IconName name) {
    static std::mutex lock;
    static std::map<IconName, std::shared_ptr<const UI::Path>> paths;
    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = paths[name];
    if (!slot) {
        slot = std::make_shared<const UI::Path>(IconGeometry::cachedPath(name));
    }
    return slot;
}

}  // namespace

const std::vector<double>& TembraIcon::strokeWeights() {
    static const std::vector<double> weights{1.5, 1.6, 1.7, 1.75, 1.8, 2.5};
    return weights;
}

double TembraIcon::snap(double strokeWidth) {
    double best = strokeWeights().front();
    for (double candidate : strokeWeights()) {
        if (std::abs(candidate - strokeWidth) < std::abs(best - strokeWidth)) {
            best = candidate;
        }
    }
    return best;
}

std::string TembraIcon::assetSuffix(double snappedWeight) {
    if (snappedWeight == 1.6) {
        return "";
    }
    return ".w" + std::to_string(static_cast<int>(std::lround(snappedWeight * 100)));
}

std::string TembraIcon::assetName(IconName name, double strokeWidth) {
    return "tembra." + std::string(rawValue(name)) + assetSuffix(snap(strokeWidth));
}

UI::View TembraIcon::body(UI::Context&) const {
    const UI::ShapeOutline shape{UI::ShapeKind::path, 0, sharedPath(name), 24};
    UI::View glyph =
        isFilled(name) ? UI::ShapeView(shape, std::nullopt) : UI::StrokedShape(shape, lineWidth());
    return glyph.frame(size, size);
}

}  // namespace TembraDesignSystem
