#include "TembraDesignSystem/Overlays/EscapeDismissal.h"

#include <algorithm>

#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

void EscapeDismissals::claim(const ClaimID& id) {
    if (isTop(id)) {
        return;
    }
    auto list = claims_.peek();
    std::erase(list, id);
    list.push_back(id);
    claims_.set(std::move(list));
}

void EscapeDismissals::release(const ClaimID& id) {
    auto list = claims_.peek();
    std::erase(list, id);
    claims_.set(std::move(list));
}

bool EscapeDismissals::isTop(const ClaimID& id) const {
    const auto& list = claims_.get();
    return !list.empty() && list.back() == id;
}

namespace {

struct EscapeToDismissModifier final : UI::CompositeView {
    EscapeToDismissModifier(UI::View content, bool enabled, std::function<void()> dismiss)
        : content(std::move(content)), enabled(enabled), dismiss(std::move(dismiss)) {}

    UI::View content;
    bool enabled;
    std::function<void()> dismiss;

    UI::View body(UI::Context& context) const override {
        const auto dismissals = context.environment<TembraEscapeDismissalsKey>();
        const auto id = context.object<EscapeDismissals::ClaimID>("claim", [] {
            return std::make_shared<EscapeDismissals::ClaimID>(TembraCore::UUID::random());
        });
        const bool active = enabled && (!dismissals || dismissals->isTop(*id));
        // A handler that takes no space, draws nothing and is hidden from assistive technology.
        UI::View handler = active ? UI::Fill(UI::Color::clear())
                                        .frame(0, 0)
                                        .allowsHitTesting(false)
                                        .accessibility({std::nullopt, true})
                                        .keyboardShortcut(UI::Key::escape, "", 0, dismiss)
                                        .tag("escapeDismiss")
                                  : UI::EmptyView();
        std::weak_ptr<EscapeDismissals> weak = dismissals;
        const auto claimID = *id;
        const bool wants = enabled;
        return content.background(handler)
            .onAppear([weak, claimID, wants] {
                if (auto stack = weak.lock(); stack && wants) {
                    stack->claim(claimID);
                }
            })
            .onChange(wants ? 1 : 0,
                      [weak, claimID, wants] {
                          if (auto stack = weak.lock()) {
                              wants ? stack->claim(claimID) : stack->release(claimID);
                          }
                      })
            .onDisappear([weak, claimID] {
                if (auto stack = weak.lock()) {
                    stack->release(claimID);
                }
            });
    }
};

}  // namespace

UI::View escapeToDismiss(UI::View content, bool enabled, std::function<void()> dismiss) {
    return EscapeToDismissModifier(std::move(content), enabled, std::move(dismiss));
}

}  // namespace TembraDesignSystem
