#include "Platform/UI/Node.h"

#include <cxxabi.h>
#include <QPainter>
#include <algorithm>

#include "Platform/UI/LaidOutNode.h"

namespace UI {

namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : type.name();
    std::free(name);
    const auto colon = result.rfind("::");
    return colon == std::string::npos ? result : result.substr(colon + 2);
}

}  // namespace

Node::~Node() = default;

Size Node::measure(const ProposedSize& proposal) {
    for (const auto& m : measurements_) {
        if (m.proposal == proposal) {
            return m.size;
        }
    }
    const Size size = sizeThatFits(proposal);
    if (measurements_.size() >= 6) {
        measurements_.erase(measurements_.begin());
    }
    measurements_.push_back({proposal, size});
    return size;
}

void Node::forgetMeasurements() {
    measurements_.clear();
    for (auto& child : children) {
        child->forgetMeasurements();
    }
}

Size Node::sizeThatFits(const ProposedSize& proposal) {
    if (children.empty()) {
        return {};
    }
    return children.front()->measure(proposal);
}

void Node::place(const Rect& r) {
    frame = r;
    for (auto& child : children) {
        child->place(r);
    }
}

double Node::layoutPriority() const {
    return children.size() == 1 ? children.front()->layoutPriority() : 0;
}

void Node::paint(QPainter& painter) const {
    paintChildren(painter);
}

void Node::paintChildren(QPainter& painter) const {
    std::vector<const Node*> order;
    order.reserve(children.size());
    for (const auto& child : children) {
        if (!child->aboveHostedViews) {
            order.push_back(child.get());
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Node* a, const Node* b) { return a->zIndex < b->zIndex; });
    for (const Node* child : order) {
        child->paint(painter);
    }
}

std::string Node::kind() const {
    return viewType != nullptr ? demangled(*viewType) : std::string("Node");
}

void Node::describe(LaidOutNode&) const {}

NodeHandlers& Node::handlers() {
    if (!handlers_) {
        handlers_ = std::make_unique<NodeHandlers>();
    }
    return *handlers_;
}

void Node::addChild(std::unique_ptr<Node> child) {
    child->parent = this;
    children.push_back(std::move(child));
}

std::any collectPreference(const Node& node, const PreferenceKeyOps& ops) {
    std::any value = ops.makeDefault();
    for (const auto& child : node.children) {
        ops.reduce(value, collectPreference(*child, ops));
    }
    for (const auto& writer : node.preferenceWriters) {
        if (writer.key == ops.key) {
            writer.apply(value, node);
        }
    }
    return value;
}

}  // namespace UI
