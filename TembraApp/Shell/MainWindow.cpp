#include "TembraApp/Shell/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "Platform/UI/HostingWidget.h"
#include "TembraApp/Shell/AppearanceWatcher.h"
#include "TembraApp/Shell/LinuxShell.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraDesignSystem/Chrome/DevicePreferenceBinding.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"

namespace TembraApp {

using namespace TembraDesignSystem;

UI::Size MainWindow::initialSize(UI::Size available) {
    return {std::min(available.width, 1440.0),
            std::min(std::max(0.9 * available.height, 900.0), available.height)};
}

ScreenComposition MainWindow::placeholderComposition(std::shared_ptr<NavigationModel> model) {
    ScreenComposition composition;
    composition.enabledModes = model->enabledModes.peek();
    composition.activeMode = model->activeMode.peek();
    // Without account services the meetings screen reads the preview meetings.
    composition.meetings = std::make_shared<PreviewMeetingReader>(
        PreviewMeetingReader::sampleList(), PreviewMeetingReader::sampleDetail());
    // Until a flow coordinator is composed, recording means showing the live destination.
    composition.onStartRecording = [model] { model->setSelection(Destination::live); };
    return composition;
}

MainWindow::MainWindow(std::shared_ptr<TembraCore::DevicePreferences> preferences,
                       SystemAppearance system)
    : preferences_(std::move(preferences)),
      system_(system),
      model_(std::make_shared<NavigationModel>()) {
    LinuxShell shell(model_, themePreferenceBinding(preferences_),
                     railCollapsedBinding(preferences_), placeholderComposition(model_));
    // Views that read a preference themselves (the microphone line) read this store.
    widget_ = std::make_unique<UI::HostingWidget>(
        tembraDesignSystem(tembraModalHost(anchoredPanelHost(UI::View(std::move(shell)))))
            .environment<DevicePreferencesKey>(preferences_));
    widget_->setWindowTitle("Tembra");
    widget_->setMinimumSize(static_cast<int>(minimumWidth), static_cast<int>(minimumHeight));
    applyAppearance();
    // The shell reads the stored choices through its bindings, which nothing observes: a write
    // re-renders it here (and a theme choice changes the appearance of the whole tree).
    observation_ = preferences_->observe([this](const std::string& key) {
        if (key == themePreferenceKey)
            applyAppearance();
        else
            widget_->host().invalidate();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::show() {
    UI::Size size{1440, 900};
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        size = initialSize(
            {static_cast<double>(available.width()), static_cast<double>(available.height())});
    }
    widget_->resize(static_cast<int>(std::lround(size.width)),
                    static_cast<int>(std::lround(size.height)));
    widget_->show();
    TembraCore::TembraLogger("shell").info("shell.window shown " +
                                           std::to_string(widget_->width()) + "x" +
                                           std::to_string(widget_->height()));
}

void MainWindow::followDesktopAppearance() {
    watcher_ = AppearanceWatcher::start([this](const AppearanceChange& change) {
        SystemAppearance next = system_;
        if (change.colorScheme)
            next.colorScheme = *change.colorScheme;
        if (change.reduceMotion)
            next.reduceMotion = *change.reduceMotion;
        setSystemAppearance(next);
    });
}

void MainWindow::setSystemAppearance(SystemAppearance system) {
    system_ = system;
    applyAppearance();
}

void MainWindow::applyAppearance() {
    TembraDesignSystem::applyAppearance(widget_->host(), system_,
                                        themePreferenceBinding(preferences_).get());
}

}  // namespace TembraApp
