#include "Platform/UI/Inspector.h"

#include <sstream>

namespace UI {

const InspectedNode* InspectedNode::find(
    const std::function<bool(const InspectedNode&)>& match) const {
    if (match(*this)) {
        return this;
    }
    for (const auto& child : children) {
        if (const auto* found = child.find(match)) {
            return found;
        }
    }
    return nullptr;
}

std::vector<const InspectedNode*> InspectedNode::findAll(
    const std::function<bool(const InspectedNode&)>& match) const {
    std::vector<const InspectedNode*> out;
    std::function<void(const InspectedNode&)> walk = [&](const InspectedNode& n) {
        if (match(n)) {
            out.push_back(&n);
        }
        for (const auto& child : n.children) {
            walk(child);
        }
    };
    walk(*this);
    return out;
}

const InspectedNode* InspectedNode::findTag(const std::string& wanted) const {
    return find([&](const InspectedNode& n) { return n.tag == wanted; });
}

const InspectedNode* InspectedNode::findText(const std::string& wanted) const {
    return find([&](const InspectedNode& n) { return n.kind == "Text" && n.text == wanted; });
}

std::string InspectedNode::dump(int depth) const {
    std::ostringstream out;
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << kind;
    if (!tag.empty()) {
        out << " #" << tag;
    }
    out << " (" << frame.x << ", " << frame.y << ", " << frame.width << " x " << frame.height
        << ")";
    if (fill) {
        out << " fill(" << fill->red << ", " << fill->green << ", " << fill->blue << ", "
            << fill->opacity << ")";
    }
    if (stroke) {
        out << " stroke " << strokeWidth;
    }
    if (!text.empty()) {
        out << " \"" << text << "\"";
    }
    if (opacity != 1) {
        out << " opacity " << opacity;
    }
    out << "\n";
    for (const auto& child : children) {
        out << child.dump(depth + 1);
    }
    return out.str();
}

}  // namespace UI
