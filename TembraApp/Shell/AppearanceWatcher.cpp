#include "TembraApp/Shell/AppearanceWatcher.h"

#include <systemd/sd-bus.h>

#include <QSocketNotifier>
#include <cstring>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

namespace appearance_watcher_detail {

// Reads the variant of a SettingChanged whose namespace and key are already read.
std::optional<AppearanceChange> readChange(sd_bus_message* message, const char* group,
                                           const char* key) {
    AppearanceChange change;
    if (std::strcmp(group, "org.freedesktop.appearance") == 0 &&
        std::strcmp(key, "color-scheme") == 0) {
        std::uint32_t value = 0;
        if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "u") <= 0 ||
            sd_bus_message_read(message, "u", &value) < 0)
            return std::nullopt;
        change.colorScheme = AppearanceWatcher::colorSchemeFromPortal(value);
        return change;
    }
    if (std::strcmp(group, "org.gnome.desktop.interface") == 0 &&
        std::strcmp(key, "enable-animations") == 0) {
        int enabled = 1;
        if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "b") <= 0 ||
            sd_bus_message_read(message, "b", &enabled) < 0)
            return std::nullopt;
        change.reduceMotion = enabled == 0;
        return change;
    }
    return std::nullopt;
}

// `userdata` is the watcher's change handler.
int onSettingChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* group = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &group, &key) < 0)
        return 0;
    if (const auto change = readChange(message, group, key)) {
        const auto& handler =
            *static_cast<const std::function<void(const AppearanceChange&)>*>(userdata);
        handler(*change);
    }
    return 0;
}

}  // namespace appearance_watcher_detail

UI::ColorScheme AppearanceWatcher::colorSchemeFromPortal(unsigned value) {
    return value == 1 ? UI::ColorScheme::dark : UI::ColorScheme::light;
}

std::unique_ptr<AppearanceWatcher> AppearanceWatcher::start(
    std::function<void(const AppearanceChange&)> onChange) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        TembraCore::TembraLogger("shell").info("appearance changes not followed: no session bus");
        return nullptr;
    }
    std::unique_ptr<AppearanceWatcher> watcher(new AppearanceWatcher(bus, std::move(onChange)));
    // Only the portal may announce a change; the match is added without waiting for the bus, so a
    // slow bus never holds up the launch.
    if (sd_bus_match_signal_async(
            bus, &watcher->slot_, "org.freedesktop.portal.Desktop",
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
            appearance_watcher_detail::onSettingChanged, nullptr, &watcher->onChange_) < 0) {
        return nullptr;
    }
    watcher->notifier_ =
        std::make_unique<QSocketNotifier>(sd_bus_get_fd(bus), QSocketNotifier::Read);
    QObject::connect(watcher->notifier_.get(), &QSocketNotifier::activated,
                     [raw = watcher.get()] { raw->process(); });
    watcher->process();
    return watcher;
}

AppearanceWatcher::AppearanceWatcher(sd_bus* bus,
                                     std::function<void(const AppearanceChange&)> onChange)
    : bus_(bus), onChange_(std::move(onChange)) {}

AppearanceWatcher::~AppearanceWatcher() {
    notifier_.reset();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

void AppearanceWatcher::process() {
    // Everything that arrived, then any request still waiting to go out.
    int processed = 0;
    while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (processed < 0) {
        // The bus went away: stop listening rather than wake on a dead socket forever.
        notifier_->setEnabled(false);
        return;
    }
    sd_bus_flush(bus_);
}

}  // namespace TembraApp
