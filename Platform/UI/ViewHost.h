#pragma once

// The host of one view tree: evaluates bodies, lays out, keeps identity-bound state, routes input,
// samples animations on its clock and answers the inspector. Drawing and widgets go through Qt
// (see HostingWidget); everything else runs without a display.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/UI/Animation.h"
#include "Platform/UI/LaidOutNode.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/Observable.h"
#include "Platform/UI/ScrollGeometry.h"

namespace Async {
class Clock;
}

class QPainter;
class QWidget;

namespace UI {

class View;
class LayerView;
struct PlatformViewRecipe;

// Receives the widgets that views place (implemented by HostingWidget).
class PlatformViewHost {
  public:
    virtual ~PlatformViewHost() = default;
    virtual void placeWidget(Identity id, const PlatformViewRecipe& recipe, const Rect& frame) = 0;
    virtual void removeWidgetsExcept(const std::unordered_set<std::uint64_t>& kept) = 0;
};

class ViewHost {
  public:
    ViewHost(View root, Size size, Async::Clock* clock = nullptr);
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    void setRoot(View root);
    void setSize(Size size);
    Size size() const { return size_; }
    // Environment values set above the root (colour scheme, reduce motion...).
    void setRootEnvironment(std::function<void(EnvironmentValues&)> change);

    void invalidate();
    bool needsUpdate() const {
        return dirty_ || layoutDirty_ || (layoutDeadline_ && now() >= *layoutDeadline_);
    }
    // Re-evaluates when something changed, lays out and runs the post-layout hooks.
    void update();
    std::size_t evaluationCount() const { return evaluations_; }

    LaidOutNode inspect();
    void paint(QPainter& painter);
    // Paints only the subtrees marked to draw above hosted widgets.
    void paintAboveHostedViews(QPainter& painter);
    Node* rootNode() { return root_.get(); }

    // Pointer and keyboard, in host coordinates.
    void pointerMoved(Point location);
    void pointerExited();
    void pointerPressed(Point location);
    void pointerReleased(Point location);
    bool keyPressed(const KeyPress& press);
    // Clicks at `location`: press and release.
    void click(Point location);
    // A secondary-button click: the top-most enabled view that takes them there is told the point
    // in its own space. Returns whether one did.
    bool secondaryClick(Point location);
    std::optional<CursorShape> cursorAt(Point location);
    std::optional<std::string> tooltipAt(Point location);
    std::optional<Point> pointerLocation() const { return pointer_; }

    // Time and animation.
    double now() const;
    // The clock the host samples animations on; none means the process's steady time.
    Async::Clock* clock() const { return clock_; }
    bool isAnimating();
    // The displayed value of an animated colour bound to (identity, name); starts a transition from
    // the value on screen when `target` changes and `animation` is set.
    Color animatedColor(Identity id, const std::string& name, const Color& target,
                        const std::optional<Animation>& animation);
    double animatedScalar(Identity id, const std::string& name, double target,
                          const std::optional<Animation>& animation);

    // Identity-bound storage (view state, objects, previous values).
    std::shared_ptr<void>& stateSlot(Identity id, const std::string& name);
    std::shared_ptr<int> lifetimeToken() const { return lifetime_; }
    std::shared_ptr<InvalidationTarget> invalidationTarget() const { return target_; }

    void setPlatformViewHost(PlatformViewHost* host) { platformViews_ = host; }
    // Called whenever the tree needs another update (a widget schedules a repaint from it).
    void setInvalidationHandler(std::function<void()> handler) {
        onInvalidate_ = std::move(handler);
    }
    // Lays out again once the clock reaches `time` (seconds), e.g. to drop a view that has finished
    // leaving; the host counts as animating until then.
    void requestLayoutAt(double time);
    // Runs `action` after the current layout pass (change handlers).
    void enqueueAfterLayout(std::function<void()> action) {
        afterLayout_.push_back(std::move(action));
    }
    // Scrolls the scroll view under `location` by `dy` points, as the user does in `phase`
    // (interacting for a wheel without phases; idle ends a gesture the device reported).
    void scroll(Point location, double dy, ScrollPhase phase = ScrollPhase::interacting);
    // Lays out again at the next update without evaluating any body (a scroll offset moved).
    void setNeedsLayout();
    // Whether the pointer is pressed on the node of `id`.
    bool isPressed(Identity id) const { return pressed_ && pressed_->value == id.value; }
    // Called by the lazy stacks and scroll views during layout.
    std::vector<Rect>& visibleRectStack() { return visibleRects_; }
    void notePlatformView(Node& node, const PlatformViewRecipe& recipe);
    // Called by layer hosts during layout; the frames of those whose layers move need repainting.
    void noteLayerHost(Node& node, std::shared_ptr<LayerView> view);
    std::vector<Rect> animatingLayerFrames();

  private:
    struct Transition;
    void rebuild();
    void layout();
    void afterLayout();
    void runPreferenceObservers(Node& node);
    void collectLifecycle(Node& node, std::unordered_set<std::uint64_t>& seen);
    void updateHover();
    void updateFocus(Node& node);
    Node* hitTest(Node& node, Point p, const std::function<bool(const Node&)>& wants);
    void collectHovered(Node& node, Point p, std::vector<Node*>& out);
    Node* findById(Node& node, Identity id);

    std::unique_ptr<View> rootView_;
    Size size_;
    Async::Clock* clock_;
    std::unique_ptr<Node> root_;
    std::function<void(EnvironmentValues&)> rootEnvironment_;
    bool dirty_ = true;
    bool layoutDirty_ = true;
    bool updating_ = false;
    std::size_t evaluations_ = 0;
    std::shared_ptr<int> lifetime_;
    std::shared_ptr<InvalidationTarget> target_;

    std::unordered_map<std::uint64_t, std::map<std::string, std::shared_ptr<void>>> states_;
    std::unordered_set<std::uint64_t> liveIdentities_;
    std::unordered_set<std::uint64_t> touched_;
    std::unordered_map<std::uint64_t, std::function<void()>> disappearHandlers_;
    std::map<std::pair<std::uint64_t, std::string>, std::unique_ptr<Transition>> transitions_;

    std::optional<Point> pointer_;
    std::unordered_set<std::uint64_t> hovered_;
    std::optional<Identity> pressed_;
    std::optional<Point> pressLocation_;
    bool dragging_ = false;
    std::optional<Identity> focused_;
    std::vector<Rect> visibleRects_;
    PlatformViewHost* platformViews_ = nullptr;
    std::unordered_set<std::uint64_t> placedWidgets_;
    struct LayerHostEntry {
        Node* node;
        std::shared_ptr<LayerView> view;
    };
    std::vector<LayerHostEntry> layerHosts_;
    std::function<void()> onInvalidate_;
    std::vector<std::function<void()>> afterLayout_;
    Transaction pendingTransaction_;
    std::optional<double> layoutDeadline_;
};

}  // namespace UI
