#pragma once

// Layouts written by their users: a size that fits over child proxies and a placement of them. A
// proxy can be measured under any proposal (unspecified, finite or infinite dimensions) as often as
// the layout likes, and carries the values its child set with `View::layoutValue`.

#include <any>
#include <memory>
#include <typeinfo>
#include <vector>

#include "Platform/UI/View.h"

namespace UI {

class LayoutSubview {
  public:
    explicit LayoutSubview(Node& node) : node_(&node) {}

    Size sizeThatFits(const ProposedSize& proposal) const { return node_->measure(proposal); }
    // Places the child with its top-leading corner at `topLeading` (host space), at the size it
    // answers for `proposal`.
    void place(Point topLeading, const ProposedSize& proposal) const;
    double priority() const { return node_->layoutPriority(); }

    // The value the child set for `Key`, or the key's default. A custom view (or a modifier that
    // adds no layout of its own) is a plain node laid out exactly where its one child is, so a
    // value set inside its body is the custom view's own: the lookup reads through such nodes.
    template <class Key>
    typename Key::Value value() const {
        for (const Node* node = node_; node != nullptr; node = passThroughChild(*node)) {
            for (const auto& [key, stored] : node->layoutValues) {
                if (key == Detail::typeKey<Key>()) {
                    return std::any_cast<typename Key::Value>(stored);
                }
            }
        }
        return Key::defaultValue();
    }

  private:
    // The one child of a node that only passes layout through to it, else null.
    static const Node* passThroughChild(const Node& node) {
        if (typeid(node) != typeid(Node) || node.children.size() != 1) {
            return nullptr;
        }
        return node.children.front().get();
    }

    Node* node_;
};

using LayoutSubviews = std::vector<LayoutSubview>;

class Layout {
  public:
    virtual ~Layout() = default;
    virtual Size sizeThatFits(const ProposedSize& proposal,
                              const LayoutSubviews& subviews) const = 0;
    // `bounds` is in host space.
    virtual void placeSubviews(const Rect& bounds, const ProposedSize& proposal,
                               const LayoutSubviews& subviews) const = 0;
};

// The children laid out by `layout`; children it never places keep an empty frame at the
// layout's origin and draw nothing.
View CustomLayout(std::shared_ptr<const Layout> layout, std::vector<View> children);

}  // namespace UI
