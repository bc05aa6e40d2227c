#pragma once

// Escape routing for stacked overlays: one claim stack per window, handed down by the hosts in
// `TembraEscapeDismissalsKey`. The most recent claim owns Escape; only its overlay carries the
// hidden Escape handler, so exactly one overlay below a host closes per press.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UI/Observable.h"
#include "Platform/UI/View.h"
#include "TembraCore/Database/UUIDv7.h"

namespace TembraDesignSystem {

class EscapeDismissals {
  public:
    using ClaimID = TembraCore::UUID;

    // Oldest first; the last one is the top claim. Reading it in a body observes it.
    const std::vector<ClaimID>& claims() const { return claims_.get(); }
    // Makes `id` the top claim (moving it there if it was below).
    void claim(const ClaimID& id);
    void release(const ClaimID& id);
    bool isTop(const ClaimID& id) const;
    bool isTopmost(const ClaimID& id) const { return isTop(id); }

  private:
    UI::Published<std::vector<ClaimID>> claims_;
};

// Claims Escape while `enabled` and shown; Escape runs `dismiss` while this claim is the top one,
// or always while enabled when no host above hands down a stack.
UI::View escapeToDismiss(UI::View content, bool enabled, std::function<void()> dismiss);

}  // namespace TembraDesignSystem
