#include "Platform/UI/View.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Platform/UI/LaidOutNode.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/LayoutNodes.h"
#include "Platform/UI/Painting.h"
#include "Platform/UI/Path.h"
#include "Platform/UI/ScrollKnob.h"

namespace UI {

namespace {

std::uint64_t combine(std::uint64_t a, std::uint64_t b) {
    std::uint64_t x = a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    return x;
}

void appendBuilt(Node& owner, BuildScope& scope, const View& view) {
    const std::size_t before = owner.children.size();
    view.base().makeNodes(scope, owner.children);
    for (std::size_t i = before; i < owner.children.size(); ++i) {
        owner.children[i]->parent = &owner;
    }
}

// A view built from a content view and what a modifier does around it.
struct ModifiedView final : ViewBase {
    View content;
    std::function<std::unique_ptr<Node>(BuildScope&)> makeNode;
    std::function<void(Node&)> configure;
    std::function<void(EnvironmentValues&, Identity, ViewHost&)> environment;
    std::vector<View> secondaries;

    void makeNodes(BuildScope& scope, NodeList& out) const override {
        if (!makeNode && secondaries.empty()) {
            // Environment changes, handlers and tags need no node of their own: they go on the
            // content's nodes, so the inspector finds a tagged text with its font and colour.
            const std::size_t before = out.size();
            if (environment) {
                const EnvironmentValues saved = scope.environment;
                environment(scope.environment, scope.peekIdentity(typeid(ModifiedView)),
                            scope.host);
                content.base().makeNodes(scope, out);
                scope.environment = saved;
            } else {
                content.base().makeNodes(scope, out);
            }
            for (std::size_t i = before; i < out.size() && configure; ++i) {
                configure(*out[i]);
            }
            return;
        }
        std::unique_ptr<Node> node =
            makeNode ? makeNode(scope) : scope.makeNode<Node>(typeid(ModifiedView));
        if (configure) {
            configure(*node);
        }
        EnvironmentValues env = scope.environment;
        if (environment) {
            environment(env, node->id, scope.host);
            node->environment = env;
        }
        BuildScope inner(scope.host, env, node->id);
        appendBuilt(*node, inner, content);
        for (const auto& secondary : secondaries) {
            appendBuilt(*node, inner, secondary);
        }
        out.push_back(std::move(node));
    }
};

struct NodeView final : ViewBase {
    std::function<std::unique_ptr<Node>(BuildScope&)> make;
    void makeNodes(BuildScope& scope, NodeList& out) const override { out.push_back(make(scope)); }
};

struct GroupView final : ViewBase {
    std::vector<View> children;
    void makeNodes(BuildScope& scope, NodeList& out) const override {
        for (const auto& child : children) {
            child.base().makeNodes(scope, out);
        }
    }
};

struct ForEachView final : ViewBase {
    std::size_t count = 0;
    std::function<std::uint64_t(std::size_t)> id;
    std::function<View(std::size_t)> content;
    void makeNodes(BuildScope& scope, NodeList& out) const override {
        for (std::size_t i = 0; i < count; ++i) {
            scope.setExplicitId(id(i));
            content(i).base().makeNodes(scope, out);
        }
    }
};

struct EmptyViewType final : ViewBase {
    void makeNodes(BuildScope&, NodeList&) const override {}
};

template <class N, class... Args>
View nodeView(const std::type_info& type, Args... args) {
    NodeView view;
    const std::type_info* typePointer = &type;
    view.make = [typePointer, args...](BuildScope& scope) -> std::unique_ptr<Node> {
        return scope.makeNode<N>(*typePointer, args...);
    };
    return View(std::move(view));
}

View containerView(std::function<std::unique_ptr<Node>(BuildScope&)> make,
                   std::vector<View> children) {
    ModifiedView view;
    view.content = Group(std::move(children));
    view.makeNode = std::move(make);
    return View(std::move(view));
}

double aligned(double available, double size, int where) {
    // where: -1 leading/top, 0 centre, 1 trailing/bottom
    if (where < 0) {
        return 0;
    }
    if (where > 0) {
        return available - size;
    }
    return (available - size) / 2;
}

int horizontalWhere(HorizontalAlignment a) {
    return a == HorizontalAlignment::leading ? -1 : a == HorizontalAlignment::trailing ? 1 : 0;
}

int verticalWhere(VerticalAlignment a) {
    return a == VerticalAlignment::top ? -1 : a == VerticalAlignment::bottom ? 1 : 0;
}

Rect alignIn(const Rect& box, Size size, Alignment alignment) {
    return {box.x + aligned(box.width, size.width, horizontalWhere(alignment.horizontal)),
            box.y + aligned(box.height, size.height, verticalWhere(alignment.vertical)), size.width,
            size.height};
}

double along(Size s, Axis axis) {
    return axis == Axis::horizontal ? s.width : s.height;
}
double across(Size s, Axis axis) {
    return axis == Axis::horizontal ? s.height : s.width;
}

ProposedSize proposal(Axis axis, std::optional<double> main, std::optional<double> cross) {
    return axis == Axis::horizontal ? ProposedSize{main, cross} : ProposedSize{cross, main};
}

// ---- Layout nodes -------------------------------------------------------------------------

class SpacerNode final : public Node {
  public:
    explicit SpacerNode(std::optional<double> minLength) : minLength_(minLength.value_or(8)) {}
    bool isSpacer() const override { return true; }
    std::string kind() const override { return "Spacer"; }
    Size sizeThatFits(const ProposedSize& p) override {
        const auto* stack = dynamic_cast<const StackNode*>(parent);
        const bool vertical = stack != nullptr && stack->kind() == "VStack";
        if (vertical) {
            return {0, std::max(minLength_, p.height.value_or(minLength_))};
        }
        if (stack != nullptr) {
            return {std::max(minLength_, p.width.value_or(minLength_)), 0};
        }
        return {p.width.value_or(0), p.height.value_or(0)};
    }
    double layoutPriority() const override { return 0; }

  private:
    double minLength_;
};

class ZStackNode final : public Node {
  public:
    explicit ZStackNode(Alignment alignment) : alignment_(alignment) {}
    std::string kind() const override { return "ZStack"; }
    Size sizeThatFits(const ProposedSize& p) override {
        Size result;
        for (auto& child : children) {
            const Size s = child->measure(p);
            result.width = std::max(result.width, s.width);
            result.height = std::max(result.height, s.height);
        }
        return result;
    }
    void place(const Rect& r) override {
        frame = r;
        for (auto& child : children) {
            child->place(alignIn(r, child->measure(ProposedSize::of(r.size())), alignment_));
        }
    }

  private:
    Alignment alignment_;
};

class PaddingNode final : public Node {
  public:
    explicit PaddingNode(EdgeInsets insets) : insets_(insets) {}
    std::string kind() const override { return "Padding"; }
    Size sizeThatFits(const ProposedSize& p) override {
        const double h = insets_.leading + insets_.trailing;
        const double v = insets_.top + insets_.bottom;
        ProposedSize inner;
        if (p.width) {
            inner.width = std::max(0.0, *p.width - h);
        }
        if (p.height) {
            inner.height = std::max(0.0, *p.height - v);
        }
        const Size s = Node::sizeThatFits(inner);
        return {s.width + h, s.height + v};
    }
    void place(const Rect& r) override {
        frame = r;
        const Rect inner{r.x + insets_.leading, r.y + insets_.top,
                         std::max(0.0, r.width - insets_.leading - insets_.trailing),
                         std::max(0.0, r.height - insets_.top - insets_.bottom)};
        for (auto& child : children) {
            child->place(inner);
        }
    }

  private:
    EdgeInsets insets_;
};

class FixedFrameNode final : public Node {
  public:
    FixedFrameNode(std::optional<double> width, std::optional<double> height, Alignment alignment)
        : width_(width), height_(height), alignment_(alignment) {}
    std::string kind() const override { return "Frame"; }
    Size sizeThatFits(const ProposedSize& p) override {
        ProposedSize inner{width_ ? width_ : p.width, height_ ? height_ : p.height};
        const Size child = Node::sizeThatFits(inner);
        return {width_.value_or(child.width), height_.value_or(child.height)};
    }
    void place(const Rect& r) override {
        frame = r;
        for (auto& child : children) {
            child->place(alignIn(r, child->measure(ProposedSize::of(r.size())), alignment_));
        }
    }

  private:
    std::optional<double> width_;
    std::optional<double> height_;
    Alignment alignment_;
};

class FlexFrameNode final : public Node {
  public:
    explicit FlexFrameNode(FlexFrame flex) : flex_(flex) {}
    std::string kind() const override { return "FlexFrame"; }
    Size sizeThatFits(const ProposedSize& p) override {
        const ProposedSize inner{
            innerProposal(p.width, flex_.minWidth, flex_.idealWidth, flex_.maxWidth),
            innerProposal(p.height, flex_.minHeight, flex_.idealHeight, flex_.maxHeight)};
        const Size child = children.empty() ? Size{} : children.front()->measure(inner);
        return {
            resolve(child.width, p.width, flex_.minWidth, flex_.idealWidth, flex_.maxWidth),
            resolve(child.height, p.height, flex_.minHeight, flex_.idealHeight, flex_.maxHeight)};
    }
    void place(const Rect& r) override {
        frame = r;
        for (auto& child : children) {
            child->place(alignIn(r, child->measure(ProposedSize::of(r.size())), flex_.alignment));
        }
    }

  private:
    static std::optional<double> innerProposal(std::optional<double> proposed,
                                               std::optional<double> min,
                                               std::optional<double> ideal,
                                               std::optional<double> max) {
        if (!proposed) {
            return ideal;
        }
        double value = *proposed;
        if (min) {
            value = std::max(value, *min);
        }
        if (max) {
            value = std::min(value, *max);
        }
        return value;
    }
    static double resolve(double child, std::optional<double> proposed, std::optional<double> min,
                          std::optional<double> ideal, std::optional<double> max) {
        if (!min && !max) {
            return proposed ? child : ideal.value_or(child);
        }
        const double offered = proposed ? *proposed : ideal.value_or(child);
        double result = child;
        if (min) {
            result = std::max(*min, std::min(result, offered));
        }
        if (max) {
            result = std::min(*max, std::max(result, offered));
        }
        if (min) {
            result = std::max(result, *min);
        }
        return result;
    }
    FlexFrame flex_;
};

class FixedSizeNode final : public Node {
  public:
    FixedSizeNode(bool horizontal, bool vertical) : horizontal_(horizontal), vertical_(vertical) {}
    std::string kind() const override { return "FixedSize"; }
    Size sizeThatFits(const ProposedSize& p) override { return Node::sizeThatFits(adjusted(p)); }
    void place(const Rect& r) override {
        frame = r;
        const Size s = Node::sizeThatFits(adjusted(ProposedSize::of(r.size())));
        for (auto& child : children) {
            child->place(alignIn(r, s, Alignment::center()));
        }
    }

  private:
    ProposedSize adjusted(ProposedSize p) const {
        if (horizontal_) {
            p.width.reset();
        }
        if (vertical_) {
            p.height.reset();
        }
        return p;
    }
    bool horizontal_;
    bool vertical_;
};

// Background or overlay: the first child lays out; the others take its frame.
class LayeredNode final : public Node {
  public:
    LayeredNode(bool behind, Alignment alignment) : behind_(behind), alignment_(alignment) {}
    std::string kind() const override { return behind_ ? "Background" : "Overlay"; }
    bool drawsContentLast() const override { return behind_; }
    Size sizeThatFits(const ProposedSize& p) override {
        return children.empty() ? Size{} : children.front()->measure(p);
    }
    void place(const Rect& r) override {
        frame = r;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i == 0) {
                children[i]->place(r);
                continue;
            }
            children[i]->place(
                alignIn(r, children[i]->measure(ProposedSize::of(r.size())), alignment_));
        }
    }
    void paint(QPainter& painter) const override {
        if (children.empty()) {
            return;
        }
        if (!behind_) {
            paintChildren(painter);
            return;
        }
        for (std::size_t i = 1; i < children.size(); ++i) {
            if (!children[i]->aboveHostedViews) {
                children[i]->paint(painter);
            }
        }
        if (!children.front()->aboveHostedViews) {
            children.front()->paint(painter);
        }
    }

  private:
    bool behind_;
    Alignment alignment_;
};

class OffsetNode final : public Node {
  public:
    OffsetNode(double x, double y) : x_(x), y_(y) {}
    std::string kind() const override { return "Offset"; }
    void place(const Rect& r) override {
        frame = r;
        for (auto& child : children) {
            child->place(r.offsetBy(x_, y_));
        }
    }

  private:
    double x_;
    double y_;
};

class PriorityNode final : public Node {
  public:
    explicit PriorityNode(double priority) : priority_(priority) {}
    std::string kind() const override { return "LayoutPriority"; }
    double layoutPriority() const override { return priority_; }

  private:
    double priority_;
};

class ClipNode final : public Node {
  public:
    explicit ClipNode(ShapeOutline shape) : shape_(std::move(shape)) { clipsContent = true; }
    std::string kind() const override { return "Clip"; }
    void describe(LaidOutNode& out) const override { out.cornerRadius = shape_.cornerRadius; }
    void paint(QPainter& painter) const override {
        painter.save();
        painter.setClipPath(toQPainterPath(buildShapePath(shape_, frame)), Qt::IntersectClip);
        paintChildren(painter);
        painter.restore();
    }

  private:
    ShapeOutline shape_;
};

class ContentShapeNode final : public Node {
  public:
    explicit ContentShapeNode(ShapeOutline shape) : shape_(std::move(shape)) {}
    std::string kind() const override { return "ContentShape"; }
    void describe(LaidOutNode& out) const override { out.cornerRadius = shape_.cornerRadius; }
    bool hitContains(Point p) const override {
        if (!frame.contains(p)) {
            return false;
        }
        if (shape_.kind == ShapeKind::rectangle) {
            return true;
        }
        return toQPainterPath(buildShapePath(shape_, frame)).contains(QPointF(p.x, p.y));
    }

  private:
    ShapeOutline shape_;
};

class OpacityNode final : public Node {
  public:
    OpacityNode(double target, std::optional<Animation> animation)
        : target_(target), animation_(animation) {}
    std::string kind() const override { return "Opacity"; }
    double displayed() const { return host->animatedScalar(id, "opacity", target_, std::nullopt); }
    void start() { host->animatedScalar(id, "opacity", target_, animation_); }
    void describe(LaidOutNode& out) const override { out.opacity *= displayed(); }
    void paint(QPainter& painter) const override {
        painter.save();
        painter.setOpacity(painter.opacity() * displayed());
        paintChildren(painter);
        painter.restore();
    }

  private:
    double target_;
    std::optional<Animation> animation_;
};

class ScaleNode final : public Node {
  public:
    ScaleNode(double target, std::optional<Animation> animation)
        : target_(target), animation_(animation) {}
    std::string kind() const override { return "Scale"; }
    double displayed() const { return host->animatedScalar(id, "scale", target_, std::nullopt); }
    void start() { host->animatedScalar(id, "scale", target_, animation_); }
    void paint(QPainter& painter) const override {
        const double s = displayed();
        painter.save();
        painter.translate(frame.midX(), frame.midY());
        painter.scale(s, s);
        painter.translate(-frame.midX(), -frame.midY());
        paintChildren(painter);
        painter.restore();
    }

  private:
    double target_;
    std::optional<Animation> animation_;
};

class EffectOffsetNode final : public Node {
  public:
    EffectOffsetNode(double target, std::optional<Animation> animation,
                     std::function<Point(double)> offset)
        : target_(target), animation_(animation), offset_(std::move(offset)) {}
    std::string kind() const override { return "EffectOffset"; }
    double displayed() const { return host->animatedScalar(id, "effect", target_, std::nullopt); }
    void start() { host->animatedScalar(id, "effect", target_, animation_); }
    void describe(LaidOutNode& out) const override { out.effectValue = displayed(); }
    void paint(QPainter& painter) const override {
        const Point shift = offset_(displayed());
        painter.save();
        painter.translate(shift.x, shift.y);
        paintChildren(painter);
        painter.restore();
    }

  private:
    double target_;
    std::optional<Animation> animation_;
    std::function<Point(double)> offset_;
};

class LayerHostNode final : public Node {
  public:
    explicit LayerHostNode(std::shared_ptr<LayerView> view) : view_(std::move(view)) {
        allowsHitTesting = false;
    }
    std::string kind() const override { return "LayerHost"; }
    Size sizeThatFits(const ProposedSize& p) override {
        return {p.width.value_or(0), p.height.value_or(0)};
    }
    void place(const Rect& r) override {
        frame = r;
        view_->setBoundsSize(r.size());
        host->noteLayerHost(*this, view_);
    }
    void paint(QPainter& painter) const override { view_->paint(painter, frame.origin()); }
    void describe(LaidOutNode& out) const override {
        out.layerView = view_;
        if (const Layer* layer = view_->backingLayer()) {
            describeLayer(*layer, frame.origin(), out.opacity, out);
        }
    }

  private:
    // Each layer as a child: the frame of what it draws (its path's bounds, else its bounds),
    // scaled about its centre, rotation left out, in host space; its colours and its effective
    // opacity; its rotation as the effect value.
    void describeLayer(const Layer& layer, Point origin, double opacity,
                       LaidOutNode& parent) const {
        const auto shown = layer.presentation(view_->now());
        LaidOutNode out;
        out.kind = "Layer";
        const Rect drawn = shown.path ? shown.path->boundingRect()
                                      : Rect{0, 0, shown.boundsSize.width, shown.boundsSize.height};
        const double s = shown.scale;
        out.frame = {origin.x + shown.position.x + s * (drawn.x - shown.boundsSize.width / 2),
                     origin.y + shown.position.y + s * (drawn.y - shown.boundsSize.height / 2),
                     drawn.width * s, drawn.height * s};
        out.opacity = opacity * shown.opacity;
        out.effectValue = shown.rotation;
        if (layer.fillColor) {
            out.fill = layer.fillColor;
        } else if (layer.gradientColors.size() >= 2) {
            out.fill = layer.gradientColors[layer.gradientColors.size() / 2];
        }
        out.stroke = layer.strokeColor;
        out.strokeWidth = layer.strokeColor ? layer.lineWidth : 0;
        out.cornerRadius = layer.masksToBounds ? layer.cornerRadius : 0;
        const Point inner{origin.x + shown.position.x - shown.boundsSize.width / 2,
                          origin.y + shown.position.y - shown.boundsSize.height / 2};
        for (const auto& sublayer : layer.sublayers()) {
            describeLayer(*sublayer, inner, out.opacity, out);
        }
        parent.children.push_back(std::move(out));
    }

    std::shared_ptr<LayerView> view_;
};

class ShadowNode final : public Node {
  public:
    ShadowNode(ShadowStyle style, ShapeOutline shape) : style_(style), shape_(std::move(shape)) {}
    std::string kind() const override { return "Shadow"; }
    void describe(LaidOutNode& out) const override { out.shadow = style_; }
    void paint(QPainter& painter) const override {
        // A soft edge built from stacked translucent outlines: close enough to a Gaussian blur at
        // the small radii of the elevations, and cheap.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int steps = std::max(1, static_cast<int>(std::ceil(style_.radius)));
        const Rect base = frame.offsetBy(style_.x, style_.y);
        for (int i = steps; i >= 1; --i) {
            const double grow =
                style_.radius * (static_cast<double>(i) / steps) - style_.radius / 2;
            Color c = style_.color;
            c.opacity = style_.color.opacity / steps;
            ShapeOutline grown = shape_;
            grown.cornerRadius = std::max(0.0, shape_.cornerRadius + grow);
            painter.setBrush(toQColor(c));
            painter.drawPath(toQPainterPath(buildShapePath(grown, base.insetBy(-grow, -grow))));
        }
        painter.restore();
        paintChildren(painter);
    }

  private:
    ShadowStyle style_;
    ShapeOutline shape_;
};

class GeometryReaderNode final : public Node {
  public:
    explicit GeometryReaderNode(std::function<View(Size)> content) : content_(std::move(content)) {}
    std::string kind() const override { return "GeometryReader"; }
    Size sizeThatFits(const ProposedSize& p) override {
        return {p.width.value_or(10), p.height.value_or(10)};
    }
    void place(const Rect& r) override {
        frame = r;
        children.clear();
        BuildScope scope(*host, environment, id);
        appendBuilt(*this, scope, content_(r.size()));
        for (auto& child : children) {
            const Size s = child->measure(ProposedSize::of(r.size()));
            child->place({r.x, r.y, s.width, s.height});
        }
    }

  private:
    std::function<View(Size)> content_;
};

// What a scroll view that keeps its own offset remembers between layouts.
struct ScrollTrack {
    double offset = 0;  // points from the top: where the view stands, or is gliding to
    double shown = 0;   // points from the top: where it is drawn now
    bool laidOut = false;
    double lastContentHeight = 0;
    std::optional<ScrollEdge> lastEdge;
    std::optional<ScrollGeometry> reported;
    ScrollPhase phase = ScrollPhase::idle;
    double userIdleAt = 0;  // host seconds at which a wheel scroll counts as over
    bool gliding = false;
    double glideFrom = 0;   // points
    double glideStart = 0;  // host seconds
    Animation glide;
};

class ScrollNode final : public Node {
  public:
    ScrollNode(Binding<double> offset, bool clips, bool fitsContentWidth)
        : offset_(std::move(offset)), clips_(clips), fitsContentWidth_(fitsContentWidth) {
        clipsContent = clips;
    }
    // Keeps the offset in the host's state for this identity and follows `behavior`; `animation`
    // is the one in force while the node was built, for a move to a newly requested edge.
    void follow(ScrollBehavior behavior, std::optional<Animation> animation) {
        behavior_ = std::move(behavior);
        animation_ = animation;
        auto& slot = host->stateSlot(id, "scroll.track");
        if (!slot) {
            slot = std::make_shared<ScrollTrack>();
        }
        track_ = std::static_pointer_cast<ScrollTrack>(slot);
    }
    std::string kind() const override { return "ScrollView"; }
    Size sizeThatFits(const ProposedSize& p) override {
        if (p.width && p.height && !fitsContentWidth_) {
            return {*p.width, *p.height};
        }
        const Size content = Node::sizeThatFits({p.width, std::nullopt});
        const double width = fitsContentWidth_ && p.width ? std::min(*p.width, content.width)
                                                          : p.width.value_or(content.width);
        return {width, p.height.value_or(content.height)};
    }
    void place(const Rect& r) override {
        frame = r;
        if (children.empty()) {
            return;
        }
        auto& content = children.front();
        const Size size = content->measure({r.width, std::nullopt});
        contentHeight_ = size.height;
        if (track_) {
            settle();
        }
        const double offset = shownOffset();
        host->visibleRectStack().push_back(r);
        content->place({r.x, r.y - offset, r.width, size.height});
        host->visibleRectStack().pop_back();
        if (track_) {
            report();
        }
    }
    void paint(QPainter& painter) const override {
        if (!clips_) {
            paintChildren(painter);
        } else {
            painter.save();
            painter.setClipRect(QRectF(frame.x, frame.y, frame.width, frame.height),
                                Qt::IntersectClip);
            paintChildren(painter);
            painter.restore();
        }
        if (const auto& style = environment.get<ScrollKnobStyleKey>()) {
            ScrollKnob::paint(painter, frame, contentHeight_, shownOffset(), *style,
                              host->pointerLocation());
        }
    }
    void describe(LaidOutNode& out) const override {
        const auto& style = environment.get<ScrollKnobStyleKey>();
        const auto knob = ScrollKnob::capsule(frame, contentHeight_, shownOffset());
        if (!style || !knob) {
            return;
        }
        const auto pointer = host->pointerLocation();
        const auto strip = ScrollKnob::strip(frame, contentHeight_);
        LaidOutNode drawn;
        drawn.kind = "ScrollKnob";
        drawn.frame = *knob;
        drawn.cornerRadius = std::min(knob->width, knob->height) / 2;
        drawn.fill = pointer && strip && strip->contains(*pointer) ? style->knobHover : style->knob;
        out.children.push_back(std::move(drawn));
    }
    double clampedOffset(double offset) const {
        return std::clamp(offset, 0.0, std::max(0.0, contentHeight_ - frame.height));
    }
    void scrollBy(double dy, ScrollPhase phase) {
        if (!track_) {
            offset_.set(clampedOffset(offset_.get() + dy));
            return;
        }
        ScrollTrack& track = *track_;
        track.gliding = false;
        track.offset = clampedOffset(track.shown + dy);
        // The user takes over: a programmatic edge no longer holds the view.
        if (behavior_.position && behavior_.position->get().edge) {
            behavior_.position->set(ScrollPosition{});
        }
        if (phase == ScrollPhase::idle || phase == ScrollPhase::animating) {
            setPhase(ScrollPhase::idle);
        } else {
            setPhase(phase);
            track.userIdleAt = host->now() + userScrollIdleDelay;
            host->requestLayoutAt(track.userIdleAt);
        }
        host->setNeedsLayout();
    }

  private:
    double shownOffset() const { return track_ ? track_->shown : clampedOffset(offset_.get()); }
    double edgeOffset(ScrollEdge edge) const {
        return edge == ScrollEdge::bottom ? std::max(0.0, contentHeight_ - frame.height) : 0.0;
    }
    void setPhase(ScrollPhase phase) {
        if (track_->phase == phase) {
            return;
        }
        track_->phase = phase;
        if (behavior_.onPhaseChange) {
            host->enqueueAfterLayout(
                [handler = behavior_.onPhaseChange, phase] { handler(phase); });
        }
    }
    // Decides where the view stands after this layout's size changes and requests.
    void settle() {
        ScrollTrack& track = *track_;
        const double now = host->now();
        const auto edge =
            behavior_.position ? behavior_.position->get().edge : std::optional<ScrollEdge>();
        if (!track.laidOut) {
            track.laidOut = true;
            const auto opening = edge ? edge : behavior_.defaultAnchor;
            track.offset = opening ? edgeOffset(*opening) : 0.0;
            track.shown = track.offset;
        } else if (edge) {
            if (edge != track.lastEdge && animation_ && animation_->duration > 0) {
                track.gliding = true;
                track.glideFrom = track.shown;
                track.glideStart = now;
                track.glide = *animation_;
                setPhase(ScrollPhase::animating);
            }
            track.offset = edgeOffset(*edge);
        } else if (behavior_.sizeChangeAnchor == ScrollEdge::bottom) {
            track.offset += contentHeight_ - track.lastContentHeight;
        }
        track.lastEdge = edge;
        track.lastContentHeight = contentHeight_;
        track.offset = clampedOffset(track.offset);
        if (track.gliding) {
            const double progress = (now - track.glideStart) / track.glide.duration;
            // A glide ends on time, within rounding, or when the edge is given up.
            if (progress >= 1 - 1e-9 || !edge) {
                track.gliding = false;
                setPhase(ScrollPhase::idle);
            } else {
                track.shown = track.glideFrom +
                              (track.offset - track.glideFrom) * track.glide.curve.value(progress);
                host->requestLayoutAt(now);
            }
        }
        if (!track.gliding) {
            track.shown = track.offset;
        }
        const bool userDriven =
            track.phase == ScrollPhase::interacting || track.phase == ScrollPhase::decelerating;
        if (userDriven && now >= track.userIdleAt) {
            setPhase(ScrollPhase::idle);
        }
    }
    void report() {
        const ScrollGeometry geometry{track_->shown, frame.height, contentHeight_};
        if (track_->reported == geometry) {
            return;
        }
        track_->reported = geometry;
        if (behavior_.onGeometryChange) {
            host->enqueueAfterLayout(
                [handler = behavior_.onGeometryChange, geometry] { handler(geometry); });
        }
    }

    Binding<double> offset_;
    bool clips_;
    bool fitsContentWidth_;
    double contentHeight_ = 0;
    ScrollBehavior behavior_;
    std::optional<Animation> animation_;
    std::shared_ptr<ScrollTrack> track_;
};

class LazyVStackNode final : public Node {
  public:
    LazyVStackNode(HorizontalAlignment alignment, double spacing, std::size_t count,
                   std::function<std::uint64_t(std::size_t)> rowId,
                   std::function<View(std::size_t)> content)
        : alignment_(alignment),
          spacing_(spacing),
          count_(count),
          rowId_(std::move(rowId)),
          content_(std::move(content)) {}
    std::string kind() const override { return "LazyVStack"; }

    Size sizeThatFits(const ProposedSize& p) override {
        auto& known = heights();
        const double estimate = estimatedHeight(p.width);
        double total = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            total += std::isnan(known[i]) ? estimate : known[i];
        }
        total += count_ > 1 ? spacing_ * static_cast<double>(count_ - 1) : 0;
        return {p.width.value_or(width_), total};
    }

    void place(const Rect& r) override {
        frame = r;
        children.clear();
        auto& known = heights();
        const Rect visible = host->visibleRectStack().empty() ? r : host->visibleRectStack().back();
        const double estimate = estimatedHeight(r.width);
        double y = r.y;
        for (std::size_t i = 0; i < count_; ++i) {
            const double height = std::isnan(known[i]) ? estimate : known[i];
            if (y + height >= visible.minY() && y <= visible.maxY()) {
                Node& row = buildRow(i);
                const Size s = row.measure({r.width, std::nullopt});
                known[i] = s.height;
                row.place({r.x + aligned(r.width, s.width, horizontalWhere(alignment_)), y, s.width,
                           s.height});
                y += s.height + spacing_;
                continue;
            }
            if (y > visible.maxY()) {
                break;
            }
            y += height + spacing_;
        }
    }

  private:
    std::vector<double>& heights() {
        auto& slot = host->stateSlot(id, "lazy.heights");
        if (!slot) {
            slot = std::make_shared<std::vector<double>>();
        }
        auto& known = *std::static_pointer_cast<std::vector<double>>(slot);
        if (known.size() != count_) {
            known.assign(count_, std::nan(""));
        }
        return known;
    }
    double estimatedHeight(std::optional<double> width) {
        auto& known = heights();
        double sum = 0;
        std::size_t n = 0;
        for (double h : known) {
            if (!std::isnan(h)) {
                sum += h;
                ++n;
            }
        }
        if (n > 0) {
            return sum / static_cast<double>(n);
        }
        if (count_ == 0) {
            return 0;
        }
        // Nothing measured yet: measure the first row once to estimate the others.
        Node& first = buildRow(0);
        const Size s = first.measure({width, std::nullopt});
        width_ = s.width;
        known[0] = s.height;
        children.clear();
        return s.height;
    }
    Node& buildRow(std::size_t index) {
        BuildScope scope(*host, environment, id);
        scope.setExplicitId(rowId_(index));
        const std::size_t before = children.size();
        appendBuilt(*this, scope, content_(index));
        if (children.size() == before) {
            addChild(std::make_unique<Node>());
        }
        return *children.back();
    }

    HorizontalAlignment alignment_;
    double spacing_;
    std::size_t count_;
    std::function<std::uint64_t(std::size_t)> rowId_;
    std::function<View(std::size_t)> content_;
    double width_ = 0;
};

class PreferenceOverlayNode final : public Node {
  public:
    PreferenceOverlayNode(PreferenceKeyOps ops, std::function<View(const std::any&)> overlay,
                          Alignment alignment)
        : ops_(ops), overlay_(std::move(overlay)), alignment_(alignment) {}
    std::string kind() const override { return "PreferenceOverlay"; }
    Size sizeThatFits(const ProposedSize& p) override {
        return children.empty() ? Size{} : children.front()->measure(p);
    }
    void place(const Rect& r) override {
        frame = r;
        if (children.empty()) {
            return;
        }
        children.resize(1);
        children.front()->place(r);
        const std::any value = collectPreference(*children.front(), ops_);
        // Keyed apart from the content, whose first child has the same position.
        BuildScope scope(*host, environment, Identity{combine(id.value, 0x0e71a7ULL)});
        appendBuilt(*this, scope, overlay_(value));
        for (std::size_t i = 1; i < children.size(); ++i) {
            children[i]->place(
                alignIn(r, children[i]->measure(ProposedSize::of(r.size())), alignment_));
        }
    }

  private:
    PreferenceKeyOps ops_;
    std::function<View(const std::any&)> overlay_;
    Alignment alignment_;
};

// What a transitioning view remembers between evaluations.
struct TransitionState {
    bool present = false;
    std::optional<View> last;            // the content drawn while it leaves
    std::optional<double> departureEnd;  // host clock seconds
};

class TransitioningNode final : public Node {
  public:
    TransitioningNode(std::shared_ptr<TransitionState> state, double opacityTarget,
                      double scaleTarget)
        : state_(std::move(state)), opacityTarget_(opacityTarget), scaleTarget_(scaleTarget) {}
    std::string kind() const override { return "Transition"; }
    double displayedOpacity() const {
        return host->animatedScalar(id, "transition.opacity", opacityTarget_, std::nullopt);
    }
    double displayedScale() const {
        return host->animatedScalar(id, "transition.scale", scaleTarget_, std::nullopt);
    }
    void place(const Rect& r) override {
        if (state_->departureEnd && host->now() >= *state_->departureEnd) {
            state_->departureEnd.reset();
            state_->last.reset();
            children.clear();
        }
        Node::place(r);
    }
    void describe(LaidOutNode& out) const override {
        out.opacity *= displayedOpacity();
        out.scale = displayedScale();
    }
    void paint(QPainter& painter) const override {
        const double s = displayedScale();
        painter.save();
        painter.setOpacity(painter.opacity() * displayedOpacity());
        painter.translate(frame.midX(), frame.midY());
        painter.scale(s, s);
        painter.translate(-frame.midX(), -frame.midY());
        paintChildren(painter);
        painter.restore();
    }

  private:
    std::shared_ptr<TransitionState> state_;
    double opacityTarget_;
    double scaleTarget_;
};

struct TransitioningView final : ViewBase {
    std::optional<View> content;
    ViewTransition transition;

    void makeNodes(BuildScope& scope, NodeList& out) const override {
        ViewHost& host = scope.host;
        const Identity id = scope.nextIdentity(typeid(TransitioningNode));
        auto& slot = host.stateSlot(id, "transition");
        if (!slot) {
            slot = std::make_shared<TransitionState>();
        }
        auto state = std::static_pointer_cast<TransitionState>(slot);
        const auto animation = animationForChange(scope.environment);
        const bool animates = animation && animation->duration > 0;
        double opacity = 1;
        double scale = 1;
        if (content) {
            const bool entering = !state->present;
            const bool wasLeaving = state->departureEnd.has_value();
            state->present = true;
            state->last = content;
            state->departureEnd.reset();
            if (entering && animates && !wasLeaving) {
                host.animatedScalar(id, "transition.opacity", transition.opacity, std::nullopt);
                host.animatedScalar(id, "transition.scale", transition.scale, std::nullopt);
            }
            const auto start = entering ? animation : std::nullopt;
            host.animatedScalar(id, "transition.opacity", 1, start);
            host.animatedScalar(id, "transition.scale", 1, start);
        } else if (state->present) {
            state->present = false;
            if (animates) {
                state->departureEnd = host.now() + animation->duration;
                host.requestLayoutAt(*state->departureEnd);
                opacity = transition.opacity;
                scale = transition.scale;
                host.animatedScalar(id, "transition.opacity", opacity, animation);
                host.animatedScalar(id, "transition.scale", scale, animation);
            } else {
                state->last.reset();
            }
        } else if (state->departureEnd) {
            opacity = transition.opacity;
            scale = transition.scale;
        }
        auto node = std::make_unique<TransitioningNode>(state, opacity, scale);
        node->host = &host;
        node->id = id;
        node->environment = scope.environment;
        node->viewType = &typeid(TransitioningNode);
        if (state->present) {
            BuildScope::buildInto(*content, *node, scope.environment);
        } else if (state->departureEnd && state->last) {
            BuildScope::buildInto(*state->last, *node, scope.environment);
            node->allowsHitTesting = false;
            node->receivesKeys = false;
        }
        out.push_back(std::move(node));
    }
};

class PlatformViewNode final : public Node {
  public:
    PlatformViewNode(PlatformViewRecipe recipe, std::function<Size(ProposedSize)> size)
        : recipe_(std::move(recipe)), size_(std::move(size)) {}
    std::string kind() const override { return "PlatformView"; }
    Size sizeThatFits(const ProposedSize& p) override { return size_(p); }
    void place(const Rect& r) override {
        frame = r;
        host->notePlatformView(*this, recipe_);
    }

  private:
    PlatformViewRecipe recipe_;
    std::function<Size(ProposedSize)> size_;
};

}  // namespace

// ---- Stack -----------------------------------------------------------------------------------

std::vector<Size> StackNode::distribute(const ProposedSize& p) {
    std::vector<Size> sizes(children.size());
    const auto main = p.along(axis_);
    const auto cross = axis_ == Axis::horizontal ? p.height : p.width;
    const double spacing =
        children.size() > 1 ? spacing_ * static_cast<double>(children.size() - 1) : 0;
    if (!main || std::isinf(*main)) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            sizes[i] = children[i]->measure(proposal(axis_, main, cross));
        }
        return sizes;
    }
    struct Entry {
        std::size_t index;
        double priority;
        double flexibility;
    };
    std::vector<Entry> order;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const double least = along(children[i]->measure(proposal(axis_, 0.0, cross)), axis_);
        const double most = along(children[i]->measure(proposal(axis_, infinity, cross)), axis_);
        order.push_back({i, children[i]->layoutPriority(), most - least});
    }
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.priority != b.priority) {
            return a.priority > b.priority;
        }
        return a.flexibility < b.flexibility;
    });
    const double available = std::max(0.0, *main - spacing);
    // When every child fits at its ideal size, none is squeezed below it: the room left over goes,
    // in the same order, to the children that can grow.
    std::vector<double> ideal(children.size());
    double idealSum = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        ideal[i] = along(children[i]->measure(proposal(axis_, std::nullopt, cross)), axis_);
        idealSum += ideal[i];
    }
    if (idealSum <= available + 0.01) {
        double extra = available - idealSum;
        std::size_t left = order.size();
        for (const auto& entry : order) {
            const double offer =
                ideal[entry.index] + std::max(0.0, extra) / static_cast<double>(left);
            sizes[entry.index] = children[entry.index]->measure(proposal(axis_, offer, cross));
            extra -= along(sizes[entry.index], axis_) - ideal[entry.index];
            --left;
        }
        return sizes;
    }
    double remaining = available;
    std::size_t left = order.size();
    for (const auto& entry : order) {
        const double offer = remaining / static_cast<double>(left);
        sizes[entry.index] = children[entry.index]->measure(proposal(axis_, offer, cross));
        remaining = std::max(0.0, remaining - along(sizes[entry.index], axis_));
        --left;
    }
    return sizes;
}

Size StackNode::sizeThatFits(const ProposedSize& p) {
    const auto sizes = distribute(p);
    double main = children.size() > 1 ? spacing_ * static_cast<double>(children.size() - 1) : 0;
    double cross = 0;
    for (const auto& s : sizes) {
        main += along(s, axis_);
        cross = std::max(cross, across(s, axis_));
    }
    return axis_ == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}

void StackNode::place(const Rect& r) {
    frame = r;
    const auto sizes = distribute(ProposedSize::of(r.size()));
    double cursor = axis_ == Axis::horizontal ? r.x : r.y;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Size s = sizes[i];
        if (axis_ == Axis::horizontal) {
            const double y = r.y + aligned(r.height, s.height, verticalWhere(alignment_.vertical));
            children[i]->place({cursor, y, s.width, s.height});
            cursor += s.width + spacing_;
            continue;
        }
        const double x = r.x + aligned(r.width, s.width, horizontalWhere(alignment_.horizontal));
        children[i]->place({x, cursor, s.width, s.height});
        cursor += s.height + spacing_;
    }
}

// ---- Shape -----------------------------------------------------------------------------------

Path buildShapePath(const ShapeOutline& shape, const Rect& r) {
    Path path;
    switch (shape.kind) {
        case ShapeKind::rectangle:
            path.addRoundedRect(r, 0);
            break;
        case ShapeKind::roundedRectangle:
            path.addRoundedRect(r, shape.cornerRadius, shape.corners);
            break;
        case ShapeKind::capsule:
            path.addRoundedRect(r, std::min(r.width, r.height) / 2);
            break;
        case ShapeKind::circle: {
            const double d = std::min(r.width, r.height);
            path.addEllipse({r.midX() - d / 2, r.midY() - d / 2, d, d});
            break;
        }
        case ShapeKind::path: {
            if (!shape.path) {
                break;
            }
            const double scale =
                shape.pathUnit > 0 ? std::min(r.width, r.height) / shape.pathUnit : 1.0;
            Path scaled = shape.path->scaled(scale);
            for (const auto& e : scaled.elements()) {
                const Point p{e.point.x + r.x, e.point.y + r.y};
                switch (e.kind) {
                    case PathElement::Kind::move:
                        path.moveTo(p);
                        break;
                    case PathElement::Kind::line:
                        path.lineTo(p);
                        break;
                    case PathElement::Kind::cubic:
                        path.cubicTo({e.control1.x + r.x, e.control1.y + r.y},
                                     {e.control2.x + r.x, e.control2.y + r.y}, p);
                        break;
                    case PathElement::Kind::close:
                        path.closeSubpath();
                        break;
                }
            }
            break;
        }
    }
    return path;
}

std::optional<Animation> animationForChange(const EnvironmentValues& environment) {
    const Transaction& transaction = Transaction::current();
    if (transaction.disablesAnimations) {
        return std::nullopt;
    }
    if (environment.get<ReduceMotionKey>()) {
        return std::nullopt;
    }
    if (transaction.animation) {
        return transaction.animation;
    }
    return environment.get<ImplicitAnimationKey>();
}

Size ShapeNode::sizeThatFits(const ProposedSize& p) {
    return {p.width.value_or(10), p.height.value_or(10)};
}

Color ShapeNode::displayedFill() const {
    const Color target = fill_.value_or(environment.get<ForegroundColorKey>());
    return host->animatedColor(id, "fill", target, std::nullopt);
}

Color ShapeNode::displayedStroke() const {
    const Color target = stroke_.value_or(environment.get<ForegroundColorKey>());
    return host->animatedColor(id, "stroke", target, std::nullopt);
}

void ShapeNode::describe(LaidOutNode& out) const {
    if (fills()) {
        out.fill = displayedFill();
    }
    if (strokes()) {
        out.stroke = displayedStroke();
        out.strokeWidth = strokeWidth_;
    }
    out.cornerRadius = shape_.kind == ShapeKind::roundedRectangle ? shape_.cornerRadius
                       : shape_.kind == ShapeKind::capsule ? std::min(frame.width, frame.height) / 2
                                                           : 0;
}

void ShapeNode::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fills()) {
        painter.fillPath(toQPainterPath(buildShapePath(shape_, frame)), toQColor(displayedFill()));
    }
    if (strokes() && strokeWidth_ > 0) {
        const double inset = strokeInside_ ? strokeWidth_ / 2 : 0;
        ShapeOutline inner = shape_;
        inner.cornerRadius = std::max(0.0, shape_.cornerRadius - inset);
        QPen pen(toQColor(displayedStroke()));
        pen.setWidthF(strokeWidth_);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const Rect r = shape_.kind == ShapeKind::path ? frame : frame.insetBy(inset, inset);
        painter.drawPath(toQPainterPath(buildShapePath(inner, r)));
    }
    painter.restore();
}

// ---- Scope, context, composite -----------------------------------------------------------------

BuildScope::BuildScope(ViewHost& h, EnvironmentValues env, Identity p)
    : host(h), environment(std::move(env)), parent(p) {}

Identity BuildScope::peekIdentity(const std::type_info& type) const {
    const std::uint64_t local = explicitId_ ? combine(*explicitId_, 0x51ed270b27a7ULL)
                                            : static_cast<std::uint64_t>(position_);
    return {combine(combine(combine(parent.value, local), type.hash_code()), 0xa11ce)};
}

Identity BuildScope::nextIdentity(const std::type_info& type) {
    std::uint64_t local;
    if (explicitId_) {
        local = combine(*explicitId_, 0x51ed270b27a7ULL);
        explicitId_.reset();
    } else {
        local = position_++;
    }
    return {combine(combine(parent.value, local), type.hash_code())};
}

void BuildScope::buildInto(const View& view, Node& owner, const EnvironmentValues& environment) {
    BuildScope scope(*owner.host, environment, owner.id);
    appendBuilt(owner, scope, view);
}

Context::Context(ViewHost& host, Identity identity, const EnvironmentValues& environment)
    : host_(host), identity_(identity), environment_(environment) {}

std::shared_ptr<void>& Context::slot(const std::string& name) {
    return host_.stateSlot(identity_, name);
}

void CompositeView::makeNodes(BuildScope& scope, NodeList& out) const {
    auto node = scope.makeNode<Node>(typeid(*this));
    View content;
    {
        ObservationScope observation(scope.host.invalidationTarget());
        Context context(scope.host, node->id, node->environment);
        content = body(context);
    }
    BuildScope inner(scope.host, node->environment, node->id);
    appendBuilt(*node, inner, content);
    out.push_back(std::move(node));
}

// ---- View ------------------------------------------------------------------------------------

View::View() : base_(std::make_shared<const EmptyViewType>()) {}

bool View::isEmpty() const {
    return dynamic_cast<const EmptyViewType*>(base_.get()) != nullptr;
}

namespace {

template <class N, class... Args>
View wrap(const View& content, Args... args) {
    ModifiedView view;
    view.content = content;
    view.makeNode = [args...](BuildScope& scope) -> std::unique_ptr<Node> {
        return scope.makeNode<N>(typeid(N), args...);
    };
    return View(std::move(view));
}

}  // namespace

View View::configured(std::function<void(Node&)> configure) const {
    ModifiedView view;
    view.content = *this;
    view.configure = std::move(configure);
    return View(std::move(view));
}

View View::withEnvironment(std::function<void(EnvironmentValues&)> change) const {
    ModifiedView view;
    view.content = *this;
    view.environment = [change](EnvironmentValues& env, Identity, ViewHost&) { change(env); };
    return View(std::move(view));
}

View View::padding(double all) const {
    return padding(EdgeInsets::all(all));
}
View View::padding(EdgeInsets insets) const {
    return wrap<PaddingNode>(*this, insets);
}

View View::frame(std::optional<double> width, std::optional<double> height,
                 Alignment alignment) const {
    return wrap<FixedFrameNode>(*this, width, height, alignment);
}

View View::frame(const FlexFrame& flex) const {
    return wrap<FlexFrameNode>(*this, flex);
}

View View::fixedSize(bool horizontal, bool vertical) const {
    return wrap<FixedSizeNode>(*this, horizontal, vertical);
}

View View::background(View secondary, Alignment alignment) const {
    ModifiedView view = {};
    view.content = *this;
    view.secondaries = {std::move(secondary)};
    view.makeNode = [alignment](BuildScope& scope) -> std::unique_ptr<Node> {
        return scope.makeNode<LayeredNode>(typeid(LayeredNode), true, alignment);
    };
    return View(std::move(view));
}

View View::overlay(View secondary, Alignment alignment) const {
    ModifiedView view = {};
    view.content = *this;
    view.secondaries = {std::move(secondary)};
    view.makeNode = [alignment](BuildScope& scope) -> std::unique_ptr<Node> {
        return scope.makeNode<LayeredNode>(typeid(LayeredNode), false, alignment);
    };
    return View(std::move(view));
}

View View::zIndex(double z) const {
    return configured([z](Node& node) { node.zIndex = z; });
}

View View::offset(double x, double y) const {
    return wrap<OffsetNode>(*this, x, y);
}

View View::layoutPriority(double priority) const {
    return wrap<PriorityNode>(*this, priority);
}

View View::clipShape(ShapeOutline shape) const {
    return wrap<ClipNode>(*this, shape);
}

View View::clipped() const {
    return clipShape({});
}

View View::contentShape(ShapeOutline shape) const {
    return wrap<ContentShapeNode>(*this, shape);
}

View View::opacity(double value) const {
    ModifiedView view;
    view.content = *this;
    view.makeNode = [value](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<OpacityNode>(typeid(OpacityNode), value,
                                                animationForChange(scope.environment));
        node->start();
        return node;
    };
    return View(std::move(view));
}

View View::scaleEffect(double value) const {
    ModifiedView view;
    view.content = *this;
    view.makeNode = [value](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<ScaleNode>(typeid(ScaleNode), value,
                                              animationForChange(scope.environment));
        node->start();
        return node;
    };
    return View(std::move(view));
}

View View::animatedOffset(double value, std::function<Point(double)> offset) const {
    ModifiedView view;
    view.content = *this;
    view.makeNode = [value, offset](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<EffectOffsetNode>(typeid(EffectOffsetNode), value,
                                                     animationForChange(scope.environment), offset);
        node->start();
        return node;
    };
    return View(std::move(view));
}

View View::shadow(ShadowStyle style, ShapeOutline shape) const {
    return wrap<ShadowNode>(*this, style, shape);
}

View View::hidden(bool hide) const {
    return hide ? opacity(0).allowsHitTesting(false) : *this;
}

View View::foregroundColor(Color color) const {
    return withEnvironment([color](EnvironmentValues& env) { env.set<ForegroundColorKey>(color); });
}

View View::font(Font font) const {
    return withEnvironment([font](EnvironmentValues& env) { env.set<FontKey>(font); });
}

View View::lineLimit(std::optional<int> lines) const {
    return withEnvironment([lines](EnvironmentValues& env) { env.set<LineLimitKey>(lines); });
}

View View::lineSpacing(double points) const {
    return withEnvironment([points](EnvironmentValues& env) { env.set<LineSpacingKey>(points); });
}

View View::truncation(TextTruncation mode) const {
    return withEnvironment([mode](EnvironmentValues& env) { env.set<TruncationKey>(mode); });
}

View View::multilineAlignment(HorizontalAlignment alignment) const {
    return withEnvironment(
        [alignment](EnvironmentValues& env) { env.set<MultilineAlignmentKey>(alignment); });
}

View View::disabled(bool isDisabled) const {
    return withEnvironment([isDisabled](EnvironmentValues& env) {
        env.set<IsEnabledKey>(env.get<IsEnabledKey>() && !isDisabled);
    });
}

View View::animation(std::optional<Animation> animation, std::uint64_t value) const {
    ModifiedView view;
    view.content = *this;
    view.environment = [animation, value](EnvironmentValues& env, Identity id, ViewHost& host) {
        auto& slot = host.stateSlot(id, "animation.value");
        const bool changed = slot && *std::static_pointer_cast<std::uint64_t>(slot) != value;
        slot = std::make_shared<std::uint64_t>(value);
        env.set<ImplicitAnimationKey>(changed ? animation : std::nullopt);
    };
    return View(std::move(view));
}

View View::onHover(std::function<void(bool)> handler) const {
    return configured([handler](Node& node) { node.handlers().hover = handler; });
}

View View::onContinuousHover(std::function<void(HoverPhase)> handler) const {
    return configured([handler](Node& node) { node.handlers().continuousHover = handler; });
}

View View::onTapGesture(std::function<void()> action) const {
    return configured([action](Node& node) { node.handlers().tap = action; });
}

View View::onSecondaryClick(std::function<void(Point)> handler) const {
    return configured([handler](Node& node) { node.handlers().secondaryClick = handler; });
}

View View::onPress(std::function<void(bool)> handler) const {
    return configured([handler](Node& node) { node.handlers().press = handler; });
}

View View::onDrag(std::function<void(const DragValue&)> changed,
                  std::function<void(const DragValue&)> ended, double threshold) const {
    return configured([changed, ended, threshold](Node& node) {
        node.handlers().dragChanged = changed;
        node.handlers().dragEnded = ended;
        node.handlers().dragThreshold = threshold;
    });
}

View View::onKeyPress(std::function<bool(const KeyPress&)> handler) const {
    return configured([handler](Node& node) { node.handlers().keyPress = handler; });
}

View View::keyboardShortcut(Key key, std::string text, unsigned modifiers,
                            std::function<void()> action) const {
    return configured([=](Node& node) {
        node.handlers().shortcuts.push_back({key, text, modifiers, action});
    });
}

View View::onEscape(std::function<bool()> handler) const {
    return configured([handler](Node& node) { node.handlers().escape = handler; });
}

View View::focused(Binding<bool> focus) const {
    return configured([focus](Node& node) {
        node.handlers().focusGet = focus.get;
        node.handlers().focusSet = focus.set;
    });
}

View View::cursor(CursorShape shape) const {
    return configured([shape](Node& node) { node.handlers().cursor = shape; });
}

View View::help(std::string text) const {
    return configured([text](Node& node) { node.handlers().help = text; });
}

View View::allowsHitTesting(bool allows) const {
    return configured([allows](Node& node) { node.allowsHitTesting = allows; });
}

View View::onAppear(std::function<void()> action) const {
    return configured([action](Node& node) { node.handlers().appear = action; });
}

View View::onDisappear(std::function<void()> action) const {
    return configured([action](Node& node) { node.handlers().disappear = action; });
}

View View::onChange(std::uint64_t value, std::function<void()> action) const {
    return configured([value, action](Node& node) {
        auto& slot = node.host->stateSlot(node.id, "change.value");
        const bool changed = slot && *std::static_pointer_cast<std::uint64_t>(slot) != value;
        slot = std::make_shared<std::uint64_t>(value);
        if (changed) {
            node.host->enqueueAfterLayout(action);
        }
    });
}

View View::accessibility(AccessibilityInfo info) const {
    return configured([info](Node& node) { node.accessibility = info; });
}

View View::onGeometryChange(std::function<void(Size)> handler) const {
    return configured([handler](Node& node) { node.handlers().geometry = handler; });
}

View View::preferenceOverlay(PreferenceKeyOps ops, std::function<View(const std::any&)> overlay,
                             Alignment alignment) const {
    return wrap<PreferenceOverlayNode>(*this, ops, overlay, alignment);
}

View View::tag(std::string tag) const {
    return configured([tag](Node& node) { node.tag = tag; });
}

View View::drawsAboveHostedViews() const {
    return configured([](Node& node) { node.aboveHostedViews = true; });
}

// ---- Primitive views -------------------------------------------------------------------------

View EmptyView() {
    return View();
}

View Spacer(std::optional<double> minLength) {
    return nodeView<SpacerNode>(typeid(SpacerNode), minLength);
}

View ShapeView(ShapeOutline shape, std::optional<Color> fill, std::optional<Color> stroke,
               double strokeWidth, bool strokeInside) {
    NodeView view;
    view.make = [=](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<ShapeNode>(typeid(ShapeNode), shape, fill, stroke, strokeWidth,
                                              strokeInside);
        const auto animation = animationForChange(scope.environment);
        scope.host.animatedColor(node->id, "fill",
                                 fill.value_or(scope.environment.get<ForegroundColorKey>()),
                                 animation);
        if (stroke) {
            scope.host.animatedColor(node->id, "stroke", *stroke, animation);
        }
        return node;
    };
    return View(std::move(view));
}

View StrokedShape(ShapeOutline shape, double strokeWidth) {
    NodeView view;
    view.make = [=](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<ShapeNode>(typeid(ShapeNode), shape, std::nullopt, std::nullopt,
                                              strokeWidth, false, true);
        scope.host.animatedColor(node->id, "stroke", scope.environment.get<ForegroundColorKey>(),
                                 animationForChange(scope.environment));
        return node;
    };
    return View(std::move(view));
}

View Fill(Color color) {
    return ShapeView({}, color);
}
View Rectangle(Color fill) {
    return ShapeView({}, fill);
}
View RoundedRectangle(double radius, Color fill) {
    return ShapeView({ShapeKind::roundedRectangle, radius, nullptr, 0}, fill);
}
View Capsule(Color fill) {
    return ShapeView({ShapeKind::capsule, 0, nullptr, 0}, fill);
}
View Circle(Color fill) {
    return ShapeView({ShapeKind::circle, 0, nullptr, 0}, fill);
}

View HStack(VerticalAlignment alignment, std::optional<double> spacing,
            std::vector<View> children) {
    const Alignment a{HorizontalAlignment::center, alignment};
    const double s = spacing.value_or(8);
    return containerView(
        [a, s](BuildScope& scope) -> std::unique_ptr<Node> {
            return scope.makeNode<StackNode>(typeid(StackNode), Axis::horizontal, a, s);
        },
        std::move(children));
}

View VStack(HorizontalAlignment alignment, std::optional<double> spacing,
            std::vector<View> children) {
    const Alignment a{alignment, VerticalAlignment::center};
    const double s = spacing.value_or(8);
    return containerView(
        [a, s](BuildScope& scope) -> std::unique_ptr<Node> {
            return scope.makeNode<StackNode>(typeid(StackNode), Axis::vertical, a, s);
        },
        std::move(children));
}

View ZStack(Alignment alignment, std::vector<View> children) {
    return containerView(
        [alignment](BuildScope& scope) -> std::unique_ptr<Node> {
            return scope.makeNode<ZStackNode>(typeid(ZStackNode), alignment);
        },
        std::move(children));
}

View Group(std::vector<View> children) {
    GroupView view;
    view.children = std::move(children);
    return View(std::move(view));
}

View ForEach(std::size_t count, std::function<std::uint64_t(std::size_t)> id,
             std::function<View(std::size_t)> content) {
    ForEachView view;
    view.count = count;
    view.id = std::move(id);
    view.content = std::move(content);
    return View(std::move(view));
}

View GeometryReader(std::function<View(Size)> content) {
    return nodeView<GeometryReaderNode>(typeid(GeometryReaderNode), content);
}

View ScrollView(View content, Binding<double> offset, bool clipsContent, bool fitsContentWidth) {
    ModifiedView view;
    view.content = std::move(content);
    view.makeNode = [offset, clipsContent,
                     fitsContentWidth](BuildScope& scope) -> std::unique_ptr<Node> {
        return scope.makeNode<ScrollNode>(typeid(ScrollNode), offset, clipsContent,
                                          fitsContentWidth);
    };
    return View(std::move(view));
}

View ScrollView(View content, ScrollBehavior behavior) {
    ModifiedView view;
    view.content = std::move(content);
    view.makeNode = [behavior](BuildScope& scope) -> std::unique_ptr<Node> {
        auto node = scope.makeNode<ScrollNode>(typeid(ScrollNode), Binding<double>{}, true, false);
        const Transaction& transaction = Transaction::current();
        node->follow(behavior,
                     transaction.disablesAnimations ? std::nullopt : transaction.animation);
        return node;
    };
    return View(std::move(view));
}

View LazyVStack(HorizontalAlignment alignment, double spacing, std::size_t count,
                std::function<std::uint64_t(std::size_t)> id,
                std::function<View(std::size_t)> content) {
    return nodeView<LazyVStackNode>(typeid(LazyVStackNode), alignment, spacing, count, id, content);
}

View PlatformView(PlatformViewRecipe recipe, std::function<Size(ProposedSize)> sizeThatFits) {
    return nodeView<PlatformViewNode>(typeid(PlatformViewNode), recipe, sizeThatFits);
}

View LayerHost(std::function<std::shared_ptr<LayerView>()> make,
               std::function<void(LayerView&, bool)> update) {
    NodeView view;
    view.make = [make, update](BuildScope& scope) -> std::unique_ptr<Node> {
        const Identity id = scope.nextIdentity(typeid(LayerHostNode));
        auto& slot = scope.host.stateSlot(id, "layerView");
        const bool isNew = !slot;
        if (isNew) {
            auto made = make();
            ViewHost* host = &scope.host;
            made->setTimeSource([host] { return host->now(); });
            slot = made;
        }
        auto drawn = std::static_pointer_cast<LayerView>(slot);
        if (update) {
            update(*drawn, isNew);
        }
        auto node = std::make_unique<LayerHostNode>(drawn);
        node->host = &scope.host;
        node->id = id;
        node->environment = scope.environment;
        node->viewType = &typeid(LayerHostNode);
        return node;
    };
    return View(std::move(view));
}

View Transitioning(std::optional<View> content, ViewTransition transition) {
    TransitioningView view;
    view.content = std::move(content);
    view.transition = transition;
    return View(std::move(view));
}

bool scrollNodeBy(Node& node, double dy, ScrollPhase phase) {
    auto* scroll = dynamic_cast<ScrollNode*>(&node);
    if (scroll == nullptr) {
        return false;
    }
    scroll->scrollBy(dy, phase);
    return true;
}

}  // namespace UI
