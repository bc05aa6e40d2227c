#pragma once

// Purging from a trash for good: the request a screen sets to ask for confirmation (one item, the
// selected items, or the whole trash), the wording each trash supplies, and the confirmation that
// hands the confirmed request back to the screen, which owns the purge itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

// The keys of one trash's purge confirmation.
struct TrashPurgeCopy {
    std::string oneTitleKey;       // one item, and a selection of exactly 1
    std::string oneBodyKey;        // one item, and a selection of exactly 1
    std::string oneConfirmKey;     // one item and any selection
    std::string selectionBodyKey;  // a selection of 0 or more than 1
    std::string allTitleKey;
    std::string allBodyOneKey;  // emptying a trash of exactly 1 item
    std::string allConfirmKey;
    std::function<LocalizedKey(std::int64_t count)> selectionTitle;  // 0 or more than 1
    std::function<LocalizedKey(std::int64_t count)> allBody;         // 0 or more than 1 items

    LocalizedKey oneTitle() const { return {oneTitleKey}; }
    LocalizedKey oneBody() const { return {oneBodyKey}; }
    LocalizedKey oneConfirm() const { return {oneConfirmKey}; }
    LocalizedKey selectionBody() const { return {selectionBodyKey}; }
    LocalizedKey allTitle() const { return {allTitleKey}; }
    LocalizedKey allBodyOne() const { return {allBodyOneKey}; }
    LocalizedKey allConfirm() const { return {allConfirmKey}; }

    // The copies of the action-items and notes trashes; the recordings trash owns the others.
    static const TrashPurgeCopy& actionItems();
    static const TrashPurgeCopy& notes();
    // A copy whose keys all begin with `prefix` (".trash..."), selectionTitle and allBody taking
    // the count as "%lld".
    static TrashPurgeCopy withPrefix(const std::string& prefix);
};

template <class ID>
struct TrashPurgeRequest {
    enum class Kind { one, selection, all };
    Kind kind = Kind::one;
    std::optional<ID> item;  // only for `one`
    std::int64_t count = 0;  // for `selection` and `all`

    static TrashPurgeRequest one(ID id) { return {Kind::one, std::move(id), 0}; }
    static TrashPurgeRequest selection(std::int64_t count) {
        return {Kind::selection, std::nullopt, count};
    }
    static TrashPurgeRequest all(std::int64_t count) { return {Kind::all, std::nullopt, count}; }

    LocalizedKey title(const TrashPurgeCopy& copy) const {
        if (kind == Kind::all)
            return copy.allTitle();
        if (kind == Kind::selection && count != 1)
            return copy.selectionTitle(count);
        return copy.oneTitle();
    }
    LocalizedKey body(const TrashPurgeCopy& copy) const {
        if (kind == Kind::all)
            return count == 1 ? copy.allBodyOne() : copy.allBody(count);
        if (kind == Kind::selection && count != 1)
            return copy.selectionBody();
        return copy.oneBody();
    }
    LocalizedKey confirmTitle(const TrashPurgeCopy& copy) const {
        return kind == Kind::all ? copy.allConfirm() : copy.oneConfirm();
    }

    friend bool operator==(const TrashPurgeRequest&, const TrashPurgeRequest&) = default;
};

// Shows the purge confirmation while `request` holds one; dismissing clears it, confirming hands
// the exact pending request to `onConfirm` and then clears it.
template <class ID>
struct TrashPurgeConfirm final : UI::CompositeView {
    using Request = TrashPurgeRequest<ID>;
    TrashPurgeConfirm(UI::View content, UI::Binding<std::optional<Request>> request,
                      TrashPurgeCopy copy, std::function<void(const Request&)> onConfirm)
        : content(std::move(content)),
          request(std::move(request)),
          copy(std::move(copy)),
          onConfirm(std::move(onConfirm)) {}

    UI::View content;
    UI::Binding<std::optional<Request>> request;
    TrashPurgeCopy copy;
    std::function<void(const Request&)> onConfirm;

    UI::View body(UI::Context&) const override {
        const auto binding = request;
        UI::Binding<bool> presented{[binding] { return binding.get().has_value(); },
                                    [binding](bool shown) {
                                        if (!shown)
                                            binding.set(std::nullopt);
                                    }};
        const std::optional<Request> current = request.get();
        return UI::View(ConfirmPresentation(
            content, std::move(presented), current ? current->title(copy) : copy.oneTitle(),
            current ? current->body(copy) : copy.oneBody(),
            current ? current->confirmTitle(copy) : copy.oneConfirm(), {"common.cancel"},
            TembraButton::Role::dangerSolid, [binding, confirmed = onConfirm] {
                // Read now: the presentation clears the request only after this returns.
                if (const auto pending = binding.get())
                    confirmed(*pending);
            }));
    }
};

}  // namespace TembraDesignSystem
