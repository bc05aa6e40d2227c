#include "Platform/UI/ViewHost.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"

namespace UI {

bool scrollNodeBy(Node& node, double dy, ScrollPhase phase);

struct ViewHost::Transition {
    Color from;
    Color to;
    double start = 0;
    Animation animation;
    bool active = false;
};

namespace {

const auto processStart = std::chrono::steady_clock::now();

template <class F>
void forEachNode(Node& node, const F& visit) {
    visit(node);
    for (auto& child : node.children) {
        forEachNode(*child, visit);
    }
}

// Nodes that keys can reach: subtrees kept only for drawing are skipped.
template <class F>
void forEachKeyNode(Node& node, const F& visit) {
    if (!node.receivesKeys) {
        return;
    }
    visit(node);
    for (auto& child : node.children) {
        forEachKeyNode(*child, visit);
    }
}

std::vector<Node*> paintOrder(Node& node) {
    std::vector<Node*> order;
    for (auto& child : node.children) {
        order.push_back(child.get());
    }
    // A background is drawn under its content, so the content is hit first.
    if (node.drawsContentLast() && !order.empty()) {
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Node* a, const Node* b) { return a->zIndex < b->zIndex; });
    return order;
}

LaidOutNode inspectNode(const Node& node, double opacity) {
    LaidOutNode out;
    out.kind = node.kind();
    out.tag = node.tag;
    out.frame = node.frame;
    out.opacity = opacity;
    out.foreground = node.environment.get<ForegroundColorKey>();
    if (const auto* handlers = node.handlersIfAny(); handlers != nullptr) {
        out.help = handlers->help;
    }
    if (node.accessibility) {
        out.accessibilityLabel = node.accessibility->label;
        out.accessibilityHidden = node.accessibility->hidden;
        out.isButton = node.accessibility->isButton;
        out.isSelected = node.accessibility->isSelected;
        out.isModal = node.accessibility->isModal;
        out.containsChildren = node.accessibility->containsChildren;
        out.accessibilityValue = node.accessibility->value;
    }
    node.describe(out);
    for (const auto& child : node.children) {
        out.children.push_back(inspectNode(*child, out.opacity));
    }
    return out;
}

}  // namespace

ViewHost::ViewHost(View root, Size size, Async::Clock* clock)
    : rootView_(std::make_unique<View>(std::move(root))),
      size_(size),
      clock_(clock),
      lifetime_(std::make_shared<int>(0)),
      target_(std::make_shared<InvalidationTarget>()) {
    target_->invalidate = [this] { invalidate(); };
}

ViewHost::~ViewHost() {
    target_->invalidate = [] {};
}

void ViewHost::setRoot(View root) {
    *rootView_ = std::move(root);
    invalidate();
}

void ViewHost::setSize(Size size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    layoutDirty_ = true;
    if (onInvalidate_) {
        onInvalidate_();
    }
}

void ViewHost::setRootEnvironment(std::function<void(EnvironmentValues&)> change) {
    rootEnvironment_ = std::move(change);
    invalidate();
}

void ViewHost::invalidate() {
    const Transaction& transaction = Transaction::current();
    if (transaction.disablesAnimations || transaction.animation) {
        pendingTransaction_ = transaction;
    }
    const bool wasDirty = dirty_;
    dirty_ = true;
    if (!wasDirty && onInvalidate_) {
        onInvalidate_();
    }
}

void ViewHost::update() {
    if (updating_) {
        return;
    }
    updating_ = true;
    if (layoutDeadline_ && now() >= *layoutDeadline_) {
        layoutDeadline_.reset();
        layoutDirty_ = true;
    }
    for (int pass = 0; pass < 8 && (dirty_ || layoutDirty_); ++pass) {
        if (dirty_) {
            dirty_ = false;
            const Transaction transaction = pendingTransaction_;
            pendingTransaction_ = {};
            withTransaction(transaction, [this] { rebuild(); });
        }
        layoutDirty_ = false;
        layout();
        afterLayout();
    }
    updating_ = false;
}

void ViewHost::rebuild() {
    ++evaluations_;
    touched_.clear();
    EnvironmentValues environment;
    if (rootEnvironment_) {
        rootEnvironment_(environment);
    }
    root_ = std::make_unique<Node>();
    root_->host = this;
    root_->id = {1};
    root_->environment = environment;
    BuildScope::buildInto(*rootView_, *root_, environment);
}

void ViewHost::layout() {
    if (!root_) {
        return;
    }
    root_->forgetMeasurements();
    placedWidgets_.clear();
    layerHosts_.clear();
    visibleRects_.clear();
    const Rect bounds{0, 0, size_.width, size_.height};
    root_->frame = bounds;
    for (auto& child : root_->children) {
        Size s = child->measure(ProposedSize::of(size_));
        s.width = std::min(s.width, size_.width);
        s.height = std::min(s.height, size_.height);
        child->place(
            {(size_.width - s.width) / 2, (size_.height - s.height) / 2, s.width, s.height});
    }
}

void ViewHost::afterLayout() {
    std::unordered_set<std::uint64_t> seen;
    collectLifecycle(*root_, seen);
    for (auto it = disappearHandlers_.begin(); it != disappearHandlers_.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        auto handler = it->second;
        it = disappearHandlers_.erase(it);
        handler();
    }
    // Storage keyed by identities without a node (modifiers that make none) lives while it is used.
    std::erase_if(states_, [&](const auto& entry) {
        return seen.count(entry.first) == 0 && touched_.count(entry.first) == 0;
    });
    std::erase_if(transitions_,
                  [&](const auto& entry) { return seen.count(entry.first.first) == 0; });
    liveIdentities_ = std::move(seen);

    runPreferenceObservers(*root_);
    auto actions = std::move(afterLayout_);
    afterLayout_.clear();
    for (auto& action : actions) {
        action();
    }
    updateFocus(*root_);
    if (pointer_) {
        updateHover();
    }
    if (platformViews_ != nullptr) {
        platformViews_->removeWidgetsExcept(placedWidgets_);
    }
}

void ViewHost::requestLayoutAt(double time) {
    if (!layoutDeadline_ || time < *layoutDeadline_) {
        layoutDeadline_ = time;
    }
}

void ViewHost::collectLifecycle(Node& node, std::unordered_set<std::uint64_t>& seen) {
    seen.insert(node.id.value);
    if (const auto* handlers = node.handlersIfAny(); handlers != nullptr) {
        if (handlers->geometry) {
            auto& slot = stateSlot(node.id, "geometry.size");
            const Size size = node.frame.size();
            if (!slot || *std::static_pointer_cast<Size>(slot) != size) {
                slot = std::make_shared<Size>(size);
                afterLayout_.push_back([handler = handlers->geometry, size] { handler(size); });
            }
        }
        if (handlers->appear && liveIdentities_.count(node.id.value) == 0) {
            afterLayout_.push_back(handlers->appear);
        }
        if (handlers->disappear) {
            disappearHandlers_[node.id.value] = handlers->disappear;
        }
    }
    for (auto& child : node.children) {
        collectLifecycle(*child, seen);
    }
}

void ViewHost::runPreferenceObservers(Node& node) {
    for (auto& child : node.children) {
        runPreferenceObservers(*child);
    }
    for (auto& observer : node.preferenceObservers) {
        const std::any value = collectPreference(node, observer.ops);
        if (observer.everyLayout) {
            observer.handler(value);
            continue;
        }
        auto& slot = stateSlot(
            node.id, std::string("preference.") +
                         std::to_string(reinterpret_cast<std::uintptr_t>(observer.ops.key)));
        auto* last = static_cast<std::any*>(slot.get());
        if (last != nullptr && observer.ops.equal(*last, value)) {
            continue;
        }
        slot = std::make_shared<std::any>(value);
        observer.handler(value);
    }
}

void ViewHost::updateFocus(Node& node) {
    forEachNode(node, [this](Node& n) {
        const auto* handlers = n.handlersIfAny();
        if (handlers == nullptr || !handlers->focusGet) {
            return;
        }
        const bool wants = handlers->focusGet();
        if (wants) {
            focused_ = n.id;
        } else if (focused_ && focused_->value == n.id.value) {
            focused_.reset();
        }
    });
}

Node* ViewHost::findById(Node& node, Identity id) {
    if (node.id == id) {
        return &node;
    }
    for (auto& child : node.children) {
        if (Node* found = findById(*child, id)) {
            return found;
        }
    }
    return nullptr;
}

void ViewHost::collectHovered(Node& node, Point p, std::vector<Node*>& out) {
    if (!node.allowsHitTesting || (node.clipsContent && !node.frame.contains(p))) {
        return;
    }
    const auto* handlers = node.handlersIfAny();
    if (handlers != nullptr && (handlers->hover || handlers->continuousHover) &&
        node.hitContains(p)) {
        out.push_back(&node);
    }
    for (auto& child : node.children) {
        collectHovered(*child, p, out);
    }
}

void ViewHost::updateHover() {
    std::vector<Node*> now;
    if (pointer_ && root_) {
        collectHovered(*root_, *pointer_, now);
    }
    std::unordered_set<std::uint64_t> ids;
    for (Node* n : now) {
        ids.insert(n->id.value);
    }
    std::vector<std::uint64_t> left;
    for (auto id : hovered_) {
        if (ids.count(id) == 0) {
            left.push_back(id);
        }
    }
    std::vector<Node*> entered;
    for (Node* n : now) {
        if (hovered_.count(n->id.value) == 0) {
            entered.push_back(n);
        }
    }
    hovered_ = ids;
    for (auto id : left) {
        Node* n = root_ ? findById(*root_, {id}) : nullptr;
        if (n == nullptr || n->handlersIfAny() == nullptr) {
            continue;
        }
        const auto handlers = *n->handlersIfAny();
        if (handlers.hover) {
            handlers.hover(false);
        }
        if (handlers.continuousHover) {
            handlers.continuousHover({false, {}});
        }
    }
    for (Node* n : entered) {
        if (n->handlersIfAny()->hover) {
            n->handlersIfAny()->hover(true);
        }
    }
    for (Node* n : now) {
        if (n->handlersIfAny()->continuousHover) {
            n->handlersIfAny()->continuousHover(
                {true, {pointer_->x - n->frame.x, pointer_->y - n->frame.y}});
        }
    }
}

Node* ViewHost::hitTest(Node& node, Point p, const std::function<bool(const Node&)>& wants) {
    if (!node.allowsHitTesting || (node.clipsContent && !node.frame.contains(p))) {
        return nullptr;
    }
    auto order = paintOrder(node);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (Node* found = hitTest(**it, p, wants)) {
            return found;
        }
    }
    if (node.hitContains(p) && wants(node)) {
        return &node;
    }
    return nullptr;
}

void ViewHost::pointerMoved(Point location) {
    update();
    pointer_ = location;
    if (pressed_ && pressLocation_) {
        Node* node = findById(*root_, *pressed_);
        const auto* handlers = node != nullptr ? node->handlersIfAny() : nullptr;
        if (handlers != nullptr && handlers->dragChanged) {
            const double distance =
                std::hypot(location.x - pressLocation_->x, location.y - pressLocation_->y);
            if (dragging_ || distance >= handlers->dragThreshold) {
                dragging_ = true;
                handlers->dragChanged({*pressLocation_, location});
            }
        }
    }
    updateHover();
    update();
}

void ViewHost::pointerExited() {
    update();
    pointer_.reset();
    updateHover();
    update();
}

void ViewHost::pointerPressed(Point location) {
    update();
    pointer_ = location;
    Node* target = hitTest(*root_, location, [](const Node& n) {
        const auto* h = n.handlersIfAny();
        return h != nullptr && (h->tap || h->dragChanged || h->press);
    });
    Node* focusTarget = hitTest(*root_, location, [](const Node& n) {
        const auto* h = n.handlersIfAny();
        return h != nullptr && h->focusSet;
    });
    if (focusTarget != nullptr && !(focused_ && *focused_ == focusTarget->id)) {
        if (focused_) {
            if (Node* old = findById(*root_, *focused_); old != nullptr) {
                old->handlersIfAny()->focusSet(false);
            }
        }
        focused_ = focusTarget->id;
        focusTarget->handlersIfAny()->focusSet(true);
    }
    dragging_ = false;
    pressLocation_ = location;
    pressed_.reset();
    if (target != nullptr) {
        pressed_ = target->id;
        if (target->handlersIfAny()->press) {
            target->handlersIfAny()->press(true);
        }
    }
    update();
}

void ViewHost::pointerReleased(Point location) {
    update();
    if (pressed_) {
        const Identity id = *pressed_;
        pressed_.reset();
        Node* node = findById(*root_, id);
        if (node != nullptr) {
            const NodeHandlers handlers = *node->handlersIfAny();
            if (handlers.press) {
                handlers.press(false);
            }
            if (dragging_ && handlers.dragEnded) {
                handlers.dragEnded({*pressLocation_, location});
            } else if (!dragging_ && handlers.tap && node->frame.contains(location)) {
                handlers.tap();
            }
        }
    }
    dragging_ = false;
    pressLocation_.reset();
    update();
}

void ViewHost::click(Point location) {
    pointerMoved(location);
    pointerPressed(location);
    pointerReleased(location);
}

bool ViewHost::secondaryClick(Point location) {
    update();
    pointer_ = location;
    Node* target = hitTest(*root_, location, [](const Node& n) {
        const auto* h = n.handlersIfAny();
        return h != nullptr && h->secondaryClick && n.environment.get<IsEnabledKey>();
    });
    if (target == nullptr) {
        return false;
    }
    const auto handler = target->handlersIfAny()->secondaryClick;
    handler({location.x - target->frame.x, location.y - target->frame.y});
    update();
    return true;
}

bool ViewHost::keyPressed(const KeyPress& press) {
    update();
    bool handled = false;
    if (press.key == Key::escape) {
        std::vector<std::function<bool()>> claims;
        forEachKeyNode(*root_, [&](Node& n) {
            if (const auto* h = n.handlersIfAny(); h != nullptr && h->escape) {
                claims.push_back(h->escape);
            }
        });
        for (auto it = claims.rbegin(); it != claims.rend() && !handled; ++it) {
            handled = (*it)();
        }
    }
    if (!handled) {
        std::function<void()> action;
        // A disabled control's shortcut does nothing, as its click does nothing.
        forEachKeyNode(*root_, [&](Node& n) {
            const auto* h = n.handlersIfAny();
            if (h == nullptr || action || !n.environment.get<IsEnabledKey>()) {
                return;
            }
            for (const auto& s : h->shortcuts) {
                if (s.key == press.key && s.text == press.text && s.modifiers == press.modifiers) {
                    action = s.action;
                    return;
                }
            }
        });
        if (action) {
            action();
            handled = true;
        }
    }
    if (!handled && focused_) {
        for (Node* n = findById(*root_, *focused_); n != nullptr && !handled; n = n->parent) {
            if (const auto* h = n->handlersIfAny(); h != nullptr && h->keyPress) {
                handled = h->keyPress(press);
            }
        }
    }
    update();
    return handled;
}

std::optional<CursorShape> ViewHost::cursorAt(Point location) {
    update();
    Node* node = hitTest(*root_, location, [](const Node& n) {
        return n.handlersIfAny() != nullptr && n.handlersIfAny()->cursor;
    });
    return node != nullptr ? node->handlersIfAny()->cursor : std::nullopt;
}

std::optional<std::string> ViewHost::tooltipAt(Point location) {
    update();
    Node* node = hitTest(*root_, location, [](const Node& n) {
        return n.handlersIfAny() != nullptr && n.handlersIfAny()->help;
    });
    return node != nullptr ? node->handlersIfAny()->help : std::nullopt;
}

void ViewHost::scroll(Point location, double dy, ScrollPhase phase) {
    update();
    Node* node = hitTest(*root_, location, [](const Node& n) { return n.kind() == "ScrollView"; });
    if (node != nullptr) {
        scrollNodeBy(*node, dy, phase);
    }
    update();
}

void ViewHost::setNeedsLayout() {
    const bool wasDirty = dirty_ || layoutDirty_;
    layoutDirty_ = true;
    if (!wasDirty && onInvalidate_) {
        onInvalidate_();
    }
}

double ViewHost::now() const {
    if (clock_ != nullptr) {
        return std::chrono::duration<double>(clock_->now()).count();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

namespace {
Color sample(const Animation& animation, const Color& from, const Color& to, double start,
             double now, bool& active) {
    if (!active) {
        return to;
    }
    const double progress = (now - start) / animation.duration;
    if (progress >= 1) {
        active = false;
        return to;
    }
    return Color::interpolate(from, to, animation.curve.value(std::max(0.0, progress)));
}
}  // namespace

Color ViewHost::animatedColor(Identity id, const std::string& name, const Color& target,
                              const std::optional<Animation>& animation) {
    auto& slot = transitions_[{id.value, name}];
    if (!slot) {
        slot = std::make_unique<Transition>();
        slot->to = target;
        return target;
    }
    const double t = now();
    const Color current =
        sample(slot->animation, slot->from, slot->to, slot->start, t, slot->active);
    if (slot->to == target) {
        return current;
    }
    slot->to = target;
    slot->active = animation && animation->duration > 0;
    if (slot->active) {
        slot->from = current;
        slot->start = t;
        slot->animation = *animation;
        return current;
    }
    return target;
}

double ViewHost::animatedScalar(Identity id, const std::string& name, double target,
                                const std::optional<Animation>& animation) {
    return animatedColor(id, name, {target, 0, 0, 0}, animation).red;
}

bool ViewHost::isAnimating() {
    const double t = now();
    bool any = false;
    for (auto& [key, transition] : transitions_) {
        sample(transition->animation, transition->from, transition->to, transition->start, t,
               transition->active);
        any = any || transition->active;
    }
    return any || layoutDeadline_.has_value();
}

std::shared_ptr<void>& ViewHost::stateSlot(Identity id, const std::string& name) {
    touched_.insert(id.value);
    return states_[id.value][name];
}

void ViewHost::notePlatformView(Node& node, const PlatformViewRecipe& recipe) {
    placedWidgets_.insert(node.id.value);
    if (platformViews_ != nullptr) {
        platformViews_->placeWidget(node.id, recipe, node.frame);
    }
}

void ViewHost::noteLayerHost(Node& node, std::shared_ptr<LayerView> view) {
    layerHosts_.push_back({&node, std::move(view)});
}

std::vector<Rect> ViewHost::animatingLayerFrames() {
    update();
    std::vector<Rect> frames;
    for (const auto& entry : layerHosts_) {
        if (entry.view->isAnimating()) {
            frames.push_back(entry.node->frame);
        }
    }
    return frames;
}

LaidOutNode ViewHost::inspect() {
    update();
    return inspectNode(*root_, 1);
}

void ViewHost::paint(QPainter& painter) {
    update();
    root_->paint(painter);
}

void ViewHost::paintAboveHostedViews(QPainter& painter) {
    update();
    forEachNode(*root_, [&painter](Node& n) {
        if (n.aboveHostedViews) {
            n.paint(painter);
        }
    });
}

}  // namespace UI
