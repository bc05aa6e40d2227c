#include "TembraDesignSystem/Rows/RowHover.h"

#include "TembraDesignSystem/Menus/ListContextCatcher.h"

#include <algorithm>

namespace TembraDesignSystem {

std::shared_ptr<RowHoverState> ListHoverState::box(int index) {
    auto& slot = boxes_[index];
    if (!slot) {
        slot = std::make_shared<RowHoverState>();
    }
    return slot;
}

void ListHoverState::setHovered(std::optional<int> index) {
    const auto current = hoveredIndex_.peek();
    if (index == current) {
        return;
    }
    if (current) {
        if (auto old = boxes_.find(*current); old != boxes_.end()) {
            old->second->setHovering(false);
        }
    }
    hoveredIndex_.set(index);
    if (index) {
        box(*index)->setHovering(true);
    }
}

void ListHoverState::handleHover(const UI::HoverPhase& phase) {
    if (!phase.active) {
        setHovered(std::nullopt);
        return;
    }
    for (const auto& frame : frames_) {
        if (frame.rect.contains(phase.location)) {
            setHovered(frame.index);
            return;
        }
    }
    setHovered(std::nullopt);
}

void ListHoverState::setFrames(std::vector<ListRowFrame> frames) {
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const ListRowFrame& a, const ListRowFrame& b) { return a.index < b.index; });
    if (frames != frames_) {
        frames_ = std::move(frames);
    }
}

ListRowHover::ListRowHover(UI::Context& context)
    : host_(context.environment<ListHoverKey>()),
      index_(context.environment<ListRowIndexKey>()),
      own_(context.object<RowHoverState>("row.ownHover",
                                         [] { return std::make_shared<RowHoverState>(); })) {}

std::shared_ptr<RowHoverState> ListRowHover::wrappedValue() const {
    if (host_ && index_) {
        return host_->box(*index_);
    }
    return own_;
}

std::shared_ptr<RowHoverState> ListRowHover::previousBox() const {
    if (host_ && index_ && *index_ >= 1) {
        return host_->box(*index_ - 1);
    }
    return nullptr;
}

UI::View ListRowHover::tracking(UI::View row) const {
    if (host_ && index_) {
        host_->box(*index_);
        return row;
    }
    auto box = own_;
    return row.onHover([box](bool inside) { box->setHovering(inside); });
}

UI::View listHoverHost(UI::View content, std::shared_ptr<ListHoverState> state) {
    auto hosted =
        content.environment<ListHoverKey>(state)
            .anchorPreference<ListRowFrameKey>(
                [state](ListRowFrameKey::Value& frames, const UI::Rect& host) {
                    std::vector<ListRowFrame> local;
                    local.reserve(frames.size());
                    for (const auto& [index, rect] : frames) {
                        local.push_back({index, rect.offsetBy(-host.x, -host.y)});
                    }
                    state->setFrames(std::move(local));
                    // Enclosing hosts never see these rows.
                    frames.clear();
                })
            .onLayoutPreference<ListRowFrameKey>([](const ListRowFrameKey::Value&) {})
            .onContinuousHover([state](const UI::HoverPhase& phase) { state->handleHover(phase); })
            .onDisappear([state] { state->setHovered(std::nullopt); });
    // The rows' secondary-click menus are caught once for the whole list.
    return listContextCatcher(hosted);
}

UI::View listHoverRow(UI::View row, int index) {
    return row.environment<ListRowIndexKey>(index).anchorPreference<ListRowFrameKey>(
        [index](ListRowFrameKey::Value& frames, const UI::Rect& frame) { frames[index] = frame; });
}

}  // namespace TembraDesignSystem
