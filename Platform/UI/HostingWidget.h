#pragma once

// A Qt widget that shows a view tree: paints it with QPainter, feeds it pointer and key events,
// places the widgets that views host, and repaints while animations run.

#include <QWidget>
#include <memory>
#include <unordered_map>

#include "Platform/UI/ViewHost.h"

namespace UI {

class HostingWidget : public QWidget, private PlatformViewHost {
  public:
    explicit HostingWidget(View root, QWidget* parent = nullptr, Async::Clock* clock = nullptr);
    ~HostingWidget() override;

    ViewHost& host() { return *host_; }
    // Renders the current tree into an image of the widget's size (device pixel ratio `scale`).
    QImage render(double scale = 1);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void placeWidget(Identity id, const PlatformViewRecipe& recipe, const Rect& frame) override;
    void removeWidgetsExcept(const std::unordered_set<std::uint64_t>& kept) override;
    void scheduleUpdate();
    void applyCursor(Point location);

    class OverlayLayer;
    std::unique_ptr<ViewHost> host_;
    std::unordered_map<std::uint64_t, QWidget*> widgets_;
    OverlayLayer* overlay_ = nullptr;
    bool updateScheduled_ = false;
};

}  // namespace UI
