#pragma once

// The in-window modal host. A presenter publishes a request {id, card, dismiss} up the view tree
// while its owner's flag is set; the nearest host draws the first request in view order on a scrim,
// disables everything under it while any request is live, routes Escape and scrim clicks to the
// request's dismiss action, and hides the requests it consumed from any enclosing host.

#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct TembraModalRequest {
    std::int64_t id = 0;
    UI::View content;
    std::function<void()> dismiss;
    // Requests are told apart by id; the card and action are rebuilt with every evaluation.
    friend bool operator==(const TembraModalRequest& a, const TembraModalRequest& b) {
        return a.id == b.id;
    }
};

struct TembraModalPreferenceKey {
    using Value = std::vector<TembraModalRequest>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

struct TembraModalPresenceKey {
    using Value = std::vector<std::int64_t>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};

struct TembraModalPresenter final : UI::CompositeView {
    TembraModalPresenter(UI::View owner, bool isPresented, std::int64_t id,
                         std::function<void()> onDismiss, std::function<UI::View()> card)
        : owner(std::move(owner)),
          isPresented(isPresented),
          id(id),
          onDismiss(std::move(onDismiss)),
          card(std::move(card)) {}

    UI::View owner;
    bool isPresented;
    std::int64_t id;
    std::function<void()> onDismiss;  // Escape or a scrim click; the owner clears its flag
    std::function<UI::View()> card;

    // The next modal id of the process: 1, 2, 3 ... never reused. Main thread only.
    static std::int64_t nextModalID();

    UI::View body(UI::Context& context) const override;
};

// Installs a modal host over `content` (a window's root content).
UI::View tembraModalHost(UI::View content);

}  // namespace TembraDesignSystem
