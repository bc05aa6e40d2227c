#include "TembraDesignSystem/SelectableText/SelectableTextAccessories.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <limits>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/SelectableText/SelectableMarkRingView.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"

namespace TembraDesignSystem {

UI::View SelectableAccessoryHost::body(UI::Context&) const {
    const auto& placements = model->placements.get();
    const std::int64_t revision = model->columnRevision.get();
    const SelectableTextEnvironment& environment = model->environment.get();
    const Theme& theme = model->theme.get();
    const auto column = model->column;
    // The revision is the content's identity: a new one starts its view state afresh.
    UI::View content = UI::ForEach(
        1, [revision](std::size_t) { return static_cast<std::uint64_t>(revision); },
        [column, placements](std::size_t) {
            return column ? column(placements) : UI::EmptyView();
        });
    const double unbounded = std::numeric_limits<double>::infinity();
    content = content
                  .frame(UI::FlexFrame{.maxWidth = unbounded,
                                       .maxHeight = unbounded,
                                       .alignment = UI::Alignment::topLeading()})
                  .environment<DynamicTypeSizeKey>(environment.dynamicTypeSize);
    return applyTheme(content, theme);
}

void SelectableTextCoordinator::setLeading(std::optional<SelectableTextLeading> leading) {
    if (leading.has_value() != leading_.has_value() ||
        (leading && leading->revision != appliedLeadingRevision_)) {
        accessoryNeedsRebuild_ = true;
    }
    leading_ = std::move(leading);
}

void SelectableTextCoordinator::installObservers() {
    const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
    stack_->body->onLayout = [weak] {
        if (auto self = weak.lock()) {
            self->refreshAccessory();
        }
    };
    if (stack_->scrollArea == nullptr) {
        return;
    }
    stack_->scrollArea->onScroll = [weak] {
        if (auto self = weak.lock()) {
            self->refreshAccessory();
        }
    };
    // The user's own scrolling ends any programmatic scroll being followed.
    stack_->scrollArea->onUserScroll = [weak] {
        if (auto self = weak.lock()) {
            self->pendingScroll.reset();
            self->stopScrollAnimation();
        }
    };
}

std::vector<SelectableTextPlacement> SelectableTextCoordinator::accessoryPlacements() const {
    if (!stack_ || stack_->root.isNull() || blockStarts_.empty() ||
        stack_->document->textWidth() <= 0) {
        return {};
    }
    QTextDocument* document = stack_->document;
    SelectableTextLayout* layout = stack_->layout;
    const QPointF origin = stack_->body->textOrigin;
    int first = 0;
    int last = document->blockCount() - 1;
    if (stack_->sizing == SelectableTextSizing::viewportScrolling) {
        if (stack_->scrollArea == nullptr || stack_->scrollArea->viewport()->height() <= 0) {
            return placements_;
        }
        // The visible band in the document's own coordinates.
        const double top = stack_->scrollArea->verticalScrollBar()->value() - origin.y();
        const double bottom = top + stack_->scrollArea->viewport()->height();
        const auto blockTop = [&](int number) {
            return layout->blockBoundingRect(document->findBlockByNumber(number)).top();
        };
        const int count = last + 1;
        // The last block starting at or above `y`: the one holding it.
        const auto holding = [&](double y) {
            int low = 0;
            int high = count - 1;
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                if (blockTop(mid) <= y) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            return low;
        };
        first = holding(top);
        last = holding(bottom);
    }
    std::vector<SelectableTextPlacement> placements;
    for (QTextBlock block = document->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const auto found = blockStarts_.find(block.position());
        if (found == blockStarts_.end()) {
            continue;
        }
        const auto line = layout->firstLineRect(block.position());
        if (!line) {
            continue;
        }
        placements.push_back(
            {found->second, UI::Rect{line->x() + origin.x(), line->y() + origin.y(), line->width(),
                                     line->height()}});
    }
    return placements;
}

void SelectableTextCoordinator::refreshAccessory() {
    syncContainerWidth();
    refreshMarkRing();
    if (!stack_ || stack_->root.isNull() || !leading_ || !appliedInputs_) {
        tearDownAccessory();
        accessoryNeedsRebuild_ = false;
        return;
    }
    if (isRefreshingAccessory_) {
        return;
    }
    isRefreshingAccessory_ = true;
    auto placements = accessoryPlacements();
    SelectableTextBody* body = stack_->body;
    if (accessoryModel_ && hosting_) {
        accessoryModel_->column = leading_->column;
        if (placements != placements_) {
            accessoryModel_->placements.set(placements);
        }
        if (accessoryNeedsRebuild_) {
            accessoryModel_->theme.set(appliedInputs_->style.theme);
            accessoryModel_->environment.set(appliedInputs_->environment);
            accessoryModel_->columnRevision.set(accessoryModel_->columnRevision.peek() + 1);
        }
    } else {
        accessoryModel_ = std::make_shared<SelectableAccessoryModel>(
            appliedInputs_->style.theme, appliedInputs_->environment, placements, leading_->column);
        hosting_ =
            new UI::HostingWidget(UI::View(SelectableAccessoryHost(accessoryModel_)), body, clock_);
        // The column is read, not used: the pointer goes through to the text.
        hosting_->setAttribute(Qt::WA_TransparentForMouseEvents);
        hosting_->setAutoFillBackground(false);
        hosting_->show();
    }
    if (hosting_->geometry() != body->rect()) {
        hosting_->setGeometry(body->rect());
    }
    if (ringView_) {
        ringView_->raise();
    }
    placements_ = std::move(placements);
    appliedLeadingRevision_ = leading_->revision;
    accessoryNeedsRebuild_ = false;
    const double before = scrollMetrics().origin;
    advancePendingScroll();
    if (scrollMetrics().origin != before) {
        // The correction moved the view: the column follows it now, not at the next event.
        auto moved = accessoryPlacements();
        if (moved != placements_) {
            accessoryModel_->placements.set(moved);
            placements_ = std::move(moved);
        }
    }
    reportVisibleTopBlock(placements_);
    isRefreshingAccessory_ = false;
}

UI::HostingWidget* SelectableTextCoordinator::hosting() const {
    return hosting_.data();
}

void SelectableTextCoordinator::tearDownAccessory() {
    if (hosting_) {
        hosting_->setParent(nullptr);
        delete hosting_.data();
    }
    hosting_.clear();
    accessoryModel_.reset();
}

void SelectableTextCoordinator::reportVisibleTopBlock(
    const std::vector<SelectableTextPlacement>& placements) {
    if (!onVisibleTopBlock_ || placements.empty()) {
        return;
    }
    double visibleTop = 0;  // in the body's coordinates, which the placements use
    if (stack_ && !stack_->root.isNull() && stack_->scrollArea != nullptr) {
        visibleTop =
            stack_->scrollArea->verticalScrollBar()->value() + stack_->body->textOrigin.y();
    }
    std::vector<SelectableTextPlacement> sorted = placements;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frame.minY() < b.frame.minY(); });
    // Scroll offsets are whole points here: a block whose top the offset rounded past by less
    // than the tolerance still counts as at the top.
    const auto below = std::find_if(sorted.begin(), sorted.end(), [visibleTop](const auto& p) {
        return p.frame.minY() >= visibleTop - scrollTolerance;
    });
    const SelectableBlockID& chosen = below != sorted.end() ? below->id : sorted.back().id;
    if (lastReportedTopBlock_ == chosen) {
        return;
    }
    lastReportedTopBlock_ = chosen;
    onVisibleTopBlock_(chosen);
}

}  // namespace TembraDesignSystem
