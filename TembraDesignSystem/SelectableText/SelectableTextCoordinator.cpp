#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/SelectableText/SelectableMarkRingView.h"
#include "TembraDesignSystem/SelectableText/SelectableTextAccessories.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"

namespace TembraDesignSystem {

SelectableTextCoordinator::~SelectableTextCoordinator() {
    teardown();
}

void SelectableTextCoordinator::install(SelectableTextStack stack) {
    // A new stack starts empty: what was applied to the one before is applied to it again.
    std::optional<SelectableTextInputs> previous = std::move(appliedInputs_);
    teardown();
    forgetAppliedState();
    stack_ = std::move(stack);
    const std::weak_ptr<SelectableTextCoordinator> weak = weak_from_this();
    stack_->body->onSelectionChange = [weak] {
        if (auto self = weak.lock()) {
            self->reportSelection();
        }
    };
    installObservers();
    // The window may delete the widgets before the view lets the coordinator go.
    QObject::connect(stack_->root, &QObject::destroyed, stack_->root, [weak] {
        if (auto self = weak.lock()) {
            self->cancelGeometrySettle();
            self->animation_.reset();
            self->stack_.reset();
            self->forgetAppliedState();
        }
    });
    if (previous) {
        apply(*previous, onSelectionChange_);
    }
}

void SelectableTextCoordinator::forgetAppliedState() {
    appliedInputs_.reset();
    positions_ = {};
    blockStarts_.clear();
    appliedEmphasizedRanges_.clear();
    lastReportedSelection_.reset();
    measuredContentSizes_.clear();
    pendingScroll.reset();
    placements_.clear();
    accessoryNeedsRebuild_ = true;
}

void SelectableTextCoordinator::apply(const SelectableTextInputs& inputs,
                                      SelectionCallback onSelectionChange) {
    if (!stack_ || stack_->root.isNull()) {
        return;
    }
    onSelectionChange_ = std::move(onSelectionChange);
    if (appliedInputs_ && *appliedInputs_ == inputs && !accessoryNeedsRebuild_) {
        return;
    }
    if (!appliedInputs_ || appliedInputs_->style.theme != inputs.style.theme ||
        appliedInputs_->environment != inputs.environment) {
        accessoryNeedsRebuild_ = true;
    }
    const bool viewportChanged = !appliedInputs_ || appliedInputs_->viewport != inputs.viewport;
    stack_->body->menuPolicy = inputs.menuPolicy;
    if (!appliedInputs_ || appliedInputs_->environment != inputs.environment) {
        QTextOption option = stack_->document->defaultTextOption();
        const bool rightToLeft = inputs.environment.layoutDirection ==
                                 SelectableTextEnvironment::LayoutDirection::rightToLeft;
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        stack_->document->setDefaultTextOption(option);
        stack_->body->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    }
    const bool textChanged = !appliedInputs_ || appliedInputs_->document != inputs.document;
    // A new text and its styles reach the layout as one change, so it lays the text out once.
    QTextCursor batch(stack_->document);
    batch.beginEditBlock();
    if (textChanged) {
        replaceText(inputs.document);
        pendingScroll.reset();
    }
    const bool stylesChanged = textChanged || appliedInputs_->style != inputs.style;
    const bool decorationsChanged = stylesChanged || appliedInputs_->marks != inputs.marks ||
                                    appliedInputs_->emphasizedMarks != inputs.emphasizedMarks ||
                                    appliedInputs_->dimmedRanges != inputs.dimmedRanges;
    if (stylesChanged) {
        measuredContentSizes_.clear();
        applyAttributes(inputs);
    } else if (decorationsChanged) {
        applyDecorations(inputs);
    }
    batch.endEditBlock();
    if (stack_->body->isSelectable() != inputs.isSelectable) {
        stack_->body->setSelectable(inputs.isSelectable);
    }
    appliedInputs_ = inputs;
    if (viewportChanged) {
        applyViewport(inputs.viewport);
    }
    if (textChanged) {
        beginGeometrySettle();
    }
    refreshAccessory();
}

void SelectableTextCoordinator::teardown() {
    if (!stack_) {
        return;
    }
    cancelGeometrySettle();
    stopScrollAnimation();
    removeMarkRing();
    tearDownAccessory();
    if (commands_) {
        commands_->scroller = nullptr;
        commands_.reset();
    }
    QWidget* root = stack_->root.data();
    if (root != nullptr) {
        stack_->body->onSelectionChange = nullptr;
        stack_->body->onLayout = nullptr;
        if (stack_->scrollArea != nullptr) {
            stack_->scrollArea->onScroll = nullptr;
            stack_->scrollArea->onUserScroll = nullptr;
        }
        QObject::disconnect(root, &QObject::destroyed, root, nullptr);
        // A stack never placed in a window has no other owner.
        if (root->parent() == nullptr) {
            delete root;
        }
    }
    stack_.reset();
}

std::optional<UI::Size> SelectableTextCoordinator::measureContent(std::optional<double> width) {
    if (!stack_ || stack_->root.isNull() || stack_->sizing != SelectableTextSizing::contentSized) {
        return std::nullopt;
    }
    double measured = width.value_or(0);
    if (!std::isfinite(measured) || measured <= 0) {
        measured = stack_->body->width();
    }
    if (measured <= 0) {
        return std::nullopt;
    }
    if (const auto found = measuredContentSizes_.find(measured);
        found != measuredContentSizes_.end()) {
        return found->second;
    }
    QTextDocument* document = stack_->document;
    if (document->textWidth() != measured) {
        document->setTextWidth(measured);
    }
    const UI::Size size{measured, std::ceil(stack_->layout->documentSize().height())};
    measuredContentSizes_[measured] = size;
    return size;
}

void SelectableTextCoordinator::reportSelection() {
    if (!onSelectionChange_ || !stack_ || stack_->root.isNull()) {
        return;
    }
    const QTextCursor& cursor = stack_->body->textCursor();
    const int location = cursor.selectionStart();
    const int length = cursor.selectionEnd() - location;
    const QString text = stack_->body->selectedText();
    if (length >= 1 && !text.trimmed().isEmpty()) {
        SelectableTextSelection selection{text.toStdString(), selectionRect(location, length)};
        if (lastReportedSelection_ == selection) {
            return;
        }
        lastReportedSelection_ = selection;
        onSelectionChange_(selection);
        return;
    }
    if (lastReportedSelection_) {
        lastReportedSelection_.reset();
        onSelectionChange_(std::nullopt);
    }
}

SelectableTextRect SelectableTextCoordinator::selectionRect(int location, int length) const {
    if (!stack_ || stack_->root.isNull()) {
        return {};
    }
    QRectF united;
    for (const QRectF& segment : stack_->layout->segmentRects(location, location + length)) {
        united = united.isNull() ? segment : united.united(segment);
    }
    if (united.isNull()) {
        return {};
    }
    united.translate(stack_->body->textOrigin);
    const QPointF origin =
        stack_->body == stack_->root.data()
            ? united.topLeft()
            : QPointF(stack_->body->mapTo(stack_->root.data(), QPoint(0, 0))) + united.topLeft();
    return {origin.x(), origin.y(), united.width(), united.height()};
}

}  // namespace TembraDesignSystem
