#include "Platform/UI/HostingWidget.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "Platform/UI/View.h"

namespace UI {

// Paints the subtrees that must stay above hosted widgets; lets every event through.
class HostingWidget::OverlayLayer final : public QWidget {
  public:
    OverlayLayer(HostingWidget* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        owner_->host().paintAboveHostedViews(painter);
    }

  private:
    HostingWidget* owner_;
};

namespace {

Qt::CursorShape qtCursor(CursorShape shape) {
    switch (shape) {
        case CursorShape::pointingHand:
            return Qt::PointingHandCursor;
        case CursorShape::iBeam:
            return Qt::IBeamCursor;
        case CursorShape::resizeLeftRight:
            return Qt::SizeHorCursor;
        case CursorShape::resizeUpDown:
            return Qt::SizeVerCursor;
        case CursorShape::openHand:
            return Qt::OpenHandCursor;
        case CursorShape::closedHand:
            return Qt::ClosedHandCursor;
        case CursorShape::arrow:
            break;
    }
    return Qt::ArrowCursor;
}

Point local(const QPointF& p) {
    return {p.x(), p.y()};
}

}  // namespace

HostingWidget::HostingWidget(View root, QWidget* parent, Async::Clock* clock)
    : QWidget(parent), host_(std::make_unique<ViewHost>(std::move(root), Size{}, clock)) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    host_->setPlatformViewHost(this);
    host_->setInvalidationHandler([this] { scheduleUpdate(); });
    overlay_ = new OverlayLayer(this);
}

HostingWidget::~HostingWidget() {
    host_->setPlatformViewHost(nullptr);
}

void HostingWidget::scheduleUpdate() {
    if (updateScheduled_) {
        return;
    }
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        updateScheduled_ = false;
        host_->update();
        update();
        overlay_->update();
    });
}

QImage HostingWidget::render(double scale) {
    host_->setSize({static_cast<double>(width()), static_cast<double>(height())});
    host_->update();
    QImage image(QSize(static_cast<int>(width() * scale), static_cast<int>(height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    host_->paint(painter);
    for (auto& [id, widget] : widgets_) {
        widget->render(&painter, widget->pos(), QRegion(), QWidget::DrawChildren);
    }
    host_->paintAboveHostedViews(painter);
    return image;
}

void HostingWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    host_->paint(painter);
    if (host_->isAnimating()) {
        QTimer::singleShot(16, this, [this] {
            update();
            overlay_->update();
        });
        return;
    }
    // Looping indicators move on their own: only their frames are painted again, grown by half
    // their size on every side since a bloom or a sweep draws beyond the frame.
    QRegion moving;
    for (const Rect& frame : host_->animatingLayerFrames()) {
        moving += QRect(static_cast<int>(std::floor(frame.x - frame.width / 2)) - 1,
                        static_cast<int>(std::floor(frame.y - frame.height / 2)) - 1,
                        static_cast<int>(std::ceil(frame.width * 2)) + 2,
                        static_cast<int>(std::ceil(frame.height * 2)) + 2);
    }
    if (!moving.isEmpty()) {
        QTimer::singleShot(16, this, [this, moving] { update(moving); });
    }
}

void HostingWidget::resizeEvent(QResizeEvent*) {
    overlay_->setGeometry(rect());
    overlay_->raise();
    host_->setSize({static_cast<double>(width()), static_cast<double>(height())});
    host_->update();
}

void HostingWidget::mouseMoveEvent(QMouseEvent* event) {
    const Point p = local(event->position());
    host_->pointerMoved(p);
    applyCursor(p);
    update();
}

void HostingWidget::mousePressEvent(QMouseEvent* event) {
    // Only the secondary button opens context menus: Ctrl with the primary button stays a primary
    // click here.
    if (event->button() == Qt::RightButton) {
        host_->secondaryClick(local(event->position()));
        update();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press on drawn content does not end editing in a hosted input (a click on a button keeps
    // the field focused); ending it on outside presses is the focus dismissal's decision.
    QWidget* editing = QApplication::focusWidget();
    if (editing == nullptr || editing == this || !isAncestorOf(editing)) {
        setFocus();
    }
    host_->pointerPressed(local(event->position()));
    update();
}

void HostingWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    host_->pointerReleased(local(event->position()));
    update();
}

void HostingWidget::leaveEvent(QEvent*) {
    host_->pointerExited();
    update();
}

void HostingWidget::wheelEvent(QWheelEvent* event) {
    const double dy = event->pixelDelta().isNull() ? -event->angleDelta().y() / 120.0 * 40
                                                   : -event->pixelDelta().y();
    // Touchpads report their gesture and the glide after it; a mouse wheel reports no phase and
    // counts as the user's until it has been still for a moment.
    ScrollPhase phase = ScrollPhase::interacting;
    if (event->phase() == Qt::ScrollMomentum) {
        phase = ScrollPhase::decelerating;
    } else if (event->phase() == Qt::ScrollEnd) {
        phase = ScrollPhase::idle;
    }
    host_->scroll(local(event->position()), dy, phase);
    update();
}

void HostingWidget::keyPressEvent(QKeyEvent* event) {
    KeyPress press;
    switch (event->key()) {
        case Qt::Key_Escape:
            press.key = Key::escape;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            press.key = Key::enter;
            break;
        case Qt::Key_Tab:
            press.key = Key::tab;
            break;
        case Qt::Key_Backspace:
            press.key = Key::backspace;
            break;
        case Qt::Key_Up:
            press.key = Key::up;
            break;
        case Qt::Key_Down:
            press.key = Key::down;
            break;
        case Qt::Key_Left:
            press.key = Key::left;
            break;
        case Qt::Key_Right:
            press.key = Key::right;
            break;
        default:
            press.text = event->text().toLower().toStdString();
            break;
    }
    const auto mods = event->modifiers();
    press.modifiers = (mods & Qt::ShiftModifier ? unsigned{KeyModifier::shift} : 0u) |
                      (mods & Qt::ControlModifier ? unsigned{KeyModifier::control} : 0u) |
                      (mods & Qt::AltModifier ? unsigned{KeyModifier::alt} : 0u) |
                      (mods & Qt::MetaModifier ? unsigned{KeyModifier::meta} : 0u);
    if (!host_->keyPressed(press)) {
        QWidget::keyPressEvent(event);
    }
    update();
}

bool HostingWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto text = host_->tooltipAt(local(help->pos()));
        if (text) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(*text), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void HostingWidget::applyCursor(Point location) {
    setCursor(qtCursor(host_->cursorAt(location).value_or(CursorShape::arrow)));
}

void HostingWidget::placeWidget(Identity id, const PlatformViewRecipe& recipe, const Rect& frame) {
    QWidget*& widget = widgets_[id.value];
    if (widget == nullptr) {
        widget = recipe.make(this);
        widget->show();
        overlay_->raise();
    }
    if (recipe.update) {
        recipe.update(widget);
    }
    widget->setGeometry(
        static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
        static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

void HostingWidget::removeWidgetsExcept(const std::unordered_set<std::uint64_t>& kept) {
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (kept.count(it->first) != 0) {
            ++it;
            continue;
        }
        it->second->deleteLater();
        it = widgets_.erase(it);
    }
}

}  // namespace UI
