#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Animation.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

namespace selectable_text_geometry_detail {

const auto steadyStart = std::chrono::steady_clock::now();

// The frame timer of a running scroll animation, in milliseconds.
constexpr int animationFrameMs = 16;

}  // namespace selectable_text_geometry_detail

void SelectableTextCoordinator::applyViewport(
    const std::optional<SelectableTextViewport>& viewport) {
    if (!stack_ || stack_->root.isNull() ||
        stack_->sizing != SelectableTextSizing::viewportScrolling) {
        return;
    }
    const SelectableTextViewport used = viewport.value_or(SelectableTextViewport{});
    SelectableTextBody* body = stack_->body;
    body->textOrigin = QPointF(used.horizontalInset, used.topInset);
    body->bottomInset = used.bottomInset;
    body->containerTracksWidth = !used.textMaxWidth.has_value();
    if (stack_->scrollArea != nullptr) {
        stack_->scrollArea->fitBody();
    }
    body->update();
    syncContainerWidth();
}

void SelectableTextCoordinator::syncContainerWidth() {
    if (!stack_ || stack_->root.isNull() ||
        stack_->sizing != SelectableTextSizing::viewportScrolling || !appliedInputs_ ||
        !appliedInputs_->viewport || !appliedInputs_->viewport->textMaxWidth) {
        return;
    }
    const SelectableTextViewport& viewport = *appliedInputs_->viewport;
    const double viewWidth = stack_->scrollArea != nullptr ? stack_->scrollArea->viewport()->width()
                                                           : stack_->body->width();
    const double available = std::max(0.0, viewWidth - 2 * viewport.horizontalInset);
    const double width = std::min(*viewport.textMaxWidth, available);
    QTextDocument* document = stack_->document;
    if (width > 0 && std::abs(width - document->textWidth()) > scrollTolerance) {
        document->setTextWidth(width);
        if (stack_->scrollArea != nullptr) {
            stack_->scrollArea->fitBody();
        }
        beginGeometrySettle();
    }
}

void SelectableTextCoordinator::beginGeometrySettle() {
    if (!stack_ || stack_->root.isNull() ||
        stack_->sizing != SelectableTextSizing::viewportScrolling) {
        return;
    }
    const int generation = ++settleGeneration_;
    settling_ = true;
    const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
    QTimer::singleShot(0, stack_->body, [weak, generation] {
        if (auto self = weak.lock()) {
            self->settleStep(generation, 0);
        }
    });
}

void SelectableTextCoordinator::cancelGeometrySettle() {
    ++settleGeneration_;
    settling_ = false;
}

void SelectableTextCoordinator::settleStep(int generation, int offset) {
    if (settleGeneration_ != generation || !stack_ || stack_->root.isNull()) {
        return;
    }
    const int end = stack_->document->characterCount() - 1;
    if (offset < end) {
        const int chunkEnd = std::min(end, offset + settleChunk);
        stack_->layout->ensureLaidOut(offset, chunkEnd);
        const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
        QTimer::singleShot(0, stack_->body, [weak, generation, next = offset + settleChunk] {
            if (auto self = weak.lock()) {
                self->settleStep(generation, next);
            }
        });
        return;
    }
    // The whole text has been walked: lay out what is in view and bring the column up to date.
    settling_ = false;
    refreshAccessory();
}

void SelectableTextCoordinator::connect(const std::shared_ptr<SelectableTextCommandBus>& commands) {
    if (commands == commands_) {
        return;
    }
    if (commands_) {
        commands_->scroller = nullptr;
    }
    commands_ = commands;
    if (!commands_) {
        return;
    }
    const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
    commands_->scroller = [weak](const SelectableBlockID& block,
                                 SelectableScrollPlacement placement) {
        if (auto self = weak.lock()) {
            self->scroll(block, placement);
        }
    };
}

double SelectableTextCoordinator::now() const {
    if (clock_ != nullptr) {
        return std::chrono::duration<double>(clock_->now()).count();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         selectable_text_geometry_detail::steadyStart)
        .count();
}

SelectableTextCoordinator::ScrollMetrics SelectableTextCoordinator::scrollMetrics() const {
    ScrollMetrics metrics;
    if (!stack_ || stack_->root.isNull() || stack_->scrollArea == nullptr) {
        return metrics;
    }
    const SelectableTextBody* body = stack_->body;
    metrics.topInset = body->textOrigin.y();
    metrics.bottomInset = body->bottomInset;
    metrics.origin = stack_->scrollArea->verticalScrollBar()->value() - metrics.topInset;
    metrics.clipHeight = stack_->scrollArea->viewport()->height();
    metrics.textHeight = stack_->layout->documentSize().height();
    return metrics;
}

double SelectableTextCoordinator::targetOrigin(const UI::Rect& frame,
                                               SelectableScrollPlacement placement) const {
    const ScrollMetrics m = scrollMetrics();
    const double wanted = placement == SelectableScrollPlacement::start
                              ? frame.minY() - m.topInset
                              : frame.midY() - m.clipHeight / 2;
    const double lowest = -m.topInset;
    const double highest = std::max(m.textHeight + m.bottomInset - m.clipHeight, lowest);
    return std::clamp(wanted, lowest, highest);
}

std::optional<UI::Rect> SelectableTextCoordinator::blockFrame(int offset) const {
    if (!stack_ || stack_->root.isNull()) {
        return std::nullopt;
    }
    const int storageLength = stack_->document->characterCount() - 1;
    if (offset < 0 || offset > storageLength) {
        return std::nullopt;
    }
    stack_->layout->ensureLaidOut(offset, offset + 1);
    const auto line = stack_->layout->firstLineRect(offset);
    if (!line) {
        return std::nullopt;
    }
    return UI::Rect{line->x() + stack_->body->textOrigin.x(), line->y(), line->width(),
                    line->height()};
}

void SelectableTextCoordinator::scroll(const SelectableBlockID& block,
                                       SelectableScrollPlacement placement) {
    if (!stack_ || stack_->root.isNull() ||
        stack_->sizing != SelectableTextSizing::viewportScrolling || !appliedInputs_) {
        return;
    }
    const auto range = appliedInputs_->document.range(block);
    if (!range) {
        return;
    }
    const auto converted = positions_.utf16Range(*range);
    if (!converted) {
        return;
    }
    const auto frame = blockFrame(converted->location);
    if (!frame) {
        return;
    }
    const double target = targetOrigin(*frame, placement);
    pendingScroll =
        PendingScroll{converted->location, placement, target, std::nullopt, scrollCorrections};
    setScrollOrigin(target, !appliedInputs_->style.theme.reduceMotion);
}

void SelectableTextCoordinator::writeScrollOrigin(double origin) {
    // A new layout may not have reached the body's height yet: the scroll range must hold the
    // text as it is now laid out, or the offset would be cut to the old range.
    SelectableTextBody* body = stack_->body;
    const int contentHeight = static_cast<int>(std::ceil(
        body->textOrigin.y() + stack_->layout->documentSize().height() + body->bottomInset));
    const int height = std::max(contentHeight, stack_->scrollArea->viewport()->height());
    if (body->height() != height) {
        body->resize(body->width(), height);
    }
    QScrollBar* bar = stack_->scrollArea->verticalScrollBar();
    bar->setValue(static_cast<int>(std::lround(origin + stack_->body->textOrigin.y())));
}

void SelectableTextCoordinator::setScrollOrigin(double origin, bool animated) {
    if (!stack_ || stack_->root.isNull() || stack_->scrollArea == nullptr) {
        return;
    }
    stopScrollAnimation();
    if (!animated) {
        writeScrollOrigin(origin);
        return;
    }
    animation_ = ScrollAnimation{scrollMetrics().origin, origin, now()};
    const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
    auto* timer = new QTimer(stack_->body);
    timer->setObjectName("selectableScrollAnimation");
    timer->setInterval(selectable_text_geometry_detail::animationFrameMs);
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (auto self = weak.lock()) {
            self->stepScrollAnimation();
        }
    });
    timer->start();
}

void SelectableTextCoordinator::stepScrollAnimation() {
    if (!animation_ || !stack_ || stack_->root.isNull() || stack_->scrollArea == nullptr) {
        stopScrollAnimation();
        return;
    }
    const double fraction = std::clamp((now() - animation_->startTime) / scrollDuration, 0.0, 1.0);
    const UI::TimingCurve curve{Motion::easeStandard.p1x, Motion::easeStandard.p1y,
                                Motion::easeStandard.p2x, Motion::easeStandard.p2y};
    const double progress = curve.value(fraction);
    const double target = animation_->to;
    writeScrollOrigin(animation_->from + (target - animation_->from) * progress);
    if (fraction >= 1) {
        stopScrollAnimation();
    }
}

void SelectableTextCoordinator::stopScrollAnimation() {
    animation_.reset();
    if (stack_ && !stack_->root.isNull()) {
        for (QTimer* timer : stack_->body->findChildren<QTimer*>("selectableScrollAnimation")) {
            timer->stop();
            timer->deleteLater();
        }
    }
}

void SelectableTextCoordinator::advancePendingScroll() {
    if (!pendingScroll || !stack_ || stack_->root.isNull() || stack_->scrollArea == nullptr) {
        return;
    }
    const double current = scrollMetrics().origin;
    if (std::abs(current - pendingScroll->aimedOrigin) > scrollTolerance) {
        return;
    }
    const auto frame = blockFrame(pendingScroll->offset);
    if (!frame) {
        pendingScroll.reset();
        return;
    }
    const bool stable = pendingScroll->lastFrameMinY &&
                        std::abs(frame->minY() - *pendingScroll->lastFrameMinY) <= scrollTolerance;
    pendingScroll->lastFrameMinY = frame->minY();
    const double target = targetOrigin(*frame, pendingScroll->placement);
    if (std::abs(target - current) > scrollTolerance) {
        if (pendingScroll->writesRemaining <= 0) {
            pendingScroll.reset();
            return;
        }
        pendingScroll->aimedOrigin = target;
        --pendingScroll->writesRemaining;
        writeScrollOrigin(target);
        return;
    }
    if (stable) {
        pendingScroll.reset();
    }
}

}  // namespace TembraDesignSystem
