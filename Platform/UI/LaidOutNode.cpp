#include "Platform/UI/LaidOutNode.h"

#include <sstream>

namespace UI {

const LaidOutNode* LaidOutNode::find(const std::function<bool(const LaidOutNode&)>& match) const {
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

std::vector<const LaidOutNode*> LaidOutNode::findAll(
    const std::function<bool(const LaidOutNode&)>& match) const {
    std::vector<const LaidOutNode*> out;
    std::function<void(const LaidOutNode&)> walk = [&](const LaidOutNode& n) {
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

const LaidOutNode* LaidOutNode::findTag(const std::string& wanted) const {
    return find([&](const LaidOutNode& n) { return n.tag == wanted; });
}

const LaidOutNode* LaidOutNode::findText(const std::string& wanted) const {
    return find([&](const LaidOutNode& n) { return n.kind == "Text" && n.text == wanted; });
}

std::string LaidOutNode::dump(int depth) const {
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
