#pragma once

// Views as values. A view either builds nodes itself (the primitives of this library) or returns a
// body built from other views (`CompositeView`). Modifiers wrap a view in another view.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Platform/UI/Animation.h"
#include "Platform/UI/Environment.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Input.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ScrollGeometry.h"
#include "Platform/UI/Text.h"

class QWidget;

namespace UI {

class View;
class ViewHost;

// Where nodes are built: the host, the environment in force and the identity of the parent.
class BuildScope {
  public:
    BuildScope(ViewHost& host, EnvironmentValues environment, Identity parent);

    // Identity of the next view: the parent's, combined with an explicit id when one is pending,
    // else with the view's position, and with the view's type.
    Identity nextIdentity(const std::type_info& type);
    // The identity a modifier without a node of its own keys its storage by: stable, distinct from
    // the content's, and consuming nothing.
    Identity peekIdentity(const std::type_info& type) const;
    void setExplicitId(std::uint64_t id) { explicitId_ = id; }
    // Creates a node of this scope (host, identity, environment set).
    template <class N, class... Args>
    std::unique_ptr<N> makeNode(const std::type_info& type, Args&&... args) {
        auto node = std::make_unique<N>(std::forward<Args>(args)...);
        node->host = &host;
        node->id = nextIdentity(type);
        node->environment = environment;
        node->viewType = &type;
        return node;
    }
    // Builds `view` as children of `owner`, in a scope under the owner's identity.
    static void buildInto(const View& view, Node& owner, const EnvironmentValues& environment);

    ViewHost& host;
    EnvironmentValues environment;
    Identity parent;

  private:
    std::size_t position_ = 0;
    std::optional<std::uint64_t> explicitId_;
};

class ViewBase {
  public:
    virtual ~ViewBase() = default;
    virtual void makeNodes(BuildScope& scope, NodeList& out) const = 0;
};

// A two-way connection to a value kept elsewhere.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    static Binding constant(T value) {
        return {[value] { return value; }, [](T) {}};
    }
};

// What a body sees: its environment and the state bound to its identity.
class Context {
  public:
    Context(ViewHost& host, Identity identity, const EnvironmentValues& environment);

    template <class Key>
    const typename Key::Value& environment() const {
        return environment_.get<Key>();
    }
    const EnvironmentValues& environmentValues() const { return environment_; }

    // View state: created with `initial` the first time this identity is built, kept while the
    // identity stays in the tree. Writing an equal value does nothing.
    template <class T>
    Binding<T> state(const std::string& name, T initial);
    // An object made once per identity (a model the view owns).
    template <class T>
    std::shared_ptr<T> object(const std::string& name,
                              const std::function<std::shared_ptr<T>()>& make);

    ViewHost& host() const { return host_; }
    Identity identity() const { return identity_; }

  private:
    std::shared_ptr<void>& slot(const std::string& name);
    ViewHost& host_;
    Identity identity_;
    const EnvironmentValues& environment_;
};

class CompositeView : public ViewBase {
  public:
    virtual View body(Context& context) const = 0;
    void makeNodes(BuildScope& scope, NodeList& out) const final;
};

struct FlexFrame {
    std::optional<double> minWidth = std::nullopt;
    std::optional<double> idealWidth = std::nullopt;
    std::optional<double> maxWidth = std::nullopt;
    std::optional<double> minHeight = std::nullopt;
    std::optional<double> idealHeight = std::nullopt;
    std::optional<double> maxHeight = std::nullopt;
    Alignment alignment = {};
};

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle, path };

struct ShapeOutline {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    std::shared_ptr<const class Path> path = nullptr;  // for `path`, in the shape's own space
    // Path scaling: the path is scaled by min(width, height) / pathUnit (0: unscaled).
    double pathUnit = 0;
    unsigned corners = 15;  // rounded corners of a rounded rectangle (see Path::addRoundedRect)
    friend bool operator==(const ShapeOutline&, const ShapeOutline&) = default;
};

// A function of a node's frame: how a modifier needing a widget makes and updates it.
struct PlatformViewRecipe {
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(QWidget*)> update;
};

class View {
  public:
    View();
    template <class V>
    requires std::derived_from<V, ViewBase> View(V view)
        : base_(std::make_shared<const V>(std::move(view))) {}
    explicit View(std::shared_ptr<const ViewBase> base) : base_(std::move(base)) {}

    const ViewBase& base() const { return *base_; }
    bool isEmpty() const;

    // Layout.
    View padding(double all) const;
    View padding(EdgeInsets insets) const;
    View frame(std::optional<double> width, std::optional<double> height,
               Alignment alignment = {}) const;
    View frame(const FlexFrame& flex) const;
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View background(View secondary, Alignment alignment = {}) const;
    View overlay(View secondary, Alignment alignment = {}) const;
    View zIndex(double z) const;
    View offset(double x, double y) const;
    View layoutPriority(double priority) const;
    View clipShape(ShapeOutline shape) const;
    View clipped() const;
    View contentShape(ShapeOutline shape) const;
    View opacity(double value) const;
    View scaleEffect(double value) const;
    View hidden(bool hide = true) const;
    // Moves the drawing by `offset(v)`, where v is `value` as shown: when `value` changes under an
    // animation, v runs from the old value to the new one on the host's clock at paint time, with
    // no re-evaluation. Layout and hit tests keep the unmoved frame.
    View animatedOffset(double value, std::function<Point(double)> offset) const;
    // A shadow cast by `shape` at the view's frame.
    View shadow(ShadowStyle style, ShapeOutline shape = {}) const;

    // Environment.
    View foregroundColor(Color color) const;
    View font(Font font) const;
    View lineLimit(std::optional<int> lines) const;
    View truncation(TextTruncation mode) const;
    View lineSpacing(double points) const;
    View multilineAlignment(HorizontalAlignment alignment) const;
    View disabled(bool isDisabled) const;
    template <class Key>
    View environment(typename Key::Value value) const {
        return withEnvironment([value](EnvironmentValues& env) { env.set<Key>(value); });
    }
    View withEnvironment(std::function<void(EnvironmentValues&)> change) const;
    // Animates the animatable changes inside when `value` differs from the previous evaluation.
    View animation(std::optional<Animation> animation, std::uint64_t value) const;

    // Preferences.
    template <class Key>
    View transformPreference(std::function<void(typename Key::Value&)> transform) const;
    template <class Key>
    View preference(typename Key::Value value) const {
        return transformPreference<Key>(
            [value](typename Key::Value& v) { Key::reduce(v, typename Key::Value(value)); });
    }
    // A preference computed from the view's frame in the host's space.
    template <class Key>
    View anchorPreference(std::function<void(typename Key::Value&, const Rect&)> transform) const;
    template <class Key>
    View onPreferenceChange(std::function<void(const typename Key::Value&)> handler) const;
    // Called after every layout with the gathered value (the handler compares for itself).
    template <class Key>
    View onLayoutPreference(std::function<void(const typename Key::Value&)> handler) const;

    // Input.
    View onHover(std::function<void(bool)> handler) const;
    View onContinuousHover(std::function<void(HoverPhase)> handler) const;
    View onTapGesture(std::function<void()> action) const;
    // Told when a press starts inside the view and when it ends.
    View onPress(std::function<void(bool)> handler) const;
    // Told secondary-button clicks only (the point in the view's own space, y downwards); primary
    // clicks, hover and scrolling pass through to the views under it.
    View onSecondaryClick(std::function<void(Point)> handler) const;
    View onDrag(std::function<void(const DragValue&)> changed,
                std::function<void(const DragValue&)> ended, double threshold = 3) const;
    View onKeyPress(std::function<bool(const KeyPress&)> handler) const;
    View keyboardShortcut(Key key, std::string text, unsigned modifiers,
                          std::function<void()> action) const;
    // Escape goes to the last claimant in view order whose handler accepts it.
    View onEscape(std::function<bool()> handler) const;
    View focused(Binding<bool> focus) const;
    View cursor(CursorShape shape) const;
    View help(std::string text) const;
    View allowsHitTesting(bool allows) const;

    // Lifecycle.
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    View onChange(std::uint64_t value, std::function<void()> action) const;

    // Accessibility: what a screen reader is told of the view (kept for the inspector).
    View accessibility(AccessibilityInfo info) const;

    // Told the view's laid-out size after a layout in which it changed (the first one included).
    View onGeometryChange(std::function<void(Size)> handler) const;
    // A value the enclosing custom layout reads from this child's proxy.
    template <class Key>
    View layoutValue(typename Key::Value value) const {
        return configured([value](Node& node) {
            node.layoutValues.emplace_back(Detail::typeKey<Key>(), std::any(value));
        });
    }
    // An overlay built from the preference gathered over this view's subtree, after it is laid
    // out (so anchors are known).
    template <class Key>
    View overlayPreferenceValue(std::function<View(const typename Key::Value&)> overlay,
                                Alignment alignment = {}) const;

    // Inspection and hosting.
    View tag(std::string tag) const;
    View drawsAboveHostedViews() const;

  private:
    View configured(std::function<void(Node&)> configure) const;
    View preferenceOverlay(PreferenceKeyOps ops, std::function<View(const std::any&)> overlay,
                           Alignment alignment) const;
    std::shared_ptr<const ViewBase> base_;
};

// Primitive views.
View EmptyView();
View Text(std::string text);
View Spacer(std::optional<double> minLength = std::nullopt);
View Fill(Color color);  // a rectangle filling what it is offered
View ShapeView(ShapeOutline shape, std::optional<Color> fill,
               std::optional<Color> stroke = std::nullopt, double strokeWidth = 1,
               bool strokeInside = true);
// A shape outlined in the foreground colour (no fill), with round caps and joins.
View StrokedShape(ShapeOutline shape, double strokeWidth);
View Rectangle(Color fill);
View RoundedRectangle(double radius, Color fill);
View Capsule(Color fill);
View Circle(Color fill);
View HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View VStack(HorizontalAlignment alignment, std::optional<double> spacing,
            std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
View Group(std::vector<View> children);
// One child per index, identified by `id(index)` rather than by position.
View ForEach(std::size_t count, std::function<std::uint64_t(std::size_t)> id,
             std::function<View(std::size_t)> content);
View GeometryReader(std::function<View(Size)> content);
// A vertical scroll view; `offset` is the scrolled distance from the top. Unclipped, content
// outside its frame (a shadow) stays visible; fitting its content's width, it is no wider than its
// content at the offered width.
View ScrollView(View content, Binding<double> offset, bool clipsContent = true,
                bool fitsContentWidth = false);
// How a scroll view that keeps its own offset opens, follows size changes, is moved by a program
// and reports what it does.
struct ScrollBehavior {
    // Where the content opens on the first layout: its top (none) or its bottom.
    std::optional<ScrollEdge> defaultAnchor;
    // The edge whose distance from the visible area is kept when the content's height changes
    // (none: the offset from the top is kept). A container resize always keeps the offset.
    std::optional<ScrollEdge> sizeChangeAnchor;
    // The programmatic position; moving to an edge under an animation glides there on the host's
    // clock, in the animating phase. Absent: the view is moved by the user only.
    std::optional<Binding<ScrollPosition>> position;
    // Told after the layout in which the offset, the container or the content height changed
    // (the first layout included).
    std::function<void(const ScrollGeometry&)> onGeometryChange;
    // Told each change of phase: interacting while the user scrolls (idle once the wheel has been
    // still for `userScrollIdleDelay`), decelerating during a glide the input device reports,
    // animating during an animated move.
    std::function<void(ScrollPhase)> onPhaseChange;
};
// Seconds without wheel input after which a user scroll counts as over.
inline constexpr double userScrollIdleDelay = 0.2;
View ScrollView(View content, ScrollBehavior behavior);
// A vertical stack that builds only the rows inside the enclosing scroll view's visible area.
View LazyVStack(HorizontalAlignment alignment, double spacing, std::size_t count,
                std::function<std::uint64_t(std::size_t)> id,
                std::function<View(std::size_t)> content);
// A Qt widget placed at the view's frame.
View PlatformView(PlatformViewRecipe recipe, std::function<Size(ProposedSize)> sizeThatFits);
// A layer-backed drawn view kept per identity: `make` creates it the first time the identity is
// built; `update` runs at every build, told whether the view was just made (its clock is set by
// then). It takes the size it is offered, is told its bounds at layout, paints its layers with
// their animations sampled on the host's clock, and never takes a click or hover (they reach the
// views behind it).
View LayerHost(std::function<std::shared_ptr<class LayerView>()> make,
               std::function<void(class LayerView&, bool isNew)> update);

// A view that comes and goes with `transition`: when `content` appears while an animation is in
// force (a transaction's or an implicit one), it starts from the transition's opacity and scale;
// when it goes, the last content keeps drawing (without taking input) while it runs back to them.
// Without an animation both changes apply at once.
View Transitioning(std::optional<View> content, ViewTransition transition);

// Template modifier plumbing.
namespace Detail {
template <class Key>
PreferenceKeyOps preferenceOps() {
    using Value = typename Key::Value;
    PreferenceKeyOps ops;
    ops.key = typeKey<Key>();
    ops.makeDefault = [] { return std::any(Key::defaultValue()); };
    ops.reduce = [](std::any& acc, const std::any& next) {
        Key::reduce(*std::any_cast<Value>(&acc), Value(std::any_cast<const Value&>(next)));
    };
    ops.equal = [](const std::any& a, const std::any& b) {
        return std::any_cast<const Value&>(a) == std::any_cast<const Value&>(b);
    };
    return ops;
}
}  // namespace Detail

template <class Key>
View View::transformPreference(std::function<void(typename Key::Value&)> transform) const {
    return configured([transform](Node& node) {
        node.preferenceWriters.push_back(
            {Detail::typeKey<Key>(), [transform](std::any& value, const Node&) {
                 transform(*std::any_cast<typename Key::Value>(&value));
             }});
    });
}

template <class Key>
View View::anchorPreference(
    std::function<void(typename Key::Value&, const Rect&)> transform) const {
    return configured([transform](Node& node) {
        node.preferenceWriters.push_back(
            {Detail::typeKey<Key>(), [transform](std::any& value, const Node& n) {
                 transform(*std::any_cast<typename Key::Value>(&value), n.frame);
             }});
    });
}

template <class Key>
View View::overlayPreferenceValue(std::function<View(const typename Key::Value&)> overlay,
                                  Alignment alignment) const {
    return preferenceOverlay(
        Detail::preferenceOps<Key>(),
        [overlay](const std::any& v) {
            return overlay(std::any_cast<const typename Key::Value&>(v));
        },
        alignment);
}

template <class Key>
View View::onPreferenceChange(std::function<void(const typename Key::Value&)> handler) const {
    return configured([handler](Node& node) {
        node.preferenceObservers.push_back({Detail::preferenceOps<Key>(),
                                            [handler](const std::any& v) {
                                                handler(
                                                    std::any_cast<const typename Key::Value&>(v));
                                            },
                                            false});
    });
}

template <class Key>
View View::onLayoutPreference(std::function<void(const typename Key::Value&)> handler) const {
    return configured([handler](Node& node) {
        node.preferenceObservers.push_back({Detail::preferenceOps<Key>(),
                                            [handler](const std::any& v) {
                                                handler(
                                                    std::any_cast<const typename Key::Value&>(v));
                                            },
                                            true});
    });
}

}  // namespace UI

#include "Platform/UI/ViewHost.h"

namespace UI {

template <class T>
Binding<T> Context::state(const std::string& name, T initial) {
    auto& stored = slot(name);
    if (!stored) {
        stored = std::make_shared<T>(std::move(initial));
    }
    auto value = std::static_pointer_cast<T>(stored);
    ViewHost* host = &host_;
    auto alive = host_.lifetimeToken();
    return {[value] { return *value; },
            [value, host, alive = std::weak_ptr<int>(alive)](T next) {
                if (*value == next) {
                    return;
                }
                *value = std::move(next);
                if (!alive.expired()) {
                    host->invalidate();
                }
            }};
}

template <class T>
std::shared_ptr<T> Context::object(const std::string& name,
                                   const std::function<std::shared_ptr<T>()>& make) {
    auto& stored = slot(name);
    if (!stored) {
        stored = make();
    }
    return std::static_pointer_cast<T>(stored);
}

}  // namespace UI
