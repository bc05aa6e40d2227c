#include "Platform/UI/CustomLayout.h"

namespace UI {

namespace {

class CustomLayoutNode final : public Node {
  public:
    explicit CustomLayoutNode(std::shared_ptr<const Layout> layout) : layout_(std::move(layout)) {}
    std::string kind() const override { return "CustomLayout"; }
    Size sizeThatFits(const ProposedSize& proposal) override {
        return layout_->sizeThatFits(proposal, proxies());
    }
    void place(const Rect& r) override {
        frame = r;
        for (auto& child : children) {
            child->place({r.x, r.y, 0, 0});
        }
        layout_->placeSubviews(r, ProposedSize::of(r.size()), proxies());
    }

  private:
    LayoutSubviews proxies() {
        LayoutSubviews out;
        out.reserve(children.size());
        for (auto& child : children) {
            out.emplace_back(*child);
        }
        return out;
    }
    std::shared_ptr<const Layout> layout_;
};

struct CustomLayoutView final : ViewBase {
    std::shared_ptr<const Layout> layout;
    std::vector<View> children;
    void makeNodes(BuildScope& scope, NodeList& out) const override {
        auto node = scope.makeNode<CustomLayoutNode>(typeid(CustomLayoutNode), layout);
        BuildScope::buildInto(Group(children), *node, scope.environment);
        out.push_back(std::move(node));
    }
};

}  // namespace

void LayoutSubview::place(Point topLeading, const ProposedSize& proposal) const {
    const Size size = node_->measure(proposal);
    node_->place({topLeading.x, topLeading.y, size.width, size.height});
}

View CustomLayout(std::shared_ptr<const Layout> layout, std::vector<View> children) {
    CustomLayoutView view;
    view.layout = std::move(layout);
    view.children = std::move(children);
    return View(std::move(view));
}

}  // namespace UI
