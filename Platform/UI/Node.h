#pragma once

// The laid-out tree: one node per view (modifiers included), rebuilt from the view values at every
// evaluation. Layout asks a node for its size under a proposal, then places it at a global frame.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Platform/UI/Environment.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Input.h"

class QPainter;

namespace UI {

class Node;
class ViewHost;
struct LaidOutNode;
using NodeList = std::vector<std::unique_ptr<Node>>;

struct Identity {
    std::uint64_t value = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

struct PreferenceKeyOps {
    const void* key = nullptr;
    std::any (*makeDefault)() = nullptr;
    void (*reduce)(std::any& accumulated, const std::any& next) = nullptr;
    bool (*equal)(const std::any&, const std::any&) = nullptr;
};

struct PreferenceWriter {
    const void* key = nullptr;
    // Transforms the value gathered from the node's subtree; the node gives its global frame.
    std::function<void(std::any& value, const Node& node)> apply;
};

struct PreferenceObserver {
    PreferenceKeyOps ops;
    std::function<void(const std::any&)> handler;
    bool everyLayout = false;  // called after every layout, not only on a change
};

struct NodeHandlers {
    std::function<void(bool)> hover;
    std::function<void(HoverPhase)> continuousHover;
    std::function<void()> tap;
    std::function<void(bool)> press;  // pressed down inside, released
    // A secondary-button click, at the point in the node's own space (origin top-left, y down).
    std::function<void(Point)> secondaryClick;
    std::function<void(const DragValue&)> dragChanged;
    std::function<void(const DragValue&)> dragEnded;
    double dragThreshold = 3;
    std::function<bool(const KeyPress&)> keyPress;
    std::vector<KeyboardShortcut> shortcuts;
    std::function<bool()> escape;
    std::function<bool()> focusGet;
    std::function<void(bool)> focusSet;
    std::function<void()> appear;
    std::function<void()> disappear;
    std::function<void(Size)> geometry;  // told the laid-out size when it changes
    std::optional<CursorShape> cursor;
    std::optional<std::string> help;
};

struct AccessibilityInfo {
    std::optional<std::string> label;
    bool hidden = false;
    bool isButton = false;
    bool isSelected = false;
    std::optional<std::string>
        value;             // what the element reads as its value (a percentage, a count)
    bool isModal = false;  // a modal region: assistive technology stays inside it
    // A container element: its children are read as its members, under its label.
    bool containsChildren = false;
};

class Node {
  public:
    virtual ~Node();

    // Measures under a proposal, remembering the last few answers for this layout pass.
    Size measure(const ProposedSize& proposal);
    virtual Size sizeThatFits(const ProposedSize& proposal);
    virtual void place(const Rect& frame);
    virtual void paint(QPainter& painter) const;
    virtual std::string kind() const;
    virtual void describe(LaidOutNode& out) const;
    virtual bool isSpacer() const { return false; }
    // Whether the first child (the content) is drawn above the others (a background's layers).
    virtual bool drawsContentLast() const { return false; }
    // Whether a point (host space) is over the node for hit tests and hover: its frame, unless a
    // content shape narrows it.
    virtual bool hitContains(Point p) const { return frame.contains(p); }
    virtual double layoutPriority() const;

    void paintChildren(QPainter& painter) const;
    NodeHandlers& handlers();
    const NodeHandlers* handlersIfAny() const { return handlers_.get(); }
    void addChild(std::unique_ptr<Node> child);
    void forgetMeasurements();

    ViewHost* host = nullptr;
    Identity id;
    EnvironmentValues environment;
    Rect frame;
    Node* parent = nullptr;
    NodeList children;
    const std::type_info* viewType = nullptr;
    std::string tag;
    double zIndex = 0;
    bool clipsContent = false;
    bool allowsHitTesting = true;
    bool aboveHostedViews = false;
    // False for a subtree kept only to be drawn (a view on its way out): no key reaches it.
    bool receivesKeys = true;
    std::optional<AccessibilityInfo> accessibility;
    std::vector<PreferenceWriter> preferenceWriters;
    std::vector<PreferenceObserver> preferenceObservers;
    // Values a custom layout reads from its child proxies (key type, value).
    std::vector<std::pair<const void*, std::any>> layoutValues;

  private:
    struct Measurement {
        ProposedSize proposal;
        Size size;
    };
    std::vector<Measurement> measurements_;
    std::unique_ptr<NodeHandlers> handlers_;
};

// Gathers a preference over a subtree in view order (children first, then the node's writers).
std::any collectPreference(const Node& node, const PreferenceKeyOps& ops);

}  // namespace UI
