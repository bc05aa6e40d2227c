#pragma once

// What a test sees of a laid-out tree: every node with its global frame, fills, strokes, text and
// font, so a test can say "this row is 34 points high and washed with this colour".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Geometry.h"
#include "Platform/UI/Text.h"

namespace UI {

class LayerView;

struct LaidOutNode {
    std::string kind;  // "Text", "Shape", "HStack", "Padding", the type name of a composite, ...
    std::string tag;
    Rect frame;
    std::optional<Color> fill;
    std::optional<Color> stroke;
    double strokeWidth = 0;
    double cornerRadius = 0;
    std::string text;
    std::optional<Font> font;
    std::optional<Color> foreground;
    double opacity = 1;  // effective, ancestors included
    double scale = 1;    // of an entrance or exit transition, this node's own
    std::optional<std::string> help;
    std::optional<ShadowStyle> shadow;
    std::optional<std::string> accessibilityLabel;
    bool accessibilityHidden = false;
    bool isButton = false;
    bool isSelected = false;
    bool isModal = false;
    bool containsChildren = false;  // an accessibility container of its children
    std::optional<std::string> accessibilityValue;
    // The displayed value of an animated effect (an offset's driving value), sampled now.
    std::optional<double> effectValue;
    // The drawn view of a layer host; its layers appear as children of kind "Layer".
    std::shared_ptr<const LayerView> layerView;
    std::vector<LaidOutNode> children;

    // Depth-first, in view order.
    const LaidOutNode* find(const std::function<bool(const LaidOutNode&)>& match) const;
    std::vector<const LaidOutNode*> findAll(
        const std::function<bool(const LaidOutNode&)>& match) const;
    const LaidOutNode* findTag(const std::string& tag) const;
    const LaidOutNode* findText(const std::string& text) const;
    // A readable dump, one node a line.
    std::string dump(int depth = 0) const;
};

}  // namespace UI
